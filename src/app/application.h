// The program's start-up after the instance test, and its exit and restart sequences.
#pragma once

#include "engine/app_forms.h"
#include "ops/handover_queue.h"
#include "ops/operation.h"
#include "ops/platform_services.h"

#include <QStringList>
#include <functional>
#include <memory>

namespace pxh {

// SIGTERM, SIGINT and SIGHUP run the exit sequence once the event loop runs; the start-up calls
// this as early as it can, so that a session end during start-up is not lost.
void CatchExitSignals();

class TPixhoardApplication {
public:
    struct TOptions {
        QStringList Arguments;
        THandOverOrigin Origin = THandOverOrigin::hoCommandLine;
        // Runs once the log exists, before anything can arrive from outside (the hand-over listener).
        std::function<void()> OnLoggerReady;
        // Runs inside the guarded creation block after the engine would be made; a seam for tests.
        std::function<void()> OnCreateEngine;
        // Saves the configuration; the exit and restart sequences call it before the engine goes.
        std::function<void()> OnSaveConfiguration;
        // Releases the engine once its threads have stopped, before the logger and the instance lock go.
        std::function<void()> OnReleaseEngine;
        // The background query of the user's folders start-up sends once the threads run; none when unset
        // or when it answers null (no engine).
        std::function<std::unique_ptr<TOperation>()> FolderQuery;
        // Sent just before the folder query, on the same thread: the account a new user gets on the local
        // service. None when unset or null.
        std::function<std::unique_ptr<TOperation>()> LocalAccount;
        // True while a flow of the engine runs on the UI thread (a capture being chosen): an exit waits for
        // its end, since it goes on with the engine once the windows it waits for have closed.
        std::function<bool()> IsBusy;
        // Starts the new instance of a restart; the program's own executable when unset.
        std::function<bool()> OnStartNewInstance;
    };

    // AForms and every one of AServices outlive the application.
    TPixhoardApplication(IAppForms& AForms, TDesktopServices AServices, TOptions AOptions);
    ~TPixhoardApplication();
    TPixhoardApplication(const TPixhoardApplication&) = delete;
    TPixhoardApplication& operator=(const TPixhoardApplication&) = delete;

    // Start-up from the logger on, the event loop, and the teardown; answers the exit status.
    int Run();
    void ExitApplication();
    // The exit of a signal: once no modal window's loop nor engine flow runs, polled every 50 ms at most
    // ATries times.
    void ExitOutsideNestedLoops(int ATries);
    static constexpr int ExitWaitTries = 100;
    // Queued: the caller returns before the sequence runs.
    void RestartApplication();

    // The guarded block of start-up: the process-wide objects and the operation threads. On a failure
    // it logs one exception line and answers false.
    bool CreateCoreObjects();
    // Releases the engine (its threads first, then the engine itself) and then the logger; harmless when
    // already done.
    void ReleaseCoreObjects();

    // Queue an operation on the upload thread or on the thread of the other queries. Once the threads are
    // gone (the exit sequence), the operation is dropped with a log line.
    void SendToUploadThread(std::unique_ptr<TOperation> AOperation);
    void SendToOpThread(std::unique_ptr<TOperation> AOperation);
    void SendToRecordThread(std::unique_ptr<TOperation> AOperation);
    // Whether the upload thread runs an upload now, and its cancel; both under the thread's lock, since the
    // thread frees an operation as soon as it ends.
    bool UploadRunning();
    void CancelUpload();

private:
    void RunRestart();
    void SaveConfiguration();
    void InstallSignalHandlers();

    struct TState;
    IAppForms& FForms;
    TDesktopServices FServices;
    TOptions FOptions;
    std::unique_ptr<TState> FState;
};

} // namespace pxh
