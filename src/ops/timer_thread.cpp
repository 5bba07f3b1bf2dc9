// The timer threads and the registry that the shutdown sequence uses to end them.
#include "ops/timer_thread.h"

#include "base/logger.h"
#include "ops/ui_bridge.h"

#include <algorithm>
#include <exception>
#include <thread>
#include <vector>

namespace pxh {
namespace {

struct TTimerRegistry {
    std::mutex Mutex;
    // A timer is listed only while its thread holds it, so a listed pointer is always alive under Mutex.
    std::vector<TCustomTimerThread*> Live;
    // Counts threads that have not yet finished their last cleanup. It drops after the thread's
    // handle is released, later than removal from Live.
    int Running = 0;
    std::atomic<bool> ShuttingDown{false};
};

// Never destroyed: a detached timer thread may still be leaving it while the process exits.
TTimerRegistry& Registry() {
    static auto& registry = *new TTimerRegistry;
    return registry;
}

} // namespace

TCustomTimerThread::TCustomTimerThread(std::uint32_t AInterval, TTimerEvent AOnTimer)
    : FInterval(AInterval)
    , FOnTimer(std::move(AOnTimer)) {}

TCustomTimerThread::TTimerEvent TCustomTimerThread::OnTimer() const {
    std::lock_guard lock(FLock);
    return FOnTimer;
}

void TCustomTimerThread::SetOnTimer(TTimerEvent AValue) {
    std::lock_guard lock(FLock);
    // Swapping leaves the old handler in AValue, which is destroyed after the lock guard, so its
    // captures are released outside FLock.
    std::swap(FOnTimer, AValue);
}

bool TCustomTimerThread::WaitFinished(std::chrono::milliseconds ATimeout) {
    return WaitServingUi(FFinished, ATimeout);
}

bool TCustomTimerThread::WaitInterval() {
    // True only when the whole interval passes with the cancelled event unset. A set event ends
    // the wait at once with false. Interval() is read again on every wait.
    return FCancelledEvent.WaitFor(std::chrono::milliseconds(Interval())) == TWaitResult::wrTimeout;
}

void TCustomTimerThread::Fire() {
    // Once shutdown starts no handler runs, even one whose wait ended just before the cancel
    // reached it.
    if (Registry().ShuttingDown.load()) {
        return;
    }
    // Called on a copy, outside the lock, so that a handler may cancel or disable its own timer.
    const auto handler = OnTimer();
    if (!handler) {
        return;
    }
    try {
        handler(*this);
    } catch (...) {
        ZRLogException(std::current_exception(), " TCustomTimerThread.Execute ");
    }
}

void TCustomTimerThread::StartThread(std::shared_ptr<TCustomTimerThread> ATimer) {
    auto& registry = Registry();
    {
        std::lock_guard lock(registry.Mutex);
        // Tested under the same mutex under which ShutdownTimerThreads sets the flag. A timer
        // started during shutdown is cancelled and marked finished without a thread, so
        // WaitFinished returns at once.
        if (registry.ShuttingDown.load()) {
            ATimer->Cancel();
            ATimer->FFinished.SetEvent();
            return;
        }
        // Only the raw pointer is listed. The shared_ptr moved into the thread keeps the timer
        // alive until it is erased here.
        registry.Live.push_back(ATimer.get());
        ++registry.Running;
    }
    std::thread([self = std::move(ATimer)]() mutable {
        try {
            self->Run();
        } catch (...) {
            ZRLogException(std::current_exception(), " TCustomTimerThread.Execute ");
        }
        // The handler's captures go with the thread, not with whoever drops the last handle.
        self->SetOnTimer(nullptr);
        self->FFinished.SetEvent();
        auto& registry = Registry();
        {
            std::lock_guard lock(registry.Mutex);
            // Erased before the thread drops its handle, so the cancel loop in
            // ShutdownTimerThreads never reaches a destroyed timer.
            std::erase(registry.Live, self.get());
        }
        // The handle is dropped before Running is decremented. When Running reaches 0, any timer
        // destructor run by a thread has therefore finished.
        self.reset();
        {
            std::lock_guard lock(registry.Mutex);
            --registry.Running;
        }
        // Wakes UI-thread waiters so they re-check FFinished or Running.
        WakeUiWaiters();
    }).detach();
}

std::shared_ptr<TWaitThread> TWaitThread::Create(std::uint32_t AInterval, TTimerEvent AOnTimer) {
    return Launch(std::shared_ptr<TWaitThread>(new TWaitThread(AInterval, std::move(AOnTimer))));
}

void TWaitThread::Run() {
    // One shot: the handler fires once after the interval, unless the timer is cancelled first.
    if (WaitInterval()) {
        Fire();
    }
}

TTimerThread::TTimerThread(std::uint32_t AInterval, TTimerEvent AOnTimer, bool AEnabled)
    : TCustomTimerThread(AInterval, std::move(AOnTimer))
    , FEnabled(AEnabled) {}

std::shared_ptr<TTimerThread> TTimerThread::Create(std::uint32_t AInterval, TTimerEvent AOnTimer,
                                                   bool AEnabled) {
    return Launch(std::shared_ptr<TTimerThread>(new TTimerThread(AInterval, std::move(AOnTimer), AEnabled)));
}

bool TTimerThread::Enabled() const {
    std::lock_guard lock(FLock);
    return FEnabled;
}

void TTimerThread::SetEnabled(bool AValue) {
    std::lock_guard lock(FLock);
    if (FEnabled == AValue) {
        return;
    }
    if (!AValue) {
        FEnabled = false;
        // Disabling cancels the wait, which ends Run's loop: a disabled timer's thread ends rather
        // than pauses.
        Cancel();
    } else if (!Cancelled()) {
        // Only a timer created disabled can be switched on; a disabled one has ended or is ending.
        FEnabled = true;
    }
}

void TTimerThread::Run() {
    // A timer created disabled keeps waiting without firing until it is enabled.
    while (WaitInterval()) {
        if (Enabled()) {
            Fire();
        }
    }
}

TCountdownThread::TCountdownThread(std::uint32_t AInterval, std::int32_t ACountdown, TTimerEvent AOnTimer,
                                   bool AEnabled)
    : TTimerThread(AInterval, std::move(AOnTimer), AEnabled)
    , FCountdown(ACountdown) {}

std::shared_ptr<TCountdownThread> TCountdownThread::Create(std::uint32_t AInterval, std::int32_t ACountdown,
                                                           TTimerEvent AOnTimer, bool AEnabled) {
    return Launch(std::shared_ptr<TCountdownThread>(
        new TCountdownThread(AInterval, ACountdown, std::move(AOnTimer), AEnabled)));
}

void TCountdownThread::Run() {
    while (WaitInterval()) {
        // A 64-bit step keeps an interval up to the full uint32 range from overflowing the
        // subtraction. Example: countdown 2500 with interval 1000 gives 1500, then 500, then
        // max(0, -500) = 0, which fires and stops after three ticks.
        const auto step = static_cast<std::int64_t>(Interval());
        std::int32_t left = FCountdown.load();
        std::int32_t next;
        do {
            next = static_cast<std::int32_t>(std::max<std::int64_t>(0, left - step));
        } while (!FCountdown.compare_exchange_weak(left, next));
        if (Enabled()) {
            Fire();
        }
        // Tested after the handler, so the last tick still fires. A countdown that starts at 0 or
        // below ends after its first tick.
        if (next <= 0) {
            break;
        }
    }
}

bool ShutdownTimerThreads(std::chrono::milliseconds ATimeout) {
    auto& registry = Registry();
    {
        std::lock_guard lock(registry.Mutex);
        // Set under the registry mutex, so StartThread cannot list a new timer after this cancel
        // loop has run.
        registry.ShuttingDown.store(true);
        for (auto* timer : registry.Live) {
            timer->Cancel();
        }
    }
    // The answer is WaitServingUi's for the predicate that every timer thread has completed its
    // cleanup.
    return WaitServingUi(
        [&registry] {
            std::lock_guard lock(registry.Mutex);
            return registry.Running == 0;
        },
        ATimeout);
}

} // namespace pxh
