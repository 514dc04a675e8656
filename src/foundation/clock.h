#pragma once

#include <QObject>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace kestrine {

// Microseconds since the Unix epoch, the resolution every stored time uses.
using Micros = std::chrono::microseconds;

class ClockTimerHandle;

// The one source of the current time and of waiting. Production code reads the time and waits
// only through clock(); tests install a ManualClock and move time by hand.
class Clock
{
public:
    virtual ~Clock() = default;

    // Wall-clock time since the epoch.
    [[nodiscard]] virtual Micros now() const = 0;

    // Runs callback once after delay on the thread that owns context, unless context is gone or
    // the returned handle was cancelled first.
    virtual std::shared_ptr<ClockTimerHandle> schedule(std::chrono::milliseconds delay,
                                                       QObject *context,
                                                       std::function<void()> callback) = 0;

    // Resumes after delay. The awaiting coroutine must keep context alive or check it afterwards.
    QCoro::Task<> sleep(std::chrono::milliseconds delay);

    [[nodiscard]] std::int64_t nowMillis() const;
};

// Cancels a scheduled callback; cancelling twice or after it ran does nothing.
class ClockTimerHandle
{
public:
    void cancel() { _cancelled = true; }
    [[nodiscard]] bool isCancelled() const { return _cancelled; }

private:
    bool _cancelled = false;
};

// The clock of the real world, backed by QTimer.
class SystemClock final : public Clock
{
public:
    [[nodiscard]] Micros now() const override;
    std::shared_ptr<ClockTimerHandle> schedule(std::chrono::milliseconds delay, QObject *context,
                                               std::function<void()> callback) override;
};

// The installed clock (the system clock unless a test installed another).
Clock &clock();

// Installs a clock for the lifetime of this object, then restores the previous one.
class ScopedClockOverride final
{
public:
    explicit ScopedClockOverride(Clock &replacement);
    ~ScopedClockOverride();
    ScopedClockOverride(const ScopedClockOverride &) = delete;
    ScopedClockOverride &operator=(const ScopedClockOverride &) = delete;

private:
    Clock *_previous;
};

// A single-shot or repeating timer on the installed clock, for services that poll or debounce.
class ClockTimer final
{
public:
    ClockTimer() = default;
    ~ClockTimer() { stop(); }
    ClockTimer(const ClockTimer &) = delete;
    ClockTimer &operator=(const ClockTimer &) = delete;

    void start(std::chrono::milliseconds interval, QObject *context, std::function<void()> callback,
               bool repeating = false);
    void stop();
    [[nodiscard]] bool isActive() const { return _handle && !_handle->isCancelled(); }

private:
    void arm();

    std::chrono::milliseconds _interval{0};
    QPointer<QObject> _context;
    std::function<void()> _callback;
    bool _repeating = false;
    std::shared_ptr<ClockTimerHandle> _handle;
};

} // namespace kestrine
