#pragma once

#include "uikit/pending_result.h"

#include <QString>
#include <QVariant>

namespace kestrine {

class SplitPaneController;

// The process-wide list of pane hosts (the pane router), found through Services. A controller
// registers on the first build of its split pane and unregisters when disposed. A navigator, for
// SplitPaneController::tryOpen and isCurrentOn, is a QStackedWidget whose pages are the routes;
// its current widget is the page in front.
class PaneHostRegistry
{
public:
    virtual ~PaneHostRegistry() = default;
    // Moves the host to the end when it is registered already.
    virtual void registerHost(SplitPaneController *host) = 0;
    virtual void unregisterHost(SplitPaneController *host) = 0;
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
