/*
 * Keeps a process-wide list of split-pane hosts in registration order. Pushes, backs and pane
 * toggles are offered to the hosts newest first, and each walk stops at the first host that takes
 * the request. Every walk runs over a reversed copy, so a host that registers or unregisters
 * during a walk does not disturb it.
 */
#include "shell/pane_router.h"

#include "foundation/logging_service.h"

#include <algorithm>

namespace kestrine {

namespace {

QList<PaneRouteHost *> &registered()
{
    static QList<PaneRouteHost *> list;
    return list;
}

// Newest first, on a copy so that hosts may come and go during a walk.
QList<PaneRouteHost *> newestFirst()
{
    QList<PaneRouteHost *> list = registered();
    std::reverse(list.begin(), list.end());
    return list;
}

} // namespace

void PaneRouter::registerHost(PaneRouteHost *host)
{
    // Removing before appending keeps each host in the list once and moves a re-registered host to
    // the newest place.
    registered().removeAll(host);
    registered().append(host);
}

void PaneRouter::unregisterHost(PaneRouteHost *host)
{
    registered().removeAll(host);
}

QList<PaneRouteHost *> PaneRouter::hosts()
{
    return registered();
}

RouteResult PaneRouter::tryClaim(const QString &route, const QVariant &arguments,
                                 Navigator *navigator)
{
    // With no navigator, no pane can be on it, so nothing is pushed.
    if (!navigator)
        return {};
    for (PaneRouteHost *host : newestFirst()) {
        RouteResult result = host->tryOpen(route, arguments, navigator);
        if (result.isPushed()) {
            LoggingService::info(QStringLiteral("Opening in pane: ") + route);
            return result;
        }
    }
    return {};
}

bool PaneRouter::tryPopPane(Navigator *navigator)
{
    if (!navigator)
        return false;
    for (PaneRouteHost *host : newestFirst()) {
        // Disposed, hidden or off-top panes are skipped; the first remaining pane whose shown tab
        // has an entry loses that entry.
        if (host->isDisposed() || !host->isActive() || !host->isCurrentOn(navigator))
            continue;
        const QString tab = host->currentTab();
        if (host->hasEntry(tab)) {
            host->pop(tab);
            return true;
        }
    }
    return false;
}

bool PaneRouter::tryTogglePane(Navigator *navigator)
{
    if (!navigator)
        return false;
    for (PaneRouteHost *host : newestFirst()) {
        // Only a hideable pane in a window wide enough to split, whose screen is on top, is shown
        // or hidden.
        if (!host->isDisposed() && host->isHideable() && host->canSplit()
            && host->isCurrentOn(navigator)) {
            host->toggleVisible();
            return true;
        }
    }
    return false;
}

} // namespace kestrine
