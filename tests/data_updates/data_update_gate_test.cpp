/*
 * Tests the process-wide gate that lets one background data sweep run while foreground readers,
 * called consumers, enter and leave. A scripted sweep body records its context, sleeps on the
 * manual clock and checks its own view of the gate. It optionally runs one apply phase, then waits
 * for a release signal before returning 7 or throwing. The fixture starts that sweep with a safety
 * callback read from its safe and unknown fields, and advances the clock one poll interval at a
 * time. TearDown releases every signal so the shared gate is idle for the next test.
 */
#include "data_updates/data_update_gate.h"

#include "foundation/errors.h"
#include "support/manual_clock.h"
#include "support/started_task.h"
#include "support/task_runner.h"

#include <gtest/gtest.h>

using namespace kestrine;
using namespace kestrine::test;
using namespace std::chrono_literals;

namespace {

// A sweep body the test steers: it records its context, then waits for release, optionally
// running one apply phase first.
struct SweepScript
{
    // Filled in by the sweep when it starts; tests use it to ask the gate about this sweep.
    SweepContext context;
    // Holds the sweep just before its end until the test completes it.
    detail::CompletionSignal release;
    // Holds the apply body inside its phase, which keeps the gate in its applying state.
    detail::CompletionSignal applyBodyRelease;
    bool withApply = false;
    bool applyBodyRan = false;
    bool applyFails = false;
    bool fail = false;
    bool insideAfterAwaits = false;
    // Starts at -1, so a reading of zero proves the sweep got that far.
    int consumersSeenInside = -1;
};

// The flag is set before waiting, so a test can tell the phase has begun while it is still open.
// Throwing after the release models a failed apply.
QCoro::Task<> applyBody(SweepScript *script)
{
    script->applyBodyRan = true;
    co_await script->applyBodyRelease;
    if (script->applyFails)
        throw IoError(QStringLiteral("swap failed"));
}

struct ApplyBody
{
    SweepScript *script;
    QCoro::Task<> operator()() const { return applyBody(script); }
};

QCoro::Task<> noop()
{
    co_return;
}

QCoro::Task<int> sweepBody(SweepScript *script, SweepContext context)
{
    script->context = context;
    // Two 10 ms sleeps, which is why tests advance the clock by 20 ms before the sweep moves on.
    co_await kestrine::clock().sleep(10ms);
    co_await kestrine::clock().sleep(10ms);
    // Checked after the sleeps to show that the context still counts once the coroutine has
    // resumed.
    script->insideAfterAwaits = DataUpdateGate::inBackgroundSweep(context);
    // Entering with the sweep's own context does not add to the count, since the test expects zero
    // inside. The release is called at once.
    const std::function<void()> release = co_await DataUpdateGate::enterConsumer(context);
    script->consumersSeenInside = DataUpdateGate::consumerCount();
    release();
    co_await DataUpdateGate::waitForApply(context);
    co_await DataUpdateGate::takeOver(context);
    if (script->withApply) {
        std::function<QCoro::Task<>()> apply = ApplyBody{script};
        co_await DataUpdateGate::applyPhase<void>(std::move(apply), context);
    }
    co_await script->release;
    if (script->fail)
        throw IoError(QStringLiteral("sweep failed"));
    co_return 7;
}

struct SweepBody
{
    SweepScript *script;
    QCoro::Task<int> operator()(SweepContext context) const { return sweepBody(script, context); }
};

class DataUpdateGateTest : public ::testing::Test
{
protected:
    ManualClock manualClock;
    ScopedClockOverride installed{manualClock};
    SweepScript script;
    bool safe = true;
    bool unknown = false;

    // Starts the sweep eagerly. The safety callback yields no value while unknown is set and
    // otherwise returns the current safe flag, so tests steer the polls by editing these fields.
    StartedTask<int> startSweep()
    {
        return StartedTask<int>(DataUpdateGate::runBackground<int>(
            SweepBody{&script}, [this]() -> std::optional<bool> {
                if (unknown)
                    return std::nullopt;
                return safe;
            }));
    }

