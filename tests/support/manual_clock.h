#pragma once

#include <optional>

#include "foundation/clock.h"

#include <vector>

namespace kestrine::test {

// A clock that moves only when the test says so. Scheduled callbacks run inside advance(), in
// order of their due time, with now() set to that time while each runs.
class ManualClock final : public Clock
{
public:
    explicit ManualClock(Micros start = Micros(1'700'000'000'000'000));

    [[nodiscard]] Micros now() const override { return _now; }
    std::shared_ptr<ClockTimerHandle> schedule(std::chrono::milliseconds delay, QObject *context,
                                               std::function<void()> callback) override;

    void advance(std::chrono::milliseconds by);
    void setNow(Micros now) { _now = now; }
    [[nodiscard]] std::size_t pendingCount() const;
    // The due time of the earliest callback still to run, or none.
    [[nodiscard]] std::optional<Micros> nextDue() const;

private:
    struct Pending
    {
        Micros due;
        std::uint64_t order;
        QPointer<QObject> context;
        bool hasContext;
        std::shared_ptr<ClockTimerHandle> handle;
        std::function<void()> callback;
    };

    Micros _now;
    std::uint64_t _nextOrder = 0;
    std::vector<Pending> _pending;
};

} // namespace kestrine::test
