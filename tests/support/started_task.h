#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace kestrine::test {

// Processes events until condition holds or the guard time has passed; false on the guard.
inline bool pumpUntil(const std::function<bool()> &condition,
                      std::chrono::milliseconds guard = std::chrono::seconds(10))
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() >= guard.count())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// A task started now and watched while the test moves a manual clock: done() tells whether it
// has ended, value() gives its result or rethrows what it threw.
template <typename T> class StartedTask final
{
public:
    explicit StartedTask(QCoro::Task<T> task)
        : _state(std::make_shared<State>())
        , _running(run(std::move(task), _state))
    {}

    [[nodiscard]] bool done() const { return _state->done; }
    [[nodiscard]] bool failed() const { return _state->done && _state->error != nullptr; }

    // Processes events until the task ended; false when it did not within the guard time.
    bool finish(std::chrono::milliseconds guard = std::chrono::seconds(10))
    {
        return pumpUntil([this] { return done(); }, guard);
    }

    auto value()
    {
        EXPECT_TRUE(done()) << "task has not finished";
        if (_state->error)
            std::rethrow_exception(_state->error);
        if constexpr (!std::is_void_v<T>)
            return std::move(*_state->result);
    }

private:
    struct State
    {
        std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> result;
        std::exception_ptr error;
        bool done = false;
    };

    static QCoro::Task<> run(QCoro::Task<T> task, std::shared_ptr<State> state)
    {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(task);
                state->result = true;
            } else {
                state->result = co_await std::move(task);
            }
        } catch (...) {
            state->error = std::current_exception();
        }
        state->done = true;
    }

    std::shared_ptr<State> _state;
    QCoro::Task<> _running;
};

} // namespace kestrine::test