    // Each step moves the clock by one poll interval and runs one event pass, so each step lets
    // the gate take one poll.
    void advancePolls(int polls)
    {
        for (int i = 0; i < polls; ++i) {
            manualClock.advance(DataUpdateGate::pollInterval);
            processEvents(1);
        }
    }

    void TearDown() override
    {
        // Leave the process-wide gate idle for the next test.
        safe = true;
        unknown = false;
        if (!script.release.isComplete())
            script.release.complete();
        if (!script.applyBodyRelease.isComplete())
            script.applyBodyRelease.complete();
        // Moving the clock well past the sweep's sleeps lets a released sweep run to its end
        // before the checks below.
        manualClock.advance(10s);
        processEvents();
        EXPECT_FALSE(DataUpdateGate::isSweepRunning());
        EXPECT_EQ(DataUpdateGate::consumerCount(), 0);
    }
};

TEST_F(DataUpdateGateTest, SweepContextIsRecognisedOnlyInsideTheRunningSweep)
{
    // An empty context never counts as the sweep's, before or during a run.
    EXPECT_FALSE(DataUpdateGate::inBackgroundSweep({}));
    StartedTask<int> sweep = startSweep();
    EXPECT_TRUE(DataUpdateGate::isSweepRunning());
    EXPECT_TRUE(DataUpdateGate::inBackgroundSweep(script.context));
    EXPECT_FALSE(DataUpdateGate::inBackgroundSweep({}));

    manualClock.advance(20ms);
    processEvents();
    EXPECT_TRUE(script.insideAfterAwaits);
    EXPECT_EQ(script.consumersSeenInside, 0) << "the sweep's own reads are not counted";

    // Keeps the finished sweep's context to show that it is no longer recognised.
    const SweepContext old = script.context;
    script.release.complete();
    ASSERT_TRUE(sweep.finish());
    EXPECT_EQ(sweep.value(), 7);
    EXPECT_FALSE(DataUpdateGate::inBackgroundSweep(old));

    // A context of an earlier sweep does not count in a later one.
    SweepScript second;
    // No safety callback is passed; this sweep has no apply phase, so it never needs one.
    StartedTask<int> next(DataUpdateGate::runBackground<int>(SweepBody{&second}, {}));
    EXPECT_FALSE(DataUpdateGate::inBackgroundSweep(old));
    EXPECT_TRUE(DataUpdateGate::inBackgroundSweep(second.context));
    second.release.complete();
    manualClock.advance(20ms);
    ASSERT_TRUE(next.finish());
}

TEST_F(DataUpdateGateTest, SecondSweepIsRefusedAndAFailedSweepLeavesTheGateIdle)
{
    script.fail = true;
    StartedTask<int> sweep = startSweep();
    SweepScript other;
    // A second start while the first sweep runs completes at once with a StateError and leaves the
    // first sweep running.
    StartedTask<int> second(DataUpdateGate::runBackground<int>(SweepBody{&other}, {}));
    ASSERT_TRUE(second.done());
    try {
        second.value();
        FAIL() << "second sweep accepted";
    } catch (const StateError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("A background data update is already running"));
    }
    EXPECT_TRUE(DataUpdateGate::isSweepRunning());

    script.release.complete();
    manualClock.advance(20ms);
    ASSERT_TRUE(sweep.finish());
    // The sweep's own exception reaches the caller, and the gate is idle again afterwards.
    EXPECT_THROW(sweep.value(), IoError);
    EXPECT_FALSE(DataUpdateGate::isSweepRunning());

    SweepScript again;
    // Released before it starts, so this sweep ends as soon as its sleeps have passed.
    again.release.complete();
    StartedTask<int> third(DataUpdateGate::runBackground<int>(SweepBody{&again}, {}));
    manualClock.advance(20ms);
    ASSERT_TRUE(third.finish());
    EXPECT_EQ(third.value(), 7);
}

