// The manual-reset event.
#include "ops/manual_reset_event.h"

namespace pxh {

// Notifies after the lock is released, so woken waiters do not block at once on the mutex.
// notify_all wakes every waiter because the event stays signalled until ResetEvent.
void TManualResetEvent::SetEvent() {
    {
        std::lock_guard lock(FMutex);
        FSignaled = true;
    }
    FCondition.notify_all();
}

// Reset notifies nobody, because waiters only wait for the signalled state.
void TManualResetEvent::ResetEvent() {
    std::lock_guard lock(FMutex);
    FSignaled = false;
}

bool TManualResetEvent::IsSet() const {
    std::lock_guard lock(FMutex);
    return FSignaled;
}

TWaitResult TManualResetEvent::WaitFor(std::chrono::milliseconds ATimeout) {
    std::unique_lock lock(FMutex);
    if (ATimeout == Infinite) {
        // wait_for would overflow the clock computing the deadline.
        FCondition.wait(lock, [this] { return FSignaled; });
        return TWaitResult::wrSignaled;
    }
    // The predicate form re-checks FSignaled after spurious wake-ups and returns its final value,
    // so a signal that lands just as the time runs out still counts as wrSignaled.
    return FCondition.wait_for(lock, ATimeout, [this] { return FSignaled; }) ? TWaitResult::wrSignaled
                                                                             : TWaitResult::wrTimeout;
}

void TManualResetEvent::Wait() {
    std::unique_lock lock(FMutex);
    FCondition.wait(lock, [this] { return FSignaled; });
}

} // namespace pxh
