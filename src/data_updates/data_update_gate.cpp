/*
 * Coordinates readers of installed data (consumers) with one background sweep that replaces that
 * data. All state is one process-wide State object used on one thread. beginSweep issues a fresh
 * token, and only contexts holding that token count as inside the sweep. openApplyPhase waits
 * until no consumer is active and the safety test passes, then blocks new consumers until lower().
 * Signals are copied into locals before awaiting or completing, so they stay alive after the State
 * field is reset.
 */
#include "data_updates/data_update_gate.h"

#include "foundation/clock.h"
#include "foundation/errors.h"

namespace kestrine {

namespace {

// Counts the consumer out on the first call only.
struct ConsumerRelease
{
    // The flag is shared, so every copy of the release function is spent by the first call.
    std::shared_ptr<bool> released;
    int *consumers;

    void operator()() const
    {
        if (*released)
            return;
        *released = true;
        // The guard keeps the count from going below zero.
        if (*consumers > 0)
            --*consumers;
    }
};

} // namespace

DataUpdateGate::State &DataUpdateGate::state()
{
    static State gateState;
    return gateState;
}

bool DataUpdateGate::inBackgroundSweep(const SweepContext &context)
{
    const State &gate = state();
    // Tokens are compared by pointer. An empty context never matches, and neither does one from a
    // finished sweep, since each sweep makes a new token and endSweep clears it.
    return gate._sweepToken && context._token == gate._sweepToken;
}

SweepContext DataUpdateGate::beginSweep(SafetyTest isSafe)
{
    State &gate = state();
    // A running sweep is recognised by its done signal. Only one sweep may run at a time.
    if (gate._sweepDone)
        throw StateError(QStringLiteral("A background data update is already running"));
    gate._sweepDone = std::make_shared<Signal>();
    gate._sweepToken = std::make_shared<const SweepContext::Token>();
    gate._isSafe = std::move(isSafe);
    gate._takeOverRequested = false;
    return SweepContext(gate._sweepToken);
}

void DataUpdateGate::endSweep()
{
    State &gate = state();
    // Any open apply phase is ended first, so consumers waiting on it are released.
    lower();
    const std::shared_ptr<Signal> done = std::move(gate._sweepDone);
    gate._sweepDone.reset();
    // State is cleared before the done signal completes, so waiters that resume see no sweep
    // running.
    gate._sweepToken.reset();
    gate._isSafe = {};
    gate._takeOverRequested = false;
    if (done)
        done->complete();
}

void DataUpdateGate::lower()
{
    State &gate = state();
    const std::shared_ptr<Signal> applyDone = std::move(gate._applyDone);
    gate._applyDone.reset();
    if (applyDone)
        applyDone->complete();
}

QCoro::Task<std::function<void()>> DataUpdateGate::enterConsumer(SweepContext context)
{
    // The sweep itself is never counted, or it would block its own apply phase; it gets a release
    // that does nothing.
    if (inBackgroundSweep(context)) {
        std::function<void()> nothing = [] {};
        co_return nothing;
    }
    State &gate = state();
    // The check loops because another apply phase may open before this coroutine resumes.
    while (gate._applyDone) {
        const std::shared_ptr<Signal> applyDone = gate._applyDone;
        co_await *applyDone;
    }
    ++gate._consumers;
    std::function<void()> release = ConsumerRelease{std::make_shared<bool>(false), &gate._consumers};
    co_return release;
}

QCoro::Task<> DataUpdateGate::waitForApply(SweepContext context)
{
    if (inBackgroundSweep(context))
        co_return;
    State &gate = state();
    while (gate._applyDone) {
        const std::shared_ptr<Signal> applyDone = gate._applyDone;
        co_await *applyDone;
    }
}

QCoro::Task<> DataUpdateGate::takeOver(SweepContext context)
{
    State &gate = state();
    // With no sweep running, the call returns at once. Otherwise it waits for the whole sweep to
    // end, not just the next apply phase.
    if (inBackgroundSweep(context) || !gate._sweepDone)
        co_return;
    gate._takeOverRequested = true;
    const std::shared_ptr<Signal> sweepDone = gate._sweepDone;
    co_await *sweepDone;
}

bool DataUpdateGate::pollIsSafe()
{
    const State &gate = state();
    // Active consumers, a missing test, a test that gives none and a test that throws all count as
    // unsafe.
    if (gate._consumers != 0 || !gate._isSafe)
        return false;
    try {
        const std::optional<bool> safe = gate._isSafe();
        return safe.value_or(false);
    } catch (...) {
        return false;
    }
}

QCoro::Task<bool> DataUpdateGate::openApplyPhase(SweepContext context)
{
    State &gate = state();
    // Outside the sweep, or with a phase already open, nothing opens. applyPhase then runs its
    // body at once and does not call lower().
    if (!inBackgroundSweep(context) || gate._applyDone)
        co_return false;
    int safeInARow = 0;
    while (true) {
        // At 300 ms per poll and three safe polls in a row, an apply phase opens no sooner than
        // about 900 ms. One unsafe poll resets the count.
        co_await clock().sleep(pollInterval);
        if (!inBackgroundSweep(context))
            co_return false;
        // A takeover skips the safety test but still waits until no consumer is active.
        if (gate._takeOverRequested && gate._consumers == 0)
            break;
        if (pollIsSafe()) {
            if (++safeInARow >= safePollsNeeded)
                break;
        } else {
            safeInARow = 0;
        }
    }
    // From here on, enterConsumer and waitForApply wait until lower() completes this signal.
    gate._applyDone = std::make_shared<Signal>();
    co_return true;
}

} // namespace kestrine
