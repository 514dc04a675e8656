/*
 * Races a task against a clock timer. Both share a TimeLimitState through a shared_ptr, and
 * whichever completes its CompletionSignal first decides the outcome. runIntoState stores a value
 * or exception only while the signal is still open, so a finish after the timeout is discarded.
 */
#pragma once

#include "foundation/clock.h"
#include "foundation/storage_core.h"

#include <QObject>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>

namespace kestrine {

namespace detail {

template <typename T> struct TimeLimitState
{
    std::optional<T> result;
    std::exception_ptr failure;
    CompletionSignal done;
};

template <typename T>
QCoro::Task<> runIntoState(std::shared_ptr<TimeLimitState<T>> state, QCoro::Task<T> task)
{
    try {
        T value = co_await std::move(task);
        if (!state->done.isComplete())
            state->result.emplace(std::move(value));
    } catch (...) {
        if (!state->done.isComplete())
            state->failure = std::current_exception();
    }
    state->done.complete();
}

template <typename T> struct CompleteOnTimeout
{
    // A weak reference, so a timer firing after the state is released does nothing.
    std::weak_ptr<TimeLimitState<T>> weak;
    void operator()() const
    {
        if (auto alive = weak.lock())
            alive->done.complete();
    }
};

} // namespace detail

// The task's result, or none when it has not finished within the limit (it runs on unobserved).
// Rethrows the task's error when it fails in time.
template <typename T>
QCoro::Task<std::optional<T>> withinTimeLimit(QCoro::Task<T> task, std::chrono::milliseconds limit,
                                              QObject *context)
{
    auto state = std::make_shared<detail::TimeLimitState<T>>();
    // When the task has already completed by the check below, no timer is scheduled at all.
    [[maybe_unused]] auto runner = detail::runIntoState<T>(state, std::move(task));
    std::shared_ptr<ClockTimerHandle> timer;
    if (!state->done.isComplete()) {
        timer = clock().schedule(limit, context, detail::CompleteOnTimeout<T>{state});
        co_await state->done;
        // Cancelled after the wait so the timer does not fire later.
        timer->cancel();
    }
    if (state->failure)
        std::rethrow_exception(state->failure);
    // On timeout both result and failure are empty, so the caller gets nullopt.
    std::optional<T> result = std::move(state->result);
    co_return result;
}

} // namespace kestrine