TEST_F(DataUpdateGateTest, ConsumerCountsInAtOnceAndReleasesOnce)
{
    StartedTask<std::function<void()>> enter(DataUpdateGate::enterConsumer());
    ASSERT_TRUE(enter.done()) << "no apply phase: counted within the call";
    EXPECT_EQ(DataUpdateGate::consumerCount(), 1);
    const std::function<void()> release = enter.value();
    // The second call has no effect: the count drops to 0, not below it.
    release();
    release();
    EXPECT_EQ(DataUpdateGate::consumerCount(), 0);
}

TEST_F(DataUpdateGateTest, ApplyPhaseWaitsForThreeSafePollsInARow)
{
    script.withApply = true;
    StartedTask<int> sweep = startSweep();
    manualClock.advance(20ms);
    processEvents();

    // Two safe polls come first, then one unsafe poll that resets the run. Two more safe polls
    // give a run of two, so the apply body still waits; the third safe poll in a row lets it
    // start.
    advancePolls(2);
    safe = false;
    advancePolls(1);
    safe = true;
    advancePolls(2);
    EXPECT_FALSE(script.applyBodyRan) << "an unsafe poll resets the count";
    advancePolls(1);
    EXPECT_TRUE(script.applyBodyRan);
    EXPECT_TRUE(DataUpdateGate::isApplying());
}

TEST_F(DataUpdateGateTest, ApplyPhaseWaitsWhileAConsumerIsInside)
{
    script.withApply = true;
    // A consumer that entered before the sweep blocks the apply phase through ten polls. Once it
    // leaves, three safe polls are enough.
    StartedTask<std::function<void()>> enter(DataUpdateGate::enterConsumer());
    const std::function<void()> release = enter.value();
    StartedTask<int> sweep = startSweep();
    manualClock.advance(20ms);
    advancePolls(10);
    EXPECT_FALSE(script.applyBodyRan);
    release();
    advancePolls(3);
    EXPECT_TRUE(script.applyBodyRan);
}

TEST_F(DataUpdateGateTest, UnknownSafetyCountsAsUnsafe)
{
    script.withApply = true;
    // A callback that cannot tell is treated like an unsafe answer, so ten polls pass without the
    // apply phase starting.
    unknown = true;
    StartedTask<int> sweep = startSweep();
    manualClock.advance(20ms);
    advancePolls(10);
    EXPECT_FALSE(script.applyBodyRan);
}

TEST_F(DataUpdateGateTest, ConsumersWaitDuringAnApplyPhaseUntilItEnds)
{
    script.withApply = true;
    StartedTask<int> sweep = startSweep();
    manualClock.advance(20ms);
    advancePolls(3);
    ASSERT_TRUE(DataUpdateGate::isApplying());

    // Entering, waiting for the apply phase and running a consumer body all stay parked while the
    // phase is open, and none of them counts yet.
    StartedTask<std::function<void()>> enter(DataUpdateGate::enterConsumer());
    StartedTask<void> navigation(DataUpdateGate::waitForApply());
    bool consumerBodyRan = false;
    auto body = [&consumerBodyRan]() -> QCoro::Task<int> {
        consumerBodyRan = true;
        co_return 3;
    };
    StartedTask<int> consumer(DataUpdateGate::consumer<int>(body));
    processEvents();
    EXPECT_FALSE(enter.done());
    EXPECT_FALSE(navigation.done());
    EXPECT_FALSE(consumerBodyRan);
    EXPECT_EQ(DataUpdateGate::consumerCount(), 0);

    script.applyBodyRelease.complete();
    processEvents();
    EXPECT_FALSE(DataUpdateGate::isApplying());
    ASSERT_TRUE(enter.done());
    EXPECT_TRUE(navigation.done());
    ASSERT_TRUE(consumer.done());
    EXPECT_EQ(consumer.value(), 3);
    // Only the direct entry still holds a slot; it is released on the next line.
    EXPECT_EQ(DataUpdateGate::consumerCount(), 1);
    enter.value()();
}

