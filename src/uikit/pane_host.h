#pragma once

#include "uikit/pane_entry.h"
#include "uikit/pending_result.h"

#include <QString>
#include <QVariant>

class QStackedWidget;

namespace kestrine {

// What the pane router asks of a split pane. A navigator is a QStackedWidget whose pages are the
// routes; its current widget is the page in front.
class PaneRouteHost
{
public:
    virtual ~PaneRouteHost() = default;

    // The entry's result when the host opened the route in one of its tabs, else null.
    virtual PendingResultPtr tryOpen(const QString &route, const QVariant &arguments,
                                     const QStackedWidget *navigator) = 0;
    [[nodiscard]] virtual bool isDisposed() const = 0;
    [[nodiscard]] virtual bool isActive() const = 0;
    [[nodiscard]] virtual bool isHideable() const = 0;
    [[nodiscard]] virtual bool canSplit() const = 0;
    [[nodiscard]] virtual QString tab() const = 0;
    // True when the host's screen is the current page of that navigator.
    [[nodiscard]] virtual bool isCurrentOn(const QStackedWidget *navigator) const = 0;
    [[nodiscard]] virtual PaneEntryPtr topOf(const QString &tab) const = 0;
    virtual void pop(const QString &tab) = 0;
    virtual void toggleVisible() = 0;
};

// The process-wide list of pane hosts (the pane router), found through Services. A host
// registers on its first build and unregisters when disposed.
class PaneHostRegistry
{
public:
    virtual ~PaneHostRegistry() = default;
    // Moves the host to the end when it is registered already.
    virtual void registerHost(PaneRouteHost *host) = 0;
    virtual void unregisterHost(PaneRouteHost *host) = 0;
};

// Opens a route full screen without offering it to a pane (the navigation service), found
// through Services.
class PaneFullScreenOpener
{
public:
    virtual ~PaneFullScreenOpener() = default;
    // The route's result, or null when nothing was pushed.
    virtual PendingResultPtr openFullScreen(const QString &route, const QVariant &arguments) = 0;
};

} // namespace kestrine
