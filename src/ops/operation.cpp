// The background operation.
#include "ops/operation.h"

#include "base/logger.h"
#include "ops/ui_bridge.h"

namespace pxh {

void TOperation::Execute() {
    // On the UI thread neither OnExecute, DoExecute nor OnComplete runs, and ExitCode keeps its
    // previous value.
    if (IsUiThread()) {
        return;
    }
    {
        std::lock_guard lock(FMonitor);
        // After PrepareRun the status it set is kept, so a cancel between PrepareRun and here
        // survives. A direct call without PrepareRun starts from InitialCancelStatus with the
        // event reset.
        if (!FPrepared) {
            FCancelStatus = InitialCancelStatus();
            FCancelledEvent.ResetEvent();
        }
        // Cleared so that a later direct Execute on the same object starts clean.
        FPrepared = false;
        // -1 stays as the exit code whenever OnExecute or DoExecute throws.
        FExitCode = -1;
    }
    std::exception_ptr error;
    try {
        NotifyExecute();
        const int code = DoExecute();
        std::lock_guard lock(FMonitor);
        FExitCode = code;
    } catch (...) {
        error = std::current_exception();
    }
    // OnComplete runs outside the try, so it follows every run, failed ones included. If
    // OnComplete itself throws, that exception leaves Execute and the stored error is not
    // rethrown.
    NotifyComplete(ExitCode());
    if (error) {
        std::rethrow_exception(error);
    }
}

void TOperation::Update() {
    QString caption;
    QString info;
    int progress;
    {
        std::lock_guard lock(FMonitor);
        caption = FCaption;
        info = FInfo;
        progress = FProgress;
    }
    // The values are copied under FMonitor and the lock is dropped before RunOnUi, so the handler
    // may call the getters without deadlocking on the non-recursive mutex.
    RunOnUi([&] { NotifyStateChange(caption, info, progress); });
}

void TOperation::AdvanceCancelStatus() {
    std::lock_guard lock(FMonitor);
    // Example: the first Cancel moves csClear to csEnough, the second moves it to csAbort, and a
    // third keeps csAbort. A subclass whose status starts at something other than csClear goes
    // straight to csAbort.
    if (FCancelStatus == csClear) {
        FCancelStatus = csEnough;
    } else {
        // A repeated cancel keeps the abort: raising here would go through the caller's event handler.
        FCancelStatus = csAbort;
    }
    // The event is set on every cancel, repeats included; only PrepareRun or an unprepared Execute
    // resets it.
    FCancelledEvent.SetEvent();
}

void TOperation::Cancel() {
    // The status step comes first, so an OnStateChange handler run by Update already sees
    // WasCancelled as true.
    AdvanceCancelStatus();
    try {
        Update();
    } catch (...) {
        // Cancel is called from button handlers and teardown; a failing state handler must not abort them.
        ZRLogException(std::current_exception(), " TOperation.Cancel ");
    }
}

bool TOperation::WasCancelled() const {
    // Compared with InitialCancelStatus rather than csClear, so a subclass with another starting
    // status counts as cancelled only once the status moves.
    return CancelStatus() != InitialCancelStatus();
}

TCancelStatus TOperation::CancelStatus() const {
    std::lock_guard lock(FMonitor);
    return FCancelStatus;
}

int TOperation::ExitCode() const {
    std::lock_guard lock(FMonitor);
    return FExitCode;
}

std::optional<std::thread::id> TOperation::CurrentThread() const {
    std::lock_guard lock(FMonitor);
    return FCurrentThread;
}

void TOperation::PrepareRun(std::thread::id AThread, bool ACancelAtOnce) {
    std::lock_guard lock(FMonitor);
    FCurrentThread = AThread;
    // The run is reset first, then ACancelAtOnce applies a stop that the thread already took: the
    // run starts at csEnough with the event set.
    FCancelStatus = InitialCancelStatus();
    FCancelledEvent.ResetEvent();
    FPrepared = true;
    if (ACancelAtOnce) {
        FCancelStatus = csEnough;
        FCancelledEvent.SetEvent();
    }
}

void TOperation::FinishRun() {
    std::lock_guard lock(FMonitor);
    // Emptying the thread id makes CurrentThread report the operation as not running. Clearing
    // FPrepared makes a later Execute reset the status.
    FCurrentThread.reset();
    FPrepared = false;
}

void TOperation::ReportError(const QString& AErrorID, const QString& AErrorText) {
    NotifyError(AErrorID, AErrorText);
}

void TOperation::ReportException(const std::exception_ptr& AException) {
    NotifyException(AException);
}

QString TOperation::Name() const {
    std::lock_guard lock(FMonitor);
    return FName;
}

void TOperation::SetName(const QString& AValue) {
    std::lock_guard lock(FMonitor);
    FName = AValue;
}

QString TOperation::Caption() const {
    std::lock_guard lock(FMonitor);
    return FCaption;
}

void TOperation::SetCaption(const QString& AValue) {
    std::lock_guard lock(FMonitor);
    FCaption = AValue;
}

QString TOperation::Info() const {
    std::lock_guard lock(FMonitor);
    return FInfo;
}

void TOperation::SetInfo(const QString& AValue) {
    std::lock_guard lock(FMonitor);
    FInfo = AValue;
}

int TOperation::Progress() const {
    std::lock_guard lock(FMonitor);
    return FProgress;
}

void TOperation::SetProgress(int AValue) {
    std::lock_guard lock(FMonitor);
    FProgress = AValue;
}

void TOperation::NotifyStateChange(const QString& ACaption, const QString& AInfo, int AProgress) {
    // Each Notify skips an empty handler, since calling an empty std::function throws
    // bad_function_call.
    if (OnStateChange) {
        OnStateChange(*this, ACaption, AInfo, AProgress);
    }
}

void TOperation::NotifyExecute() {
    if (OnExecute) {
        OnExecute(*this);
    }
}

void TOperation::NotifyComplete(int AExitCode) {
    if (OnComplete) {
        OnComplete(*this, AExitCode);
    }
}

void TOperation::NotifyException(const std::exception_ptr& AException) {
    if (OnException) {
        OnException(*this, AException);
    }
}

void TOperation::NotifyError(const QString& AErrorID, const QString& AErrorText) {
    if (OnError) {
        OnError(*this, AErrorID, AErrorText);
    }
}

} // namespace pxh
