/*
 * Tests AsyncMutex and waitForSignal. holdUntil takes the lock, records its id, and keeps the lock
 * until its flag is set, polling every 10 ms of clock time. The mutex test runs on the system
 * clock. The signal test installs a ManualClock so that timeouts are reached by advancing it.
 */
#include "foundation/async_mutex.h"
#include "foundation/wait_for_signal.h"

#include "support/manual_clock.h"
#include "support/started_task.h"
#include "support/task_runner.h"

#include <QTimer>

#include <gtest/gtest.h>

using namespace kestrine;
using namespace kestrine::test;
using namespace std::chrono_literals;

namespace {

QCoro::Task<> holdUntil(AsyncMutex &mutex, QList<int> &order, int id, bool &release)
{
    // The guard lives until the coroutine ends, so the lock is held through the wait below.
    auto lock = co_await mutex.lock();
    order.append(id);
    while (!release)
        co_await kestrine::clock().sleep(10ms);
}

} // namespace

TEST(AsyncMutex, ServesWaitersInOrderOneAtATime)
{
    AsyncMutex mutex;
    QList<int> order;
    bool releaseFirst = false;
    bool releaseOthers = true;
    StartedTask<void> first(holdUntil(mutex, order, 1, releaseFirst));
    StartedTask<void> second(holdUntil(mutex, order, 2, releaseOthers));
    StartedTask<void> third(holdUntil(mutex, order, 3, releaseOthers));
    // Only the first holder runs; the other two queue behind it.
    processEvents();
    EXPECT_EQ(order, QList<int>({1}));
    EXPECT_TRUE(mutex.isLocked());

    releaseFirst = true;
    // Waiters whose flag is already set leave at once. Finishing the third therefore means all
    // three ran in order and the lock is free.
    ASSERT_TRUE(third.finish());
    EXPECT_EQ(order, QList<int>({1, 2, 3}));
    EXPECT_FALSE(mutex.isLocked());
}

TEST(WaitForSignal, SignalTimeOutAndDestroyedSender)
{
    ManualClock manual;
    ScopedClockOverride installed(manual);

    auto emitter = std::make_unique<QTimer>();
    emitter->setSingleShot(true);
    StartedTask<bool> signalled(waitForSignal(emitter.get(), &QTimer::timeout, 1s));
    emitter->start(0);
    ASSERT_TRUE(signalled.finish());
    EXPECT_TRUE(signalled.value());

    // Times out exactly at 1 s of manual time, not at 999 ms, and then yields false.
    StartedTask<bool> timedOut(waitForSignal(emitter.get(), &QTimer::timeout, 1s));
    manual.advance(999ms);
    processEvents();
    EXPECT_FALSE(timedOut.done());
    manual.advance(1ms);
    ASSERT_TRUE(timedOut.finish());
    EXPECT_FALSE(timedOut.value());

    StartedTask<bool> gone(waitForSignal(emitter.get(), &QTimer::timeout, 1s));
    // Destroying the sender ends the wait with false without advancing the clock.
    emitter.reset();
    ASSERT_TRUE(gone.finish());
    EXPECT_FALSE(gone.value());
}
