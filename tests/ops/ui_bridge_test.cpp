// The UI-thread bridge: where calls run, blocking and rethrowing, posting, and waits that keep serving.
#include "base/exception.h"
#include "ops/ui_bridge.h"
#include "operation_fixture.h"

#include <QCoreApplication>
#include <atomic>
#include <gtest/gtest.h>

namespace pxh {
namespace {

using namespace std::chrono_literals;

// exec runs the Qt event loop on the main thread, which main recorded as the UI thread. The
// worker's RunOnUi is served from that loop, and the posted quit ends exec. returnedAfterRun
// copies ranOnUi right after RunOnUi returns, so true shows the call blocked until the 20 ms body
// had finished.
TEST(UiBridge, AWorkerCallRunsOnTheUiThreadFromTheEventLoopAndBlocksUntilDone) {
    std::atomic<bool> ranOnUi{false};
    std::atomic<bool> returnedAfterRun{false};
    std::thread worker([&] {
        RunOnUi([&] {
            std::this_thread::sleep_for(20ms);
            ranOnUi = IsUiThread();
        });
        returnedAfterRun = ranOnUi.load();
        PostToUi([] { QCoreApplication::quit(); });
    });
    QCoreApplication::exec();
    worker.join();
    EXPECT_TRUE(ranOnUi.load());
    EXPECT_TRUE(returnedAfterRun.load());
}

// The exception thrown by the callable on the UI side surfaces in the worker as the same type,
// with its message intact.
TEST(UiBridge, AnExceptionIsRethrownInTheWorkerThatAsked) {
    std::atomic<bool> caught{false};
    std::atomic<bool> done{false};
    std::thread worker([&] {
        try {
            RunOnUi([] { throw EAbort(QStringLiteral("refused")); });
        } catch (const EAbort& e) {
            caught = e.Message() == QStringLiteral("refused");
        }
        done = true;
    });
    EXPECT_TRUE(WaitServingUi([&] { return done.load(); }, 10s));
    worker.join();
    EXPECT_TRUE(caught.load());
}

// On the UI thread RunOnUi runs inline, while PostToUi only queues. ServeUiCalls counts all 3
// calls, including the one that throws. That exception is logged instead of propagated, and the
// third call still runs.
TEST(UiBridge, OnTheUiThreadRunIsImmediateAndPostWaitsForTheNextServe) {
    bool ran = false;
    RunOnUi([&] { ran = true; });
    EXPECT_TRUE(ran);

    auto logger = std::make_shared<test::TCapturingLogger>();
    SetGlobalLogger(logger);
    int posted = 0;
    PostToUi([&] { ++posted; });
    PostToUi([] { throw std::runtime_error("posted failure"); });
    PostToUi([&] { ++posted; });
    EXPECT_EQ(posted, 0);
    EXPECT_EQ(ServeUiCalls(), 3);
    // The logger is detached before the checks so that no later test writes into it.
    SetGlobalLogger(nullptr);
    EXPECT_EQ(posted, 2);
    EXPECT_EQ(logger->CountContaining(QStringLiteral("posted failure")), 1);
}

// A serve from a non-UI thread runs nothing and returns 0. The posted call stays queued until the
// UI thread serves.
TEST(UiBridge, ServingOffTheUiThreadDoesNothing) {
    std::atomic<int> served{-1};
    std::atomic<bool> ran{false};
    PostToUi([&] { ran = true; });
    std::thread([&] { served = ServeUiCalls(); }).join();
    EXPECT_EQ(served.load(), 0);
    EXPECT_FALSE(ran.load());
    ServeUiCalls();
    EXPECT_TRUE(ran.load());
}

// With a predicate that never holds, the wait answers false only after the full 60 ms.
TEST(UiBridge, AWaitThatTimesOutAnswersFalseAfterItsTimeout) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(WaitServingUi([] { return false; }, 60ms));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 60ms);
}

// 8 workers × 20 calls = 160 calls, and each must have run on the UI thread while the main thread
// waited.
TEST(UiBridge, AWaitServesManyWorkersBlockedAtOnce) {
    constexpr int workerCount = 8;
    std::atomic<int> onUi{0};
    std::atomic<int> finished{0};
    std::vector<std::thread> workers;
    for (int i = 0; i < workerCount; ++i) {
        workers.emplace_back([&] {
            for (int n = 0; n < 20; ++n) {
                RunOnUi([&] { onUi += IsUiThread() ? 1 : 0; });
            }
            ++finished;
        });
    }
    EXPECT_TRUE(WaitServingUi([&] { return finished.load() == workerCount; }, 20s));
    for (auto& worker : workers) {
        worker.join();
    }
    // Checked only after every join, so no worker is still inside RunOnUi.
    EXPECT_EQ(onUi.load(), workerCount * 20);
}

} // namespace
} // namespace pxh
