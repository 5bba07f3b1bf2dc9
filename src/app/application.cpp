// Start-up from the logger on, the exit and restart sequences, and the signals that end the program.
#include "app/application.h"

#include "base/app_paths.h"
#include "base/interfaced_object.h"
#include "base/logger.h"
#include "base/process_runner.h"
#include "engine/local_service.h"
#include "engine/operation_view.h"
#include "model/deployment.h"
#include "net/net_context.h"
#include "net/service_queries.h"
#include "ops/operation.h"
#include "ops/operation_thread.h"
#include "ops/platform_services.h"
#include "ops/ui_bridge.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace pxh {

namespace {

int GSignalPipe[2] = {-1, -1};

void OnExitSignal(int) {
    const int saved = errno;
    const char c = 1;
    [[maybe_unused]] const auto n = ::write(GSignalPipe[1], &c, 1);
    errno = saved;
}

using TThread = TOperationThread<TOperation>;

} // namespace

struct TPixhoardApplication::TState {
    // The four long-lived operation threads; the engine takes them over once it exists.
    std::unique_ptr<TThread> UploadThread, RESTThread, OpThread, RecordThread;
    std::unique_ptr<QSocketNotifier> SignalNotifier;
    bool Ending = false;
    bool EngineReleased = false;
    bool Restarting = false;
};

TPixhoardApplication::TPixhoardApplication(IAppForms& AForms, TDesktopServices AServices, TOptions AOptions)
    : FForms(AForms)
    , FServices(AServices)
    , FOptions(std::move(AOptions))
    , FState(std::make_unique<TState>()) {}

TPixhoardApplication::~TPixhoardApplication() {
    ReleaseCoreObjects();
}

bool TPixhoardApplication::CreateCoreObjects() {
    try {
        // The localizer, the configuration and the engine join here as they come.
        if (FOptions.OnCreateEngine)
            FOptions.OnCreateEngine();
        FState->UploadThread = std::make_unique<TThread>();
        FState->RESTThread = std::make_unique<TThread>();
        FState->OpThread = std::make_unique<TThread>();
        FState->RecordThread = std::make_unique<TThread>();
        return true;
    } catch (...) {
        ZRLogException(std::current_exception(), " TPixhoardEngine.Create ");
        return false;
    }
}

void TPixhoardApplication::ReleaseCoreObjects() {
    // The engine's teardown: its threads stop first, since a finishing operation still reports to it.
    FState->UploadThread.reset();
    FState->RESTThread.reset();
    FState->OpThread.reset();
    FState->RecordThread.reset();
    if (FOptions.OnReleaseEngine && !std::exchange(FState->EngineReleased, true)) {
        try {
            FOptions.OnReleaseEngine();
        } catch (...) {
            ZRLogException(std::current_exception(), " TPixhoardEngine.Destroy ");
        }
    }
    // The logger goes after the engine, so the teardown's lines are still written.
    SetGlobalLogger(nullptr);
}

namespace {

void SendTo(const std::unique_ptr<TThread>& AThread, std::unique_ptr<TOperation> AOperation) {
    if (!AOperation)
        return;
    if (!AThread) {
        const TOperation& operation = *AOperation;
        ZRLog(QStringLiteral("The operation threads are gone: ") + ClassNameOf(typeid(operation)) +
              QStringLiteral(" is dropped"));
        return;
    }
    AThread->SendCommand(std::move(AOperation));
}

} // namespace

void TPixhoardApplication::SendToUploadThread(std::unique_ptr<TOperation> AOperation) {
    SendTo(FState->UploadThread, std::move(AOperation));
}

void TPixhoardApplication::SendToOpThread(std::unique_ptr<TOperation> AOperation) {
    SendTo(FState->OpThread, std::move(AOperation));
}

void TPixhoardApplication::SendToRecordThread(std::unique_ptr<TOperation> AOperation) {
    SendTo(FState->RecordThread, std::move(AOperation));
}

bool TPixhoardApplication::UploadRunning() {
    bool running = false;
    if (FState->UploadThread)
        FState->UploadThread->WithCurrentOperation(
            [&running](TOperation* AOperation) { running = AOperation && IsUploadOperation(*AOperation); });
    return running;
}

void TPixhoardApplication::CancelUpload() {
    if (!FState->UploadThread)
        return;
    FState->UploadThread->WithCurrentOperation([](TOperation* AOperation) {
        if (!AOperation || !IsUploadOperation(*AOperation))
            return;
        // A repeated cancel must not escape into the button's click handler.
        try {
            AOperation->Cancel();
        } catch (...) {
            ZRLogException(std::current_exception(), " TPixhoardApplication.CancelUpload ");
        }
    });
}

