// The program's start: the command line, the instance test, then the application wired to its tiers.
#include "app/program.h"

#include "app/application.h"
#include "app/capture_command.h"
#include "base/autorun.h"
#include "base/localizer.h"
#include "base/logger.h"
#include "base/text_ids.h"
#include "engine/action_dispatch.h"
#include "engine/command_line.h"
#include "engine/local_account.h"
#include "engine/pixhoard_engine.h"
#include "engine/script_upload.h"
#include "model/deployment.h"
#include "model/pixhoard_config.h"
#include "net/service_queries.h"
#include "net/web_operation.h"
#include "ops/platform_services.h"
#include "ops/ui_bridge.h"
#include "platform/clipboard_service.h"
#include "platform/desktop_facts.h"
#include "platform/platform_linux.h"
#include "platform/shell_registration.h"
#include "platform/single_instance.h"
#include "platform/sound_inputs.h"
#include "ui/app_forms.h"
#include "ui/form_launcher.h"
#include "ui/menu_form.h"
#include "ui/qt_publish_desktop.h"
#include "ui/widget_application.h"
#include "video/record_command.h"
#include "widgets/dialog_forms.h"
#include "widgets/links_form.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <optional>

namespace pxh {

namespace {

// Asks the sound server for its inputs on the operations' thread.
class TSoundInputsQuery : public TOperation {
public:
    TAudioInputs Inputs() const {
        std::lock_guard lock(FLock);
        return FInputs;
    }

protected:
    int DoExecute() override {
        TAudioInputs inputs = QuerySoundInputs();
        std::lock_guard lock(FLock);
        FInputs = std::move(inputs);
        return 0;
    }

private:
    mutable std::mutex FLock;
    TAudioInputs FInputs;
};

// What lives as long as the first instance's Qt application: the desktop layer, the configuration, the
// engine and the forms. The callbacks of the platform and the start-up reach them through this object.
class TProgramWiring {
public:
    TProgramWiring(std::shared_ptr<TSingleInstance> AInstance, const TCommandLine& ACommandLine)
        : FInstance(std::move(AInstance))
        , FCommandLine(ACommandLine)
        , FPlatform(std::make_shared<TPXHPlatformLinux>(FInstance, FHandOvers,
                                                        [this] { return FForms.NoticeAnchor(); })) {}
    TProgramWiring(const TProgramWiring&) = delete;
    TProgramWiring& operator=(const TProgramWiring&) = delete;

    int Run() {
        FPlatform->SetOwnOrigin(FCommandLine.Origin);
        FForms.SetSetup({[this]() -> IConfigPtr { return FConfig; },
                         [this]() -> IPixhoardPtr { return FEngine; }, FFormLauncher, [this] { Exit(); },
                         [this] { return FConfigExisted; }});
        FPlatform->SetConfigSource([this]() -> IConfigPtr { return FConfig; });
        FPlatform->SetActionSink([this](TDesktopAction AAction) { OnDesktopAction(AAction); });
        FPlatform->SetLifecycle({[this] { Exit(); },
                                 [this] {
                                     if (FApplication)
                                         FApplication->RestartApplication();
                                 }});

        TPixhoardApplication::TOptions options;
        options.Arguments = FCommandLine.Arguments;
        options.Origin = FCommandLine.Origin;
        options.OnLoggerReady = [this] {
            FInstance->Listen([this](THandOver AHandOver) { FHandOvers.Push(std::move(AHandOver)); });
        };
        options.OnCreateEngine = [this] { CreateEngine(); };
        options.OnSaveConfiguration = [this] {
            if (FConfig)
                FConfig->Save();
        };
        options.OnReleaseEngine = [this] { FEngine = nullptr; };
        options.IsBusy = [this] { return FEngine && FEngine->CaptureLocked(); };
        options.LocalAccount = [this]() -> std::unique_ptr<TOperation> {
            const QUrl root = TDeployment::Current().ServiceRoot;
            if (!FConfig || !TLocalAccountOperation::IsNeeded(*FConfig, root))
                return nullptr;
            // Saved at once: an account the configuration forgot would be made again under another name.
            return std::make_unique<TLocalAccountOperation>(IConfigPtr(FConfig.get()), root, [this] {
                if (FConfig)
                    FConfig->Save();
            });
        };
        options.FolderQuery = [this]() -> std::unique_ptr<TOperation> {
            if (!FEngine)
                return nullptr;
            return std::make_unique<TGetFoldersOperation>(FEngine->NetContext());
        };
        int status = 0;
        {
            FFormLauncher->OnShowTrayMenu = [this] { FForms.ShowTrayMenu(); };
            FFormLauncher->SetEditEnvironment(
                {[this]() -> IConfigPtr { return FConfig; }, [this]() -> IPixhoardPtr { return FEngine; },
                 [this](std::unique_ptr<TOperation> AOperation) { SendToOp(std::move(AOperation)); },
                 [this] { return NetContext(); },
                 [this](std::unique_ptr<TOperation> AOperation) {
                     if (FApplication)
                         FApplication->SendToRecordThread(std::move(AOperation));
                 }});
            FForms.SetMenuEnvironment([this] { return MenuEnvironment(); });
            FFormLauncher->OnShowSettings = [this] { FForms.ShowSettings(); };
            FForms.SetSettingsEnvironment([this] { return SettingsEnvironment(); }, *FPlatform);
            const TDesktopServices services{*FPlatform, *FPlatform, *FPlatform, *FPlatform, *FPlatform};
            TPixhoardApplication application(FForms, services, std::move(options));
            FApplication = &application;
            status = application.Run();
            FApplication = nullptr;
        }
        // The engine went in the exit sequence; the configuration and the texts go last.
        FEngine = nullptr;
        FDesktopLink.reset();
        FConfig = nullptr;
        SetGlobalLocalizer(nullptr);
        return status;
    }

private:
    // The exit sequence and the operation threads, while the application runs.
    void Exit() {
        if (FApplication)
            FApplication->ExitApplication();
    }
    // The engine's network context; the operations refuse to be made without it.
    TNetContextPtr NetContext() const { return FEngine ? FEngine->NetContext() : nullptr; }
    void SendToOp(std::unique_ptr<TOperation> AOperation) {
        if (FApplication)
            FApplication->SendToOpThread(std::move(AOperation));
    }

