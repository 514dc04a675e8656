/*
 * Implements a shared completion cell for pushed routes. Copies of a RouteResult share one State,
 * which completes once with an optional value and then runs, or at once answers, the callbacks
 * waiting on it. A default RouteResult has no State: complete and onDone do nothing on it, and
 * value yields none.
 */
#include "shell/route_result.h"

#include "foundation/storage_core.h"

namespace kestrine {

RouteResult RouteResult::pending()
{
    RouteResult result;
    result._state = std::make_shared<State>();
    return result;
}

std::optional<QVariant> RouteResult::result() const
{
    if (!isDone())
        return std::nullopt;
    return _state->value;
}

void RouteResult::complete(std::optional<QVariant> value) const
{
    if (!_state || _state->done)
        return;
    _state->done = true;
    _state->value = std::move(value);
    // Callbacks are moved out before they run, so a callback that adds another onDone sees done
    // and runs it at once, without touching the list being walked.
    const auto callbacks = std::move(_state->callbacks);
    _state->callbacks.clear();
    for (const auto &callback : callbacks)
        callback(_state->value);
}

void RouteResult::follow(const RouteResult &inner) const
{
    // An inner push that pushed nothing completes this result at once with no value.
    if (!inner.isPushed()) {
        complete();
        return;
    }
    const RouteResult outer = *this;
    // The callback holds a copy of outer, which keeps its state alive until inner completes.
    inner.onDone([outer](const std::optional<QVariant> &value) { outer.complete(value); });
}

void RouteResult::onDone(std::function<void(const std::optional<QVariant> &)> callback) const
{
    if (!_state)
        return;
    if (_state->done) {
        callback(_state->value);
        return;
    }
    _state->callbacks.push_back(std::move(callback));
}

namespace {

struct CompleteSignal
{
    std::shared_ptr<detail::CompletionSignal> signal;
    void operator()(const std::optional<QVariant> &) const { signal->complete(); }
};

} // namespace

QCoro::Task<std::optional<QVariant>> RouteResult::value() const
{
    return waitFor(_state);
}

QCoro::Task<std::optional<QVariant>> RouteResult::waitFor(std::shared_ptr<State> state)
{
    if (!state) {
        std::optional<QVariant> none;
        co_return none;
    }
    if (!state->done) {
        auto signal = std::make_shared<detail::CompletionSignal>();
        // Waits through an ordinary callback, so complete resumes the coroutine after setting the
        // value.
        state->callbacks.push_back(CompleteSignal{signal});
        co_await *signal;
    }
    std::optional<QVariant> value = state->value;
    co_return value;
}

} // namespace kestrine
