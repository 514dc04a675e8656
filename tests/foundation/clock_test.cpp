/*
 * Tests the replaceable clock. ManualClock runs scheduled callbacks only when advanced, in order
 * of due time, and skips cancelled ones and those whose context object is gone. ClockTimer repeats
 * on it. clock().sleep resumes on manual time under ScopedClockOverride and on the event loop
 * otherwise.
 */
#include "foundation/clock.h"
#include "support/manual_clock.h"
#include "support/task_runner.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace kestrine {

TEST(ManualClock, RunsDueCallbacksInOrderOfDueTime)
{
    test::ManualClock manual;
    ScopedClockOverride scope(manual);
    QObject context;
    std::vector<int> ran;
    clock().schedule(300ms, &context, [&] { ran.push_back(3); });
    clock().schedule(100ms, &context, [&] { ran.push_back(1); });
    auto cancelled = clock().schedule(200ms, &context, [&] { ran.push_back(2); });
    cancelled->cancel();

    // At 150 ms only the 100 ms callback is due. At 300 ms the 300 ms one runs, and the cancelled
    // 200 ms one never does, leaving nothing pending.
    manual.advance(150ms);
    EXPECT_EQ(ran, std::vector<int>({1}));
    manual.advance(150ms);
    EXPECT_EQ(ran, std::vector<int>({1, 3}));
    EXPECT_EQ(manual.pendingCount(), 0u);
}

TEST(ManualClock, SkipsCallbacksWhoseContextIsGone)
{
    test::ManualClock manual;
    bool ran = false;
    {
        QObject context;
        manual.schedule(10ms, &context, [&] { ran = true; });
    }
    manual.advance(20ms);
    EXPECT_FALSE(ran);
}

TEST(ClockTimer, RepeatsUntilStopped)
{
    test::ManualClock manual;
    ScopedClockOverride scope(manual);
    QObject context;
    int ticks = 0;
    ClockTimer timer;
    timer.start(1000ms, &context, [&] { ++ticks; }, true);
    // Ticks fall at 1000, 2000 and 3000 ms, so advancing 3500 ms gives 3; after stop nothing more
    // runs.
    manual.advance(3500ms);
    EXPECT_EQ(ticks, 3);
    timer.stop();
    manual.advance(5000ms);
    EXPECT_EQ(ticks, 3);
}

TEST(Clock, SleepResumesWhenManualTimeReachesTheDelay)
{
    test::ManualClock manual;
    ScopedClockOverride scope(manual);
    bool resumed = false;
    // The lambda must outlive its coroutine, which refers to its captures.
    auto sleeper = [&]() -> QCoro::Task<> {
        co_await clock().sleep(500ms);
        resumed = true;
    };
    auto task = sleeper();
    manual.advance(499ms);
    EXPECT_FALSE(resumed);
    manual.advance(1ms);
    EXPECT_TRUE(resumed);
}

TEST(Clock, SystemClockSleepWaitsOnTheEventLoop)
{
    auto task = []() -> QCoro::Task<int> {
        co_await clock().sleep(5ms);
        co_return 7;
    };
    // No override is installed, so the real clock is used and runTask must spin the event loop for
    // 5 ms.
    EXPECT_EQ(test::runTask(task()), 7);
}

} // namespace kestrine