TEST_F(DataUpdateGateTest, AFailedApplyStepLetsWaitingReadersInAndReachesTheSweep)
{
    script.withApply = true;
    // The apply body throws after its release. The gate still leaves the applying state and admits
    // the waiting consumer, and the error surfaces from the sweep.
    script.applyFails = true;
    StartedTask<int> sweep = startSweep();
    manualClock.advance(20ms);
    advancePolls(3);
    ASSERT_TRUE(DataUpdateGate::isApplying());
    StartedTask<std::function<void()>> enter(DataUpdateGate::enterConsumer());
    processEvents();
    EXPECT_FALSE(enter.done());

    script.applyBodyRelease.complete();
    processEvents();
    EXPECT_FALSE(DataUpdateGate::isApplying());
    ASSERT_TRUE(enter.done());
    enter.value()();
    ASSERT_TRUE(sweep.done());
    EXPECT_THROW(sweep.value(), IoError);
}

TEST_F(DataUpdateGateTest, TakeOverSkipsSafePollsAndWaitsForTheSweepToEnd)
{
    // With no sweep running, take-over completes immediately.
    StartedTask<void> idle(DataUpdateGate::takeOver());
    EXPECT_TRUE(idle.done()) << "no sweep: returns at once";

    script.withApply = true;
    // Unsafe polls keep the apply phase waiting. A take-over request then lets it start after one
    // poll, because only the consumer count matters during a hand-over. Take-over itself finishes
    // only when the sweep ends.
    safe = false;
    StartedTask<int> sweep = startSweep();
    manualClock.advance(20ms);
    advancePolls(5);
    EXPECT_FALSE(script.applyBodyRan);

    StartedTask<void> takeOver(DataUpdateGate::takeOver());
    EXPECT_TRUE(DataUpdateGate::isTakeOverRequested());
    advancePolls(1);
    EXPECT_TRUE(script.applyBodyRan) << "hand-over needs only an empty consumer count";
    EXPECT_FALSE(takeOver.done());

    script.applyBodyRelease.complete();
    script.release.complete();
    processEvents();
    ASSERT_TRUE(takeOver.done());
    ASSERT_TRUE(sweep.finish());
    EXPECT_FALSE(DataUpdateGate::isTakeOverRequested());
}

TEST_F(DataUpdateGateTest, SweepCleanUpEndsAnOpenApplyPhaseAndWakesItsWaiters)
{
    StartedTask<int> sweep = startSweep();
    manualClock.advance(20ms);
    processEvents();
    // An apply phase opened outside its own body helper and never lowered by it.
    struct Hold
    {
        SweepScript *script;
        QCoro::Task<> operator()() const { return applyBody(script); }
    };
    // Started by the test with the sweep's context, so the phase belongs to the running sweep but
    // is not awaited by the sweep body.
    StartedTask<void> phase(DataUpdateGate::applyPhase<void>(Hold{&script}, script.context));
    advancePolls(3);
    ASSERT_TRUE(DataUpdateGate::isApplying());
    StartedTask<void> waiter(DataUpdateGate::waitForApply());
    // Ending the sweep while the phase is still open clears the applying state and wakes waiters.
    // The apply body itself finishes only when it is released later.
    script.release.complete();
    processEvents();
    ASSERT_TRUE(sweep.finish());
    EXPECT_FALSE(DataUpdateGate::isApplying());
    EXPECT_TRUE(waiter.done());
    script.applyBodyRelease.complete();
    processEvents();
    EXPECT_TRUE(phase.done());
}

TEST_F(DataUpdateGateTest, ApplyPhaseOutsideTheSweepRunsAtOnce)
{
    // An empty context marks this call as outside any sweep, so the body runs without polling and
    // the applying state is never raised.
    StartedTask<void> phase(DataUpdateGate::applyPhase<void>(noop, {}));
    EXPECT_TRUE(phase.done());
    EXPECT_FALSE(DataUpdateGate::isApplying());
}

} // namespace
