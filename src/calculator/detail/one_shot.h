#pragma once

#include <coroutine>
#include <optional>
#include <vector>

namespace kestrine::detail {

// A value that arrives once; every coroutine awaiting it resumes with a copy, in order, inside
// complete(). Completing it again does nothing. UI thread only.
template <typename T> class OneShot final
{
public:
    [[nodiscard]] bool isComplete() const { return _value.has_value(); }

    void complete(T value)
    {
        if (_value)
            return;
        _value = std::move(value);
        const std::vector<std::coroutine_handle<>> waiters = std::move(_waiters);
        _waiters.clear();
        for (const std::coroutine_handle<> waiter : waiters)
            waiter.resume();
    }

    auto operator co_await()
    {
        struct Awaiter
        {
            OneShot *shot;
            bool await_ready() const noexcept { return shot->_value.has_value(); }
            void await_suspend(std::coroutine_handle<> waiter) { shot->_waiters.push_back(waiter); }
            T await_resume() const { return *shot->_value; }
        };
        return Awaiter{this};
    }

private:
    std::optional<T> _value;
    std::vector<std::coroutine_handle<>> _waiters;
};

} // namespace kestrine::detail
