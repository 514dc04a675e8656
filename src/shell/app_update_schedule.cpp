/*
 * Runs the check in a static coroutine that holds its own shared pointer to the state, so the
 * recorded time outlives a destroyed schedule. isDueOnResume compares that time with the clock.
 */
#include "shell/app_update_schedule.h"

#include "foundation/connectivity_utils.h"
#include "foundation/services.h"
#include "shell/shell_links.h"

namespace kestrine {

AppUpdateSchedule::AppUpdateSchedule()
    : _state(std::make_shared<State>())
{
}

QCoro::Task<> AppUpdateSchedule::check() const
{
    return run(_state);
}

bool AppUpdateSchedule::isDueOnResume() const
{
    return _state->lastCheck && clock().now() - *_state->lastCheck >= kRecheckAfter;
}

QCoro::Task<> AppUpdateSchedule::run(std::shared_ptr<State> state)
{
    try {
        const bool online = co_await ConnectivityUtils::isOnline();
        if (!online)
            co_return;
        state->lastCheck = clock().now();
        AppUpdateCheck *updates = Services::tryFind<AppUpdateCheck>();
        if (!updates)
            co_return;
        const bool available = co_await updates->checkForUpdates();
        // The registry is asked again after the await, so the dialog shows only if the same
        // checker is still registered.
        if (available && Services::tryFind<AppUpdateCheck>() == updates)
            updates->showUpdateDialog();
    } catch (...) {
        // The update check never reports a failure.
    }
}

} // namespace kestrine
