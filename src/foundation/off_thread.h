#pragma once

#include <QObject>
#include <QThreadPool>

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

// Blocking work (file I/O) runs on the global thread pool and the caller resumes on its own thread,
// through its event loop, when the work is done; what the work throws is rethrown to the caller.
// The work must not touch thread_local state.
namespace kestrine {

namespace detail {

// Suspends the caller, runs job on the global thread pool, and resumes the caller through its own
// thread's event loop once the job has returned.
struct OffThreadAwaiter
{
    std::function<void()> job;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> caller)
    {
        auto *receiver = new QObject(); // lives in the caller's thread
        QThreadPool::globalInstance()->start([job = std::move(job), receiver, caller] {
            job();
            QMetaObject::invokeMethod(
                receiver,
                [receiver, caller] {
                    delete receiver;
                    caller.resume();
                },
                Qt::QueuedConnection);
        });
    }
    void await_resume() const noexcept {}
};

template <typename Result>
struct OffThreadOutcome
{
    std::conditional_t<std::is_void_v<Result>, bool, std::optional<Result>> value{};
    std::exception_ptr error;
};

template <typename Result>
QCoro::Task<Result> awaitOffThread(std::function<void()> job,
                                   std::shared_ptr<OffThreadOutcome<Result>> outcome)
{
    OffThreadAwaiter awaiter{std::move(job)};
    co_await awaiter;
    if (outcome->error)
        std::rethrow_exception(outcome->error);
    if constexpr (!std::is_void_v<Result>)
        co_return std::move(*outcome->value);
}

} // namespace detail

// Runs function(args...) on the pool with copies of the arguments. Pass a named function, not a
// lambda: GCC 12 copies the captures of a lambda made in a coroutine body bitwise and destroys
// them twice, so no capturing lambda may be made inside a coroutine.
template <typename Function, typename... Args>
auto runOffThread(Function function, Args... args)
    -> QCoro::Task<std::invoke_result_t<Function &, Args &...>>
{
    using Result = std::invoke_result_t<Function &, Args &...>;
    auto outcome = std::make_shared<detail::OffThreadOutcome<Result>>();
    std::function<void()> job = [outcome, function, args...]() mutable {
        try {
            if constexpr (std::is_void_v<Result>)
                std::invoke(function, args...);
            else
                outcome->value.emplace(std::invoke(function, args...));
        } catch (...) {
            outcome->error = std::current_exception();
        }
    };
    return detail::awaitOffThread<Result>(std::move(job), std::move(outcome));
}

} // namespace kestrine
