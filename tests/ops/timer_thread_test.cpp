// Timer threads at 60 and 120 ms: the countdown, one-shot cancel, final disable, self-freeing, shutdown.
#include "ops/timer_thread.h"
#include "operation_fixture.h"

#include <atomic>
#include <gtest/gtest.h>

namespace pxh {
namespace {

using namespace std::chrono_literals;

// The ticks of one timer, with the countdown each one saw.
struct TTicks {
    // Guards Countdowns, because the handler appends on the timer's thread while the test reads on
    // its own.
    std::mutex Mutex;
    std::vector<std::int32_t> Countdowns;
    int Count() {
        std::lock_guard lock(Mutex);
        return static_cast<int>(Countdowns.size());
    }
    std::vector<std::int32_t> Values() {
        std::lock_guard lock(Mutex);
        return Countdowns;
    }
    // The callback captures this, so the TTicks must outlive every tick. A sender that is not a
    // TCountdownThread is recorded as -1.
    TCustomTimerThread::TTimerEvent Handler() {
        return [this](TCustomTimerThread& ASender) {
            const auto* countdown = dynamic_cast<TCountdownThread*>(&ASender);
            std::lock_guard lock(Mutex);
            Countdowns.push_back(countdown ? countdown->Countdown() : -1);
        };
    }
};

// A 60 ms interval over a 120 ms countdown gives two ticks: after the first, 60 ms remain, and
// after the second, 0. The thread may therefore not finish before 120 ms have passed.
TEST(TimerThread, TheCountdownFiresTwiceAndEnds) {
    TTicks ticks;
    const auto start = std::chrono::steady_clock::now();
    auto timer = TCountdownThread::Create(60, 120, ticks.Handler(), true);
    ASSERT_TRUE(timer->WaitFinished(5s));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 120ms);
    EXPECT_EQ(ticks.Values(), (std::vector<std::int32_t>{60, 0}));
    // The owner's handle outlives the thread.
    timer->Cancel();
    // Cancelling a finished countdown adds no tick.
    EXPECT_EQ(ticks.Count(), 2);
}

// Created with false, the countdown still runs down to 0, but the handler is never called.
TEST(TimerThread, ADisabledCountdownCountsDownWithoutFiring) {
    TTicks ticks;
    auto timer = TCountdownThread::Create(60, 120, ticks.Handler(), false);
    ASSERT_TRUE(timer->WaitFinished(5s));
    EXPECT_EQ(timer->Countdown(), 0);
    EXPECT_EQ(ticks.Count(), 0);
}

// Both passes use the same 120 ms delay. The 150 ms sleep after the thread finishes leaves room
// for a late tick to show up.
TEST(TimerThread, AWaitThreadFiresOnceUnlessCancelledFirst) {
    for (const bool cancel : {false, true}) {
        TTicks ticks;
        auto timer = TWaitThread::Create(120, ticks.Handler());
        if (cancel) {
            timer->Cancel();
        }
        ASSERT_TRUE(timer->WaitFinished(5s));
        std::this_thread::sleep_for(150ms);
        EXPECT_EQ(ticks.Count(), cancel ? 0 : 1) << "cancelled " << cancel;
    }
}

// A disable is final: after at least one tick, disabling and then enabling again still lets the
// thread finish. In the following 200 ms no tick arrives, and Enabled stays false.
TEST(TimerThread, DisablingIsFinalAndALaterEnableGivesNoTick) {
    TTicks ticks;
    auto timer = TTimerThread::Create(60, ticks.Handler(), true);
    ASSERT_TRUE(WaitServingUi([&] { return ticks.Count() >= 1; }, 5s));
    timer->SetEnabled(false);
    timer->SetEnabled(true);
    ASSERT_TRUE(timer->WaitFinished(5s));
    const int after = ticks.Count();
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(ticks.Count(), after);
    EXPECT_FALSE(timer->Enabled());
}

// 150 ms is more than two 60 ms intervals, so a timer that ticked while disabled would have shown
// it. The periodic timer only ends through Cancel.
TEST(TimerThread, ATimerCreatedDisabledStartsFiringWhenEnabled) {
    TTicks ticks;
    auto timer = TTimerThread::Create(60, ticks.Handler(), false);
    std::this_thread::sleep_for(150ms);
    EXPECT_EQ(ticks.Count(), 0);
    timer->SetEnabled(true);
    EXPECT_TRUE(WaitServingUi([&] { return ticks.Count() >= 2; }, 5s));
    timer->Cancel();
    EXPECT_TRUE(timer->WaitFinished(5s));
}

// After the reset the handler's capture holds the only reference to token. Both weak pointers
// expiring shows that the thread object was released and its handler destroyed, once the caller's
// shared pointer went away at the block's end.
TEST(TimerThread, AnAbandonedTimerFreesItselfAndItsHandler) {
    auto token = std::make_shared<int>(0);
    std::weak_ptr<int> handlerCapture = token;
    std::weak_ptr<TWaitThread> object;
    {
        auto timer = TWaitThread::Create(60, [token](TCustomTimerThread&) { ++*token; });
        object = timer;
        token.reset();
    }
    EXPECT_TRUE(WaitServingUi([&] { return object.expired() && handlerCapture.expired(); }, 5s));
}

// Last in this file: from here on no timer of the process runs.
TEST(TimerThreadShutdown, JoinsALiveCountdownWhoseTickWaitsForTheUiThread) {
    // The handler refers to these stack locals, so they must live until the shutdown has joined
    // the thread.
    std::atomic<int> ticks{0};
    TManualResetEvent inTick;
    std::weak_ptr<TCountdownThread> object;
    {
        // A 60 s countdown is still running when the shutdown comes. Its first tick blocks in
        // RunOnUi because the test thread is not serving.
        auto timer = TCountdownThread::Create(
            60, 60000,
            [&](TCustomTimerThread&) {
                inTick.SetEvent();
                RunOnUi([&] { ++ticks; });
            },
            true);
        object = timer;
    }
    // A plain wait: the tick stays blocked in RunOnUi until the shutdown serves it.
    ASSERT_EQ(inTick.WaitFor(5s), TWaitResult::wrSignaled);
    {
        test::TWatchdog watchdog("the timer shutdown");
        // The join can only finish if the shutdown serves the blocked RunOnUi call itself. The
        // check that ticks equals 1 below shows that this call ran.
        EXPECT_TRUE(ShutdownTimerThreads(10s));
    }
    EXPECT_TRUE(object.expired());
    const int atShutdown = ticks.load();
    // Exactly one: the blocked first tick completed, and no second tick started before the join.
    EXPECT_EQ(atShutdown, 1);

    TTicks late;
    // After the shutdown, a new timer is finished as soon as it is created. Even after 150 ms and
    // a serve, neither the old counter nor the new one moves.
    auto lateTimer = TWaitThread::Create(60, late.Handler());
    EXPECT_TRUE(lateTimer->Finished());
    std::this_thread::sleep_for(150ms);
    ServeUiCalls();
    EXPECT_EQ(ticks.load(), atShutdown);
    EXPECT_EQ(late.Count(), 0);
}

} // namespace
} // namespace pxh
