// The guarded creation block of start-up: a failure leaves one log line and nothing else. The exit and
// restart sequences: what goes in which order.
#include "app/application.h"
#include "base/exception.h"
#include "base/logger.h"
#include "model/pixhoard_config.h"
#include "model/upload_file.h"
#include "net/net_context.h"
#include "net/upload_operations.h"
#include "support/quiet_desktop.h"
#include "support/temp_root.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

using namespace pxh;

namespace {

struct TNoForms : IAppForms {
    int Calls = 0;
    std::vector<std::string>* Events = nullptr;
    void CreateForms() override { ++Calls; }
    void StoreFormPositions() override { ++Calls; }
    void FreeSecondaryForms() override {
        ++Calls;
        if (Events)
            Events->push_back("forms freed");
    }
    void CloseMainForm() override { ++Calls; }
};

// Records the instance lock's release; the rest of the desktop is not watched here.
class TRecordingDesktop : public test::TQuietDesktop {
public:
    // Keeps a reference to the caller's vector, so the vector must outlive the desktop; the test
    // below declares the vector first for that reason.
    explicit TRecordingDesktop(std::vector<std::string>& AEvents)
        : FEvents(AEvents) {}
    void ReleaseInstance() override { FEvents.push_back("instance lock"); }

private:
    std::vector<std::string>& FEvents;
};

// Answers an empty string when the file cannot be opened, so a missing log fails the later count
// and contains checks instead of throwing.
QString ReadAll(const QString& APath) {
    QFile file(APath);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

TEST(Application, AFailureWhileCreatingTheEngineIsOneLogLineAndNoForm) {
    test::TempRoot root;
    auto logger = std::make_shared<TZRLogger>(root.path() + "/", "Pixhoard.log", true, false, 1 << 20);
    // The file name is read before the local pointer is dropped; after the reset the test holds no
    // reference of its own, so the later null check shows what the application did with the global
    // logger.
    const QString logFile = logger->FileName();
    SetGlobalLogger(logger);
    logger.reset();

    TNoForms forms;
    TPixhoardApplication::TOptions options;
    // The engine hook throws, so CreateCoreObjects has to catch the exception and answer false
    // rather than let it reach the test.
    options.OnCreateEngine = [] { throw EPixhoard("the configuration folder is gone"); };
    {
        test::TQuietDesktop desktop;
        TPixhoardApplication application(forms, desktop.Services(), options);
        // The application is destroyed at the closing brace, so the checks below see the state
        // after its release.
        EXPECT_FALSE(application.CreateCoreObjects());
    }
    EXPECT_EQ(forms.Calls, 0);
    EXPECT_EQ(GlobalLogger(), nullptr) << "releasing the application releases the log";

    const QString log = ReadAll(logFile);
    // Exactly one line naming the engine's creation: the failure is written once, not once per
    // layer it passes through.
    EXPECT_EQ(log.count(" TPixhoardEngine.Create "), 1) << log.toStdString();
    EXPECT_TRUE(
        log.contains("EXCEPTION \"EPixhoard\" TPixhoardEngine.Create : the configuration folder is gone"))
        << log.toStdString();
}

TEST(Application, CreatesAndReleasesTheOperationThreads) {
    TNoForms forms;
    test::TQuietDesktop desktop;
    TPixhoardApplication application(forms, desktop.Services(), {});
    ASSERT_TRUE(application.CreateCoreObjects());
    application.ReleaseCoreObjects();
    application.ReleaseCoreObjects(); // a second release after an exit sequence is harmless
}

TEST(Application, ExitAndRestartReleaseTheEngineBeforeTheLogAndTheLockAndTheNewInstance) {
    // A core application is needed because the restart case pumps its event loop; argc and argv
    // stay alive for the whole test, as QCoreApplication requires.
    int argc = 1;
    char name[] = "application_test";
    char* argv[] = {name, nullptr};
    QCoreApplication qtApp(argc, argv);
    const struct {
        const char* name;
        bool restart;
        std::vector<std::string> expected;
    } cases[] = {
        // The open forms store their choices as they go, before the configuration is saved.
        {"exit", false, {"forms freed", "configuration saved", "engine (log open)", "instance lock"}},
        {"restart",
         true,
         {"forms freed", "configuration saved", "engine (log open)", "instance lock", "new instance"}},
    };
    // Each case gets its own temporary root and logger, since the exit sequence releases the
    // global logger and the next case needs a fresh one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempRoot root;
        SetGlobalLogger(std::make_shared<TZRLogger>(root.path() + "/", "Pixhoard.log", true, false, 1 << 20));
        std::vector<std::string> events;
        TRecordingDesktop desktop(events);
        TNoForms forms;
        forms.Events = &events;
        TPixhoardApplication::TOptions options;
        options.OnSaveConfiguration = [&] { events.push_back("configuration saved"); };
        // Records whether the log is still set at the moment the engine goes, so the expected
        // "engine (log open)" proves the engine is released before the log.
        options.OnReleaseEngine = [&] {
            events.push_back(GlobalLogger() ? "engine (log open)" : "engine (log gone)");
        };
        options.OnStartNewInstance = [&] {
            events.push_back("new instance");
            return true;
        };
        {
            TPixhoardApplication application(forms, desktop.Services(), options);
            ASSERT_TRUE(application.CreateCoreObjects());
            // The restart completes through the event loop, so events are pumped in 20 ms slices
            // until every expected step has arrived or 10 seconds have passed; a stalled restart
            // fails the comparison below instead of hanging.
            if (c.restart) {
                application.RestartApplication();
                QElapsedTimer waited;
                waited.start();
                while (events.size() < c.expected.size() && waited.elapsed() < 10000)
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            } else {
                application.ExitApplication();
            }
            EXPECT_EQ(events, c.expected);
            EXPECT_EQ(GlobalLogger(), nullptr);
        }
        // Releasing the application afterwards releases nothing twice.
        EXPECT_EQ(events, c.expected);
    }
}

namespace {

// Runs until its cancel status reaches AEndAt; TBase picks whether the thread sees an upload.
template <class TBase> class TBlockingOperation : public TBase {
public:
    // The remaining arguments go to TBase unchanged, so one template wraps both a plain operation
    // and an upload operation.
    template <class... A>
    explicit TBlockingOperation(std::atomic<bool>& ARunning, TCancelStatus AEndAt, A&&... AArgs)
        : TBase(std::forward<A>(AArgs)...)
        , FRunning(ARunning)
        , FEndAt(AEndAt) {}

protected:
    // Blocks until the cancel status reaches FEndAt: each wake resets the event and checks again,
    // so a cancel below FEndAt wakes the loop and leaves it waiting.
    int DoExecute() override {
        FRunning = true;
        while (this->CancelStatus() < FEndAt) {
            this->CancelledEvent().Wait();
            this->CancelledEvent().ResetEvent();
        }
        // Cleared before returning, so the test can see the operation end.
        FRunning = false;
        return TOperation::ExitCodeCancelled;
    }

private:
    std::atomic<bool>& FRunning;
    const TCancelStatus FEndAt;
};

class TPlainOperation : public TOperation {
protected:
    int DoExecute() override { return 0; }
};

// Polls up to 500 times at 10 ms, about five seconds, and answers the final check, so a condition
// met during the last sleep still counts.
bool WaitUntil(const std::function<bool()>& ADone) {
    for (int i = 0; i < 500 && !ADone(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return ADone();
}

} // namespace

TEST(Application, TheRunningUploadIsSeenAndCancelledUnderTheThreadsLock) {
    TNoForms forms;
    test::TQuietDesktop desktop;
    TPixhoardApplication application(forms, desktop.Services(), {});
    ASSERT_TRUE(application.CreateCoreObjects());
    EXPECT_FALSE(application.UploadRunning());
    application.CancelUpload(); // nothing runs: nothing happens

    // Another kind of operation on the upload thread is neither reported nor cancelled.
    std::atomic<bool> otherRunning{false};
    application.SendToUploadThread(
        std::make_unique<TBlockingOperation<TPlainOperation>>(otherRunning, csEnough));
    ASSERT_TRUE(WaitUntil([&] { return otherRunning.load(); }));
    EXPECT_FALSE(application.UploadRunning());
    application.CancelUpload();
    application.CancelUpload();
    // Gives a cancel that was wrongly delivered time to end the operation before the check.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(otherRunning.load());
    application.ReleaseCoreObjects();
    // Checked with no wait, so the release must already have let the thread finish.
    EXPECT_FALSE(otherRunning.load()) << "the exit stops it";

    // Creating the objects again after a release is expected to work.
    ASSERT_TRUE(application.CreateCoreObjects());
    auto context = std::make_shared<TNetContext>();
    context->Config = MakeInterfaced<TPixhoardConfig>();
    context->Notices = desktop.UploadNotices();
    auto job = MakeInterfaced<TUploadFile>(context->Config->GetUploadServers()->PixhoardHTTPServer(), "File",
                                           "/nonexistent/shot.png", "image/png", QString(), 0, "", "");
    // The operation ends only at csAbort, so a single mild cancel cannot stop it; the repeated
    // cancels below must reach the abort level.
    std::atomic<bool> uploadRunning{false};
    // Kept: the blocking upload never touches the file.
    application.SendToUploadThread(std::make_unique<TBlockingOperation<TUploadFileOperation>>(
        uploadRunning, csAbort, context, IUploadFilePtr(job.get()), true));
    ASSERT_TRUE(WaitUntil([&] { return uploadRunning.load(); }));
    EXPECT_TRUE(application.UploadRunning());
    // Repeated cancels, as quick clicks give, reach the abort step and never raise into the caller.
    for (int i = 0; i < 3; ++i)
        EXPECT_NO_THROW(application.CancelUpload());
    // UploadRunning turns false once the upload operation has returned from DoExecute.
    EXPECT_TRUE(WaitUntil([&] { return !application.UploadRunning(); }));
    EXPECT_FALSE(uploadRunning.load());
    application.ReleaseCoreObjects();
}
