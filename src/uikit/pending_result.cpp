/*
 * Completing stores the value once and runs the waiting callbacks; later calls return false.
 * Callbacks given with a context are skipped once that context is destroyed.
 */
#include "uikit/pending_result.h"

#include <utility>

namespace kestrine {

bool PendingResult::complete(Value value)
{
    if (_complete)
        return false;
    _complete = true;
    _value = std::move(value);
    // The list is moved out first; a callback that calls then sees the result complete and runs at
    // once.
    const auto waiters = std::exchange(_waiters, {});
    for (const Waiter &waiter : waiters) {
        if (!waiter.hasContext || waiter.context)
            waiter.callback(_value);
    }
    return true;
}

void PendingResult::then(QObject *context, Callback callback)
{
    if (_complete) {
        callback(_value);
        return;
    }
    _waiters.push_back({QPointer<QObject>(context), context != nullptr, std::move(callback)});
}

} // namespace kestrine