int TPixhoardApplication::Run() {
    RecordUiThread();
    QCoreApplication::setQuitLockEnabled(false);
    InstallSignalHandlers();

    const QString logFolder = PathAppData();
    QDir().mkpath(logFolder);
    SetGlobalLogger(std::make_shared<TZRLogger>(logFolder, QStringLiteral("Pixhoard.log"), false, true,
                                                std::int64_t{1} << 30));
    if (FOptions.OnLoggerReady)
        FOptions.OnLoggerReady();
    QCoreApplication::setApplicationName(QStringLiteral("Pixhoard"));

    if (!CreateCoreObjects()) {
        ReleaseCoreObjects();
        FServices.App.ReleaseInstance();
        return 1;
    }

    // Without a configured service the local one must answer before the first query goes out.
    EnsureLocalService(TDeployment::Current().ServiceRoot);

    // The user's folders are fetched in the background while start-up goes on; no handler waits for them,
    // the reply lands in the configuration.
    // The account first: the folder query then asks with it.
    if (FOptions.LocalAccount)
        SendToOpThread(FOptions.LocalAccount());
    if (FOptions.FolderQuery)
        SendToOpThread(FOptions.FolderQuery());

    if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty())
        ZRLog(QStringLiteral("ffmpeg was not found on PATH: recording videos is unavailable"));

    FServices.Notifications.NotificationInit();
    FServices.HotKeys.RegisterHotKeys(true, true);
    FServices.Tray.CreateTrayIcon();

    FForms.CreateForms();

    // Deferred on purpose: this instance's own arguments are handled like any hand-over, after the forms.
    QTimer::singleShot(0, [this] {
        if (FOptions.Arguments.isEmpty())
            return;
        FServices.SendTo.CreateSendTo(FOptions.Arguments);
    });

    const int status = QCoreApplication::exec();
    if (!FState->Ending)
        ExitApplication();
    return status;
}

void TPixhoardApplication::ExitApplication() {
    if (FState->Ending)
        return;
    FState->Ending = true;
    FForms.StoreFormPositions();
    // Open forms store their choices (an edit form's picture format) as they go, before the save.
    try {
        FForms.FreeSecondaryForms();
    } catch (...) {
        ZRLogException(std::current_exception(), " TPixhoardApplication.ExitApplication ");
    }
    FForms.CloseMainForm();
    FServices.Tray.RemoveTrayIcon();
    SaveConfiguration();
    ReleaseCoreObjects();
    // Last: a launch meanwhile waits for the hand-over instead of running beside a half-ended instance.
    FServices.App.ReleaseInstance();
    QCoreApplication::quit();
}

void TPixhoardApplication::SaveConfiguration() {
    try {
        if (FOptions.OnSaveConfiguration)
            FOptions.OnSaveConfiguration();
    } catch (...) {
        ZRLogException(std::current_exception(), " TPixhoardConfig.Save ");
    }
}

void TPixhoardApplication::RestartApplication() {
    QTimer::singleShot(0, [this] { RunRestart(); });
}

void TPixhoardApplication::RunRestart() {
    if (FState->Ending)
        return;
    FState->Ending = true;
    FState->Restarting = true;
    try {
        FForms.StoreFormPositions();
        FForms.FreeSecondaryForms();
    } catch (...) {
    }
    FServices.Tray.RemoveTrayIcon();
    SaveConfiguration();
    ReleaseCoreObjects();
    // The new instance must find the keys and the lock free, or it would store fall-back keys.
    FServices.HotKeys.UnregisterHotKeys();
    FServices.App.ReleaseInstance();
    const bool started = FOptions.OnStartNewInstance
                             ? FOptions.OnStartNewInstance()
                             : StartDetached({.Program = QCoreApplication::applicationFilePath()});
    if (!started)
        ZRLog(QStringLiteral("RestartApplication: could not start ") +
              QCoreApplication::applicationFilePath());
    try {
        FForms.CloseMainForm();
    } catch (...) {
    }
    QCoreApplication::quit();
}

void CatchExitSignals() {
    if (GSignalPipe[0] >= 0 || ::pipe2(GSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    struct sigaction action {};
    action.sa_handler = OnExitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}

void TPixhoardApplication::InstallSignalHandlers() {
    CatchExitSignals();
    if (GSignalPipe[0] < 0)
        return;
    // A signal caught before the loop runs waits in the pipe and is served by the loop's first pass.
    FState->SignalNotifier = std::make_unique<QSocketNotifier>(GSignalPipe[0], QSocketNotifier::Read);
    QObject::connect(FState->SignalNotifier.get(), &QSocketNotifier::activated, [this] {
        char buffer[16];
        while (::read(GSignalPipe[0], buffer, sizeof buffer) > 0) {
        }
        ExitOutsideNestedLoops(ExitWaitTries);
    });
}

void TPixhoardApplication::ExitOutsideNestedLoops(int ATries) {
    // A signal may land while a modal window runs a loop of its own (the capture form, a question) or while
    // a flow lets events through on its way there: the code goes on with the engine once that returns, so
    // the windows close first and the exit waits until the flow is left. One that does not end in time is
    // not waited for.
    const bool busy = FOptions.IsBusy && FOptions.IsBusy();
    if ((busy || QThread::currentThread()->loopLevel() > 1) && ATries > 0) {
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
        // A dialog may lie inside a window of its own (the capture form does): each one that runs is
        // answered with its cancel.
        for (QWidget* widget : QApplication::allWidgets())
            if (auto* dialog = qobject_cast<QDialog*>(widget); dialog && dialog->isVisible())
                dialog->reject();
        QTimer::singleShot(50, [this, ATries] { ExitOutsideNestedLoops(ATries - 1); });
        return;
    }
    ExitApplication();
}

} // namespace pxh
