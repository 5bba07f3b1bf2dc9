// The guarded creation block of start-up: a failure leaves one log line and nothing else. The exit and
// restart sequences: what goes in which order.
#include "base/exception.h"
#include "base/logger.h"
#include "core/ops/platform_services.h"
#include "core/startup/application.h"
#include "support/temp_root.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <gtest/gtest.h>

using namespace pxh;

namespace {

// Every one of the four form hooks bumps the same counter, so a count of zero shows that none of
// them ran.
struct TNoForms : IAppForms {
    int Calls = 0;
    void CreateForms() override { ++Calls; }
    void StoreFormPositions() override { ++Calls; }
    void FreeSecondaryForms() override { ++Calls; }
    void CloseMainForm() override { ++Calls; }
};

// Records the instance lock's release; the rest of the application service is not reached here.
class TRecordingAppService : public IPXHAppService {
public:
    // The service keeps a reference to the caller's vector, so the vector must outlive the
    // registration; the exit and restart case clears the registry before its vector goes out of
    // scope.
    explicit TRecordingAppService(std::vector<std::string>& AEvents)
        : FEvents(AEvents) {}
    bool IsFirstInstance() override { return true; }
    void HideAppWindow() override {}
    void ExitApplication() override {}
    void RestartApplication() override {}
    void OpenURL(const QString&) override {}
    void ShowMenu() override {}
    // Only this hook records anything, which places the lock's release among the events the option
    // callbacks record.
    void ReleaseInstance() override { FEvents.push_back("instance lock"); }

private:
    std::vector<std::string>& FEvents;
};

// Returns an empty string when the file cannot be opened, so a missing log makes the count and
// contains checks fail instead of stopping the run.
QString ReadAll(const QString& APath) {
    QFile file(APath);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

TEST(Application, AFailureWhileCreatingTheEngineIsOneLogLineAndNoForm) {
    test::TempRoot root;
    auto logger = std::make_shared<TZRLogger>(root.path() + "/", "Pixhoard.log", true, false, 1 << 20);
    // The file name is read while the local pointer is still valid, because the pointer is dropped
    // just below.
    const QString logFile = logger->FileName();
    SetGlobalLogger(logger);
    // After this the logger is reachable only through the global setting, which the test later
    // expects the application to have cleared.
    logger.reset();

    TNoForms forms;
    TPixhoardApplication::TOptions options;
    // The engine factory throws, so CreateCoreObjects has to catch the error, return false and
    // never reach the forms.
    options.OnCreateEngine = [] { throw EPixhoard("the configuration folder is gone"); };
    {
        // The inner block runs the application's destructor before the checks below, which need
        // the log released and flushed to the file.
        TPixhoardApplication application(forms, options);
        EXPECT_FALSE(application.CreateCoreObjects());
    }
    EXPECT_EQ(forms.Calls, 0);
    EXPECT_EQ(GlobalLogger(), nullptr) << "releasing the application releases the log";

    const QString log = ReadAll(logFile);
    // The spaced method name must occur exactly once, so the failure leaves a single line in the
    // log.
    EXPECT_EQ(log.count(" TPixhoardEngine.Create "), 1) << log.toStdString();
    EXPECT_TRUE(
        log.contains("EXCEPTION \"EPixhoard\" TPixhoardEngine.Create : the configuration folder is gone"))
        << log.toStdString();
}

TEST(Application, CreatesAndReleasesTheOperationThreads) {
    TNoForms forms;
    TPixhoardApplication application(forms, {});
    ASSERT_TRUE(application.CreateCoreObjects());
    // A second release must be harmless, because it can follow an exit sequence that has already
    // released.
    application.ReleaseCoreObjects();
    application.ReleaseCoreObjects(); // a second release after an exit sequence is harmless
}

// Each case starts with a fresh log and service, runs exit or restart, and compares the recorded
// order. The configuration is saved first, then the engine is released while the log still exists,
// then the lock, and on restart the new instance comes last.
TEST(Application, ExitAndRestartReleaseTheEngineBeforeTheLogAndTheLockAndTheNewInstance) {
    int argc = 1;
    char name[] = "application_test";
    char* argv[] = {name, nullptr};
    // The restart branch pumps events through processEvents, which needs a core application
    // object.
    QCoreApplication qtApp(argc, argv);
    const struct {
        const char* name;
        bool restart;
        std::vector<std::string> expected;
    } cases[] = {
        {"exit", false, {"configuration saved", "engine (log open)", "instance lock"}},
        {"restart", true, {"configuration saved", "engine (log open)", "instance lock", "new instance"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempRoot root;
        // Each case gets its own logger, so the engine hook can tell whether a log is still set
        // when it runs.
        SetGlobalLogger(std::make_shared<TZRLogger>(root.path() + "/", "Pixhoard.log", true, false, 1 << 20));
        std::vector<std::string> events;
        TPlatformServices::Register(std::make_shared<TRecordingAppService>(events));
        TNoForms forms;
        TPixhoardApplication::TOptions options;
        options.OnSaveConfiguration = [&] { events.push_back("configuration saved"); };
        options.OnReleaseEngine = [&] {
            // Whether the global log is still present at this point shows that the engine is
            // released before the log.
            events.push_back(GlobalLogger() ? "engine (log open)" : "engine (log gone)");
        };
        options.OnStartNewInstance = [&] {
            events.push_back("new instance");
            // Returning true reports that the new instance started.
            return true;
        };
        {
            TPixhoardApplication application(forms, options);
            ASSERT_TRUE(application.CreateCoreObjects());
            if (c.restart) {
                application.RestartApplication();
                QElapsedTimer waited;
                waited.start();
                // Restart is awaited through the event loop in 20 ms slices. The loop stops when
                // all expected events have arrived or after ten seconds, so a stall fails the
                // comparison instead of hanging the run.
                while (events.size() < c.expected.size() && waited.elapsed() < 10000)
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            } else {
                application.ExitApplication();
            }
            EXPECT_EQ(events, c.expected);
            // Both sequences must have released the global log before the application object is
            // destroyed.
            EXPECT_EQ(GlobalLogger(), nullptr);
        }
        // Releasing the application afterwards releases nothing twice.
        EXPECT_EQ(events, c.expected);
        // The registered service refers to this iteration's events vector, so it is removed before
        // that vector is destroyed.
        TPlatformServices::Clear();
    }
}
