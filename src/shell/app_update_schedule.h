#pragma once

#include "foundation/clock.h"

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace kestrine {

// When the application's own update check runs: once after the first tab's root is first shown,
// and on a return to the foreground at least 24 hours after the last check made while online.
// Never reports a failure.
class AppUpdateSchedule final
{
public:
    static constexpr std::chrono::seconds kFirstCheckDelay{2};
    static constexpr std::chrono::hours kRecheckAfter{24};

    AppUpdateSchedule();

    // Offline: nothing, and the time of the last check stays. Otherwise records the time and
    // shows the update dialog when an update is available.
    [[nodiscard]] QCoro::Task<> check() const;
    [[nodiscard]] bool isDueOnResume() const;
    [[nodiscard]] std::optional<Micros> lastCheck() const { return _state->lastCheck; }

private:
    struct State
    {
        std::optional<Micros> lastCheck;
    };
    static QCoro::Task<> run(std::shared_ptr<State> state);

    std::shared_ptr<State> _state;
};

} // namespace kestrine
