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
QCoro::Task<Result> runOffThreadImpl(std::function<Result()> work)
{
    struct Outcome
    {
        std::conditional_t<std::is_void_v<Result>, bool, std::optional<Result>> value{};
        std::exception_ptr error;
    };
    auto outcome = std::make_shared<Outcome>();
    // A named awaiter: GCC 12 destroys aggregate temporaries of a co_await expression twice.
    OffThreadAwaiter awaiter{[outcome, work = std::move(work)]() mutable {
        try {
            if constexpr (std::is_void_v<Result>)
                work();
            else
                outcome->value.emplace(work());
        } catch (...) {
            outcome->error = std::current_exception();
        }
    }};
    co_await awaiter;
    if (outcome->error)
        std::rethrow_exception(outcome->error);
    if constexpr (!std::is_void_v<Result>)
        co_return std::move(*outcome->value);
}

} // namespace detail

// Runs function(args...) on the pool with copies of the arguments. Pass a named function, not a
// lambda: GCC 12 destroys a capturing lambda written inside a co_await expression twice.
template <typename Function, typename... Args>
auto runOffThread(Function function, Args... args)
    -> QCoro::Task<std::invoke_result_t<Function &, Args &...>>
{
    using Result = std::invoke_result_t<Function &, Args &...>;
    std::function<Result()> job = [function, args...]() mutable {
        return std::invoke(function, args...);
    };
    return detail::runOffThreadImpl<Result>(std::move(job));
}

} // namespace kestrine
