/*
 * Implements a test clock whose time changes only through advance() or setNow(). schedule() stores
 * each callback with its due time and a sequence number. advance() keeps taking the earliest entry
 * due by the target, removes it, and runs it unless its handle was cancelled or its context object
 * is gone. pendingCount() and nextDue() use the same skip rule without removing anything.
 */
#include "support/manual_clock.h"

#include <algorithm>

namespace kestrine::test {

ManualClock::ManualClock(Micros start)
    : _now(start)
{
}

std::shared_ptr<ClockTimerHandle> ManualClock::schedule(std::chrono::milliseconds delay,
                                                        QObject *context,
                                                        std::function<void()> callback)
{
    auto handle = std::make_shared<ClockTimerHandle>();
    // The sequence number breaks ties, so callbacks due at the same time run in the order they
    // were scheduled.
    _pending.push_back({_now + std::chrono::duration_cast<Micros>(delay), _nextOrder++,
                        QPointer<QObject>(context), context != nullptr, handle,
                        std::move(callback)});
    return handle;
}

void ManualClock::advance(std::chrono::milliseconds by)
{
    const Micros target = _now + std::chrono::duration_cast<Micros>(by);
    // Rescans after every callback, so a callback scheduled from inside one still runs in this
    // advance if it is due by the target.
    for (;;) {
        auto next = _pending.end();
        for (auto it = _pending.begin(); it != _pending.end(); ++it) {
            if (it->due > target)
                continue;
            if (next == _pending.end() || it->due < next->due
                || (it->due == next->due && it->order < next->order))
                next = it;
        }
        if (next == _pending.end())
            break;
        Pending due = std::move(*next);
        _pending.erase(next);
        if (due.handle->isCancelled() || (due.hasContext && due.context.isNull()))
            continue;
        // max keeps time from going back when setNow() moved past an entry's due time.
        _now = std::max(_now, due.due);
        due.handle->cancel();
        due.callback();
    }
    // Ends at the target even when the last callback was due earlier: advance(100ms) with one
    // callback at 30ms leaves now 100ms past the start.
    _now = target;
}

std::size_t ManualClock::pendingCount() const
{
    return std::count_if(_pending.begin(), _pending.end(), [](const Pending &p) {
        return !p.handle->isCancelled() && !(p.hasContext && p.context.isNull());
    });
}

std::optional<Micros> ManualClock::nextDue() const
{
    std::optional<Micros> earliest;
    for (const Pending &pending : _pending) {
        if (pending.handle->isCancelled() || (pending.hasContext && pending.context.isNull()))
            continue;
        if (!earliest || pending.due < *earliest)
            earliest = pending.due;
    }
    return earliest;
}

} // namespace kestrine::test