    void OnDesktopAction(TDesktopAction AAction) {
        if (AAction != TDesktopAction::daShowMenu)
            FForms.HideTrayMenu();
        if (AAction == TDesktopAction::daToggleDropZone) {
            FForms.ToggleDropZone();
            return;
        }
        if (FEngine)
            RunDesktopAction(*FEngine, *FFormLauncher, *FPlatform, AAction);
    }

    // The tray menu reaches the engine, the upload thread and the settings through these.
    TMenuForm::TEnvironment MenuEnvironment() {
        auto env = TMenuForm::DefaultEnvironment(FConfig, *FPlatform, *FPlatform);
        env.History = [this]() -> IUploadHistoryPtr { return FEngine ? FEngine->History() : nullptr; };
        env.Publish = [this](TMenuAction AAction) {
            if (!FEngine)
                return;
            switch (AAction) {
            case TMenuAction::maScreen:
                return FEngine->PublishScreen();
            case TMenuAction::maWindow:
                return FEngine->PublishWindow();
            case TMenuAction::maFiles:
                return FEngine->PublishFiles();
            case TMenuAction::maClipboard:
                return FEngine->PublishClipboard();
            case TMenuAction::maVideo:
                return FEngine->PublishVideo();
            case TMenuAction::maNone:
                break;
            }
        };
        env.PublishImageFromWeb = [this](const QString& AUrl) {
            if (FEngine)
                FEngine->PublishImageFromWeb(AUrl);
        };
        env.ExtractResources = [this] {
            if (FEngine)
                FEngine->ExtractResources();
        };
        env.CheckUpdates = [this] {
            if (FEngine)
                FEngine->CheckUpdates(true, false);
        };
        env.UploadRunning = [this] { return FApplication && FApplication->UploadRunning(); };
        env.CancelUpload = [this] {
            if (FApplication)
                FApplication->CancelUpload();
        };
        env.ShowSettings = [this] { FFormLauncher->ShowSettings(); };
        env.CheckLogin = [this](const QString& AUser, const QString& APassword,
                                TMenuForm::TLoginReply AReply) {
            auto operation = std::make_unique<TCheckLoginOperation>(NetContext(), AUser, APassword);
            operation->OnComplete = [AReply](TOperation& AOperation, int AExitCode) {
                const TLoginCheck check = AExitCode == 0 ? TLoginCheck::lcValid
                                          : AExitCode == TCheckLoginOperation::ExitCodeRefused
                                              ? TLoginCheck::lcRefused
                                              : TLoginCheck::lcFailed;
                // A page the service sent is no reason to show; a failed connection leaves none.
                QString reason = check == TLoginCheck::lcFailed ? AOperation.Info().trimmed() : QString();
                if (reason.startsWith('<'))
                    reason.clear();
                PostToUi([AReply, check, reason] { AReply(check, reason); });
            };
            SendToOp(std::move(operation));
        };
        env.SocialLogin = [this](const QString& AKey, TSocialSignIn::TReply AReply) {
            auto operation = std::make_unique<TLoginSocialOperation>(NetContext(), AKey);
            operation->OnComplete = [this, AReply](TOperation& AOperation, int AExitCode) {
                const auto response = static_cast<TLoginSocialOperation&>(AOperation).Response();
                TSocialSignIn::TAnswer answer;
                answer.Ok = AExitCode == 0;
                answer.Login = response.Login;
                answer.Password = response.Password;
                // Only the service's refusal is worth showing; other failures carry raw replies.
                if (AExitCode == TLoginSocialOperation::ExitCodeNoLogin)
                    answer.Message = response.Msg;
                PostToUi([this, AReply, answer] {
                    AReply(answer);
                    // The new account's folders, as a sign-in in the settings would fetch them.
                    if (answer.Ok)
                        SendToOp(std::make_unique<TGetFoldersOperation>(NetContext()));
                });
            };
            SendToOp(std::move(operation));
        };
        env.ProbePage = [this](const QString& AUrl, std::function<void(long)> AReply) {
            auto operation = std::make_unique<TProbePageOperation>(NetContext(), AUrl);
            operation->OnComplete = [AReply](TOperation& AOperation, int) {
                const long status = static_cast<TProbePageOperation&>(AOperation).Status();
                PostToUi([AReply, status] { AReply(status); });
            };
            SendToOp(std::move(operation));
        };
        env.QueryBanner = [this](std::function<void(TIntrusivePtr<TPromoData>)> AReply) {
            QueryBanner(std::move(AReply));
        };
        return env;
    }

