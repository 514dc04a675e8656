#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

namespace kestrine::test {

// Runs a task to its end on the current event loop, failing the test when it has not finished
// within the guard time. Rethrows what the task threw.
template <typename T>
T runTask(QCoro::Task<T> task, std::chrono::milliseconds guard = std::chrono::seconds(10))
{
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> result;
    std::exception_ptr error;
    bool done = false;
    auto wrapper = [&]() -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(task);
                result = true;
            } else {
                result = co_await std::move(task);
            }
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
    };
    auto running = wrapper();
    QElapsedTimer timer;
    timer.start();
    while (!done && timer.elapsed() < guard.count())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (!done) {
        ADD_FAILURE() << "task did not finish within " << guard.count() << " ms";
        throw std::runtime_error("task timed out");
    }
    if (error)
        std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*result);
}

// Lets queued events and started coroutines make progress without moving any clock.
inline void processEvents(int rounds = 5)
{
    for (int i = 0; i < rounds; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

} // namespace kestrine::test
