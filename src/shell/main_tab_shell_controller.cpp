/*
 * Keeps one navigator key per tab, created at construction, and the selected index as an
 * observable value. setIndex clamps to the tabs of the current layout. When the tab is already
 * selected, it pops that tab's navigator to its root instead, unless a locked roster view refuses.
 */
#include "shell/main_tab_shell_controller.h"

#include "foundation/app_snackbar.h"
#include "foundation/logging_service.h"
#include "foundation/services.h"
#include "shell/shell_links.h"

#include <algorithm>

namespace kestrine {

bool refuseWhileRosterViewLocked()
{
    const RosterViewStatus *view = Services::tryFind<RosterViewStatus>();
    if (!view || !view->isOpen() || !view->isLocked())
        return false;
    // The snackbar shows for one second; returning true tells the caller to skip the navigation.
    AppSnackbar::show(QStringLiteral("Screen Locked"), QStringLiteral("Unlock to navigate back."),
                      std::nullopt, std::chrono::seconds(1));
    return true;
}

MainTabShellController::MainTabShellController()
{
    for (NavigatorKey &key : _keys)
        key = makeNavigatorKey();
}

NavigatorKey MainTabShellController::keyForIndex(int index) const
{
    if (index < 0 || index >= kTabCount)
        return nullptr;
    return _keys[static_cast<std::size_t>(index)];
}

void MainTabShellController::setIndex(int index)
{
    // Example: narrow layout, setIndex(5) gives highest 3 and clamped 3, so the Profile tab is
    // selected; -1 clamps to 0.
    const int highest = _isWide ? kTabCount - 1 : kNarrowTabCount - 1;
    const int clamped = std::clamp(index, 0, highest);
    if (clamped == _index.value()) {
        LoggingService::debug([clamped] {
            return QStringLiteral("Tab %1 already active - popping to root").arg(clamped);
        });
        popToRootForTab(clamped);
        return;
    }
    LoggingService::debug([clamped] { return QStringLiteral("Switching to tab %1").arg(clamped); });
    _index.setValue(clamped);
}

void MainTabShellController::popToRootForTab(int index)
{
    // Navigator ids are the index plus 1, so tab 0 uses id 1 and keyForId maps it back to index 0.
    const int id = index + 1;
    const NavigatorKey key = keyForId(id);
    Navigator *navigator = key ? key->state() : nullptr;
    if (!navigator) {
        LoggingService::warning(
            QStringLiteral("Cannot pop to root: Navigator %1 not found").arg(id));
        return;
    }
    if (refuseWhileRosterViewLocked()) {
        LoggingService::info(QStringLiteral("View roster screen is locked - blocking pop to root"));
        return;
    }
    int popped = 0;
    while (navigator->canPop()) {
        navigator->pop();
        ++popped;
    }
    if (popped > 0)
        LoggingService::info(
            QStringLiteral("Popped %1 route(s) to return to tab root").arg(popped));
    else
        LoggingService::debug([] { return QStringLiteral("Already at tab root"); });
}

} // namespace kestrine