    // The account's banner, answered on the UI thread; null when it could not be had.
    void QueryBanner(std::function<void(TIntrusivePtr<TPromoData>)> AReply) {
        auto operation = std::make_unique<TGetPromoOperation>(NetContext());
        operation->OnComplete = [AReply](TOperation& AOperation, int AExitCode) {
            TIntrusivePtr<TPromoData> banner;
            if (AExitCode == 0)
                banner = static_cast<TGetPromoOperation&>(AOperation).PromoData();
            PostToUi([AReply, banner] { AReply(banner); });
        };
        SendToOp(std::move(operation));
    }

    // The settings window reaches the operations' thread, the browser and the start-up's own steps.
    TConfigForm::TEnvironment SettingsEnvironment() {
        TConfigForm::TEnvironment env;
        env.Config = FConfig;
        env.OpenURL = [this](const QString& AUrl) { FPlatform->OpenURL(AUrl); };
        env.ServiceRoot = TDeployment::Current().ServiceURL(QString());
        env.SendOp = [this](std::unique_ptr<TOperation> AOperation) { SendToOp(std::move(AOperation)); };
        env.NetContext = [this] { return NetContext(); };
        env.QueryAudioInputs = [this](std::function<void(const TAudioInputs&)> AReply) {
            // The sound server may be slow to answer: the window opens without waiting for it.
            auto query = std::make_unique<TSoundInputsQuery>();
            query->OnComplete = [AReply](TOperation& AOperation, int) {
                const TAudioInputs inputs = static_cast<TSoundInputsQuery&>(AOperation).Inputs();
                PostToUi([AReply, inputs] { AReply(inputs); });
            };
            SendToOp(std::move(query));
        };
        env.QueryBanner = [this](std::function<void(TIntrusivePtr<TPromoData>)> AReply) {
            QueryBanner(std::move(AReply));
        };
        env.CheckUpdates = [this] {
            if (FEngine)
                FEngine->CheckUpdates(true, false);
        };
        env.ConnectDisk = [this] {
            QUrl url = TDeployment::Current().YaDiskOAuth;
            QUrlQuery query(url);
            query.addQueryItem(QStringLiteral("response_type"), QStringLiteral("token"));
            // The deployment registers its own client with the disk; this name stands in until it does.
            query.addQueryItem(QStringLiteral("client_id"),
                               qEnvironmentVariable("PIXHOARD_YADISK_CLIENT_ID", QStringLiteral("pixhoard")));
            url.setQuery(query);
            FPlatform->OpenURL(url.toString());
        };
        env.Applied = [this](const TConfigEffects& AEffects) {
            if (!FConfig)
                return;
            if (AEffects.AutorunChanged) {
                try {
                    SetAutorun(QCoreApplication::applicationFilePath(), FConfig->GetStartWithWindows());
                } catch (const std::exception& e) {
                    ZRLogException(e, " TConfigForm.SetAutorun ");
                }
            }
            if (AEffects.RestartOffered &&
                ShowConfirmDialog(LocalizedText(txtChangesTakesEffectAfterRestartPixhoard),
                                  LocalizedText(txtClose), LocalizedText(txtLater), nullptr) &&
                FApplication)
                QTimer::singleShot(0, [this] {
                    if (FApplication)
                        FApplication->RestartApplication();
                });
        };
        return env;
    }

