/*
 * Keeps one process-wide clock pointer, starting at a lazily built system clock, that clock()
 * reads on every call and ScopedClockOverride swaps and restores. Waiting is built on schedule():
 * sleep() suspends until a scheduled callback resumes it, and ClockTimer asks the clock installed
 * at each arming for a one-shot callback, re-arming itself to repeat. A ClockTimerHandle is shared
 * between the scheduler and its owner, so cancelling only marks it and the pending callback checks
 * the mark before running.
 */
#include "foundation/clock.h"

#include <QTimer>

namespace kestrine {

namespace {

SystemClock &systemClock()
{
    static SystemClock instance;
    return instance;
}

// Returns a reference to the pointer itself, so the scoped override can assign through it.
Clock *&installedClock()
{
    static Clock *current = &systemClock();
    return current;
}

} // namespace

std::int64_t Clock::nowMillis() const
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(now()).count();
}

QCoro::Task<> Clock::sleep(std::chrono::milliseconds delay)
{
    struct Awaiter
    {
        Clock *clock;
        std::chrono::milliseconds delay;
        QObject *anchor;

        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle)
        {
            clock->schedule(delay, anchor, [handle] { handle.resume(); });
        }
        void await_resume() const noexcept {}
    };
    // The anchor lives in this frame, so a destroyed coroutine never resumes.
    QObject anchor;
    co_await Awaiter{this, delay, &anchor};
}

Micros SystemClock::now() const
{
    return std::chrono::duration_cast<Micros>(
        std::chrono::system_clock::now().time_since_epoch());
}

std::shared_ptr<ClockTimerHandle> SystemClock::schedule(std::chrono::milliseconds delay,
                                                        QObject *context,
                                                        std::function<void()> callback)
{
    auto handle = std::make_shared<ClockTimerHandle>();
    // Marking the handle cancelled before running the callback makes it a no-op on repeat calls
    // and makes isActive() false while the callback runs.
    QTimer::singleShot(delay, context, [handle, callback = std::move(callback)] {
        if (!handle->isCancelled()) {
            handle->cancel();
            callback();
        }
    });
    return handle;
}

Clock &clock()
{
    return *installedClock();
}

ScopedClockOverride::ScopedClockOverride(Clock &replacement)
    : _previous(installedClock())
{
    installedClock() = &replacement;
}

ScopedClockOverride::~ScopedClockOverride()
{
    installedClock() = _previous;
}

void ClockTimer::start(std::chrono::milliseconds interval, QObject *context,
                       std::function<void()> callback, bool repeating)
{
    stop();
    _interval = interval;
    _context = context;
    _callback = std::move(callback);
    _repeating = repeating;
    arm();
}

void ClockTimer::stop()
{
    if (_handle) {
        _handle->cancel();
        _handle.reset();
    }
}

void ClockTimer::arm()
{
    // A destroyed context leaves the timer unarmed and inactive.
    if (!_context)
        return;
    auto handle = clock().schedule(_interval, _context, [this] {
        // The copy keeps the running function alive if the callback calls start() and replaces
        // _callback. Re-arming before the call lets a callback that calls stop() cancel the next
        // round, and a single shot drops its handle first so the callback sees the timer inactive.
        auto callback = _callback;
        if (_repeating)
            arm();
        else
            _handle.reset();
        callback();
    });
    _handle = std::move(handle);
}

} // namespace kestrine
