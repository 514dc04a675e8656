#pragma once

#include "shell/navigator.h"
#include "shell/route_result.h"

#include <QList>
#include <QString>
#include <QVariant>

namespace kestrine {

// A split pane that can take requests aimed at the navigator its screen is on.
class PaneRouteHost
{
public:
    virtual ~PaneRouteHost() = default;

    // Opens the route as an entry of one of its tabs when it claims the route, its tab is shown
    // and the pane's screen is on top of the navigator; otherwise answers nothing pushed.
    virtual RouteResult tryOpen(const QString &route, const QVariant &arguments,
                                Navigator *navigator) = 0;
    [[nodiscard]] virtual bool isDisposed() const = 0;
    // Shown beside its screen.
    [[nodiscard]] virtual bool isActive() const = 0;
    [[nodiscard]] virtual bool isHideable() const = 0;
    // The window is wide enough to show the pane.
    [[nodiscard]] virtual bool canSplit() const = 0;
    // The pane's screen is the top route of the navigator.
    [[nodiscard]] virtual bool isCurrentOn(const Navigator *navigator) const = 0;
    [[nodiscard]] virtual QString currentTab() const = 0;
    [[nodiscard]] virtual bool hasEntry(const QString &tab) const = 0;
    virtual void pop(const QString &tab) = 0;
    virtual void toggleVisible() = 0;
};

// The split panes that exist, asked newest first before a push, a back or a pane toggle is made
// elsewhere. UI thread only.
class PaneRouter final
{
public:
    PaneRouter() = delete;

    // Moves the host to the end when it is already registered.
    static void registerHost(PaneRouteHost *host);
    static void unregisterHost(PaneRouteHost *host);
    [[nodiscard]] static QList<PaneRouteHost *> hosts();

    // The pane entry's result when a pane claimed the route, else nothing pushed.
    static RouteResult tryClaim(const QString &route, const QVariant &arguments,
                                Navigator *navigator);
    // True when a pane entry was closed.
    static bool tryPopPane(Navigator *navigator);
    // True when a pane was shown or hidden.
    static bool tryTogglePane(Navigator *navigator);
};

} // namespace kestrine