    void CreateEngine() {
        auto localizer = std::make_shared<TLocalizer>();
        SetGlobalLocalizer(localizer);
        // The remembered folder's countdown ticks on the UI thread, where the forms read the folder.
        FConfig = MakeInterfaced<TPixhoardConfig>(PostToUi);
        // Before Load: the countdown Load starts ticks on the UI thread, and the screens bound the stored
        // drop-zone position from the first read.
        FDesktopLink = std::make_unique<TConfigDesktopLink>(FConfig);
        FConfigExisted = QFileInfo::exists(FConfig->GetFileName());
        FConfig->Load();
        localizer->SetLocaleID(FConfig->GetLanguage());
        try {
            SetAutorun(QCoreApplication::applicationFilePath(), FConfig->GetStartWithWindows());
        } catch (const std::exception& e) {
            ZRLogException(e, " TPixhoardEngine.SetAutorun ");
        }
        // Only the first instance writes the desktop files, so concurrent starts never tear them; the
        // entries' labels come from the language just chosen.
        FPlatform->RegisterOpenWith();
        FPlatform->RegisterSendTo();

        TQtPublishDesktop::TDropZone dropZone{
            [this] { FForms.HideOwnWindowsForCapture(); },
            [this](bool AVisible) { FForms.EndCapture(AVisible); },
            [this](bool AVisible, const QString& AText) { FForms.ShowTransferProgress(AVisible, AText); }};
        TPixhoardEngine::TSetup setup;
        setup.Config = FConfig;
        setup.Desktop = std::make_shared<TQtPublishDesktop>(FConfig, std::move(dropZone));
        setup.Forms = FFormLauncher;
        setup.OperationView = FForms.MenuOperationView();
        setup.Tray = FPlatform.get();
        setup.Notices = FUploadNotices;
        setup.GuardLocalService = true;
        setup.SendUpload = [this](std::unique_ptr<TOperation> AOperation) {
            if (FApplication)
                FApplication->SendToUploadThread(std::move(AOperation));
        };
        setup.SendOp = [this](std::unique_ptr<TOperation> AOperation) { SendToOp(std::move(AOperation)); };
        FEngine = MakeInterfaced<TPixhoardEngine>(std::move(setup));
        // Once the event loop runs, so start-up does not wait for it.
        QTimer::singleShot(0, [launcher = std::weak_ptr<TFormLauncher>(FFormLauncher)] {
            if (const auto forms = launcher.lock()) {
                try {
                    forms->PrepareImageEditor();
                } catch (const std::exception& e) {
                    ZRLogException(e, " TEditImageForm.Prepare ");
                }
            }
        });
    }

