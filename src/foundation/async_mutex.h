#pragma once

#include <coroutine>
#include <deque>
#include <utility>

namespace kestrine {

// A lock for coroutines on one thread: one holder at a time, waiters served in the order they
// asked. It is not recursive: a holder that asks again waits for itself.
class AsyncMutex final
{
public:
    class Lock final
    {
    public:
        Lock() = default;
        explicit Lock(AsyncMutex *mutex)
            : _mutex(mutex)
        {}
        Lock(Lock &&other) noexcept
            : _mutex(std::exchange(other._mutex, nullptr))
        {}
        Lock &operator=(Lock &&other) noexcept
        {
            if (this != &other) {
                unlock();
                _mutex = std::exchange(other._mutex, nullptr);
            }
            return *this;
        }
        ~Lock() { unlock(); }

        void unlock()
        {
            if (auto *mutex = std::exchange(_mutex, nullptr))
                mutex->release();
        }

    private:
        AsyncMutex *_mutex = nullptr;
    };

    AsyncMutex() = default;
    AsyncMutex(const AsyncMutex &) = delete;
    AsyncMutex &operator=(const AsyncMutex &) = delete;

    // co_await mutex.lock() gives a Lock that releases the mutex when it goes.
    auto lock()
    {
        struct Awaiter
        {
            AsyncMutex *mutex;
            bool await_ready() const noexcept
            {
                if (mutex->_locked)
                    return false;
                mutex->_locked = true;
                return true;
            }
            void await_suspend(std::coroutine_handle<> handle)
            {
                mutex->_waiters.push_back(handle);
            }
            Lock await_resume() const noexcept { return Lock(mutex); }
        };
        return Awaiter{this};
    }

    [[nodiscard]] bool isLocked() const { return _locked; }

private:
    void release();

    bool _locked = false;
    std::deque<std::coroutine_handle<>> _waiters;
};

} // namespace kestrine