    // Declared in the order of their lifetimes: the forms go before the platform, which the instance
    // outlives.
    std::shared_ptr<TSingleInstance> FInstance;
    TCommandLine FCommandLine;
    // Fed by the instance's listener and this instance's own arguments, drained by the forms.
    THandOverQueue FHandOvers;
    std::shared_ptr<TPXHPlatformLinux> FPlatform;
    TQtClipboardService FClipboard;
    TLinksWindowService FLinksWindow{[this]() -> IConfigPtr { return FConfig; }, *FPlatform};
    // Where finished uploads are shown.
    std::shared_ptr<const TNoticeServices> FUploadNotices =
        std::make_shared<TNoticeServices>(TNoticeServices{FClipboard, *FPlatform, *FPlatform, FLinksWindow});
    TAppForms FForms{FHandOvers, *FPlatform};
    std::shared_ptr<TFormLauncher> FFormLauncher = std::make_shared<TFormLauncher>(*FPlatform, *FPlatform);
    TIntrusivePtr<TPixhoardConfig> FConfig;
    std::unique_ptr<TConfigDesktopLink> FDesktopLink;
    TIntrusivePtr<TPixhoardEngine> FEngine;
    bool FConfigExisted = true;
    // The application while Run runs it; the callbacks above reach it only through here.
    TPixhoardApplication* FApplication = nullptr;
};

// The second instance hands its arguments to the first; nullopt when this one became the first.
std::optional<int> HandOverToFirst(TSingleInstance& AInstance, const TCommandLine& ACommandLine) {
    if (ACommandLine.Arguments.isEmpty())
        return 0;
    const THandOver handOver{ACommandLine.Origin, QDir::currentPath(),
                             qEnvironmentVariable("DESKTOP_STARTUP_ID"), ACommandLine.Arguments};
    switch (AInstance.SendToFirst(handOver)) {
    case TSingleInstance::TSendResult::srDelivered:
        return 0;
    case TSingleInstance::TSendResult::srNoAck:
        std::fputs("pixhoard: the running instance did not answer\n", stderr);
        return 1;
    case TSingleInstance::TSendResult::srBecameFirst:
        break;
    }
    return std::nullopt;
}

} // namespace

int RunProgram(int& AArgc, char** AArgv) {
    // A log or file that may not grow must fail its write, not end the program.
    std::signal(SIGXFSZ, SIG_IGN);
    QStringList arguments;
    for (int i = 1; i < AArgc; ++i)
        arguments.append(QString::fromLocal8Bit(AArgv[i]));
    if (IsClipboardKeeper(arguments))
        return RunClipboardKeeper(AArgc, AArgv, arguments[1]);
    if (IsRecordCommand(arguments))
        // A recording runs beside any instance, as the upload modes do; --upload sends the finished file.
        return RunRecordCommand(AArgc, AArgv, arguments,
                                TRecordUploader{TPixhoardEngine::KeptCapturesFolder(),
                                                [](const IConfig& AConfig) {
                                                    return AConfig.GetPXHUserActive()
                                                               ? qint64(0)
                                                               : TWebOperation::GuestSizeLimit;
                                                },
                                                txtUploadOfFilesBiggerThan3MBIs,
                                                [&AArgc, AArgv](const QString& APath) {
                                                    TCommandLine upload;
                                                    upload.Action = TCommandLine::TAction::caUpload;
                                                    upload.UploadPaths = {APath};
                                                    return RunScriptCommand(AArgc, AArgv, upload);
                                                }});
    TCommandLine commandLine = ParseCommandLine(arguments);
    switch (commandLine.Action) {
    case TCommandLine::TAction::caHelp:
        std::fputs(qPrintable(CommandLineHelp()), stdout);
        return 0;
    case TCommandLine::TAction::caVersion:
        std::puts(qPrintable(VersionText()));
        return 0;
    case TCommandLine::TAction::caError:
        std::fprintf(stderr, "pixhoard: %s\n%s", qPrintable(commandLine.Error),
                     qPrintable(CommandLineHelp()));
        return 2;
    case TCommandLine::TAction::caUnregister: {
        QCoreApplication tool(AArgc, AArgv);
        return RemoveShellFiles(QCoreApplication::applicationFilePath()) ? 0 : 1;
    }
    // Scripts run beside an instance: no hand-over and no lock, so neither waits for the other.
    case TCommandLine::TAction::caUpload:
        return RunScriptCommand(AArgc, AArgv, commandLine);
    case TCommandLine::TAction::caCapture:
        return RunCaptureCommand(AArgc, AArgv, commandLine.Capture);
    case TCommandLine::TAction::caRun:
        break;
    }
    const QStringList missing = ResolveHandOverPaths(commandLine, QDir::currentPath());
    for (const QString& name : missing)
        std::fprintf(stderr, "pixhoard: %s does not exist\n", qPrintable(name));
    constexpr int missingStatus = 3;

    // The instance test runs before any Qt application object: a second instance never opens the
    // display and writes no log.
    auto instance = std::make_shared<TSingleInstance>();
    if (instance->Acquire() == TInstanceRole::irSecond) {
        if (const auto status = HandOverToFirst(*instance, commandLine))
            return *status == 0 && !missing.isEmpty() ? missingStatus : *status;
    }

    CatchExitSignals();
    const auto qtApp = MakeWidgetApplication(AArgc, AArgv);
    // The instance, and with it the lock, outlives the Qt application.
    TProgramWiring wiring(instance, commandLine);
    return wiring.Run();
}

} // namespace pxh
