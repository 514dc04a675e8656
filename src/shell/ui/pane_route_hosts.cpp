/*
 * Adapts split-pane controllers to the pane router and converts between the pending results used
 * by panes and the results used by routes. Each SplitPaneRouteHost forwards queries and actions to
 * its controller, and answers false or empty, or does nothing, when the controller pointer is
 * null. PaneRouteHosts keeps one adapter per controller address, registers and unregisters it with
 * PaneRouter, and unregisters all remaining adapters on destruction. NavigationFullScreenOpener
 * opens a route through the navigation service with panes disallowed.
 */
#include "shell/ui/pane_route_hosts.h"

#include "shell/navigation_service.h"
#include "uikit/split_pane_controller.h"

#include <QStackedWidget>

namespace kestrine {

namespace {

// Pane controllers work on stacks; a navigator that is not a QStackedWidget gives null, and the
// host then declines.
const QStackedWidget *stackOf(const Navigator *navigator)
{
    return dynamic_cast<const QStackedWidget *>(navigator);
}

} // namespace

// A null pending result gives a default RouteResult; otherwise the result is pending and completes
// with the pane's value.
RouteResult toRouteResult(const PendingResultPtr &pending)
{
    if (!pending)
        return {};
    RouteResult result = RouteResult::pending();
    pending->then(nullptr, [result](const PendingResult::Value &value) { result.complete(value); });
    return result;
}

PendingResultPtr toPendingResult(const RouteResult &result)
{
    // Only a pushed route gives a pending result; any other result gives null.
    if (!result.isPushed())
        return nullptr;
    auto pending = std::make_shared<PendingResult>();
    result.onDone([pending](const std::optional<QVariant> &value) { pending->complete(value); });
    return pending;
}

SplitPaneRouteHost::SplitPaneRouteHost(SplitPaneController *controller)
    : _controller(controller)
{
}

RouteResult SplitPaneRouteHost::tryOpen(const QString &route, const QVariant &arguments,
                                        Navigator *navigator)
{
    const QStackedWidget *stack = stackOf(navigator);
    // Without a controller or a stack, the host declines with a default RouteResult.
    if (!_controller || !stack)
        return {};
    return toRouteResult(_controller->tryOpen(route, arguments, stack));
}

bool SplitPaneRouteHost::isDisposed() const
{
    return !_controller || _controller->isDisposed();
}

bool SplitPaneRouteHost::isActive() const
{
    return _controller && _controller->isActive();
}

bool SplitPaneRouteHost::isHideable() const
{
    return _controller && _controller->isHideable();
}

bool SplitPaneRouteHost::canSplit() const
{
    return _controller && _controller->canSplit();
}

bool SplitPaneRouteHost::isCurrentOn(const Navigator *navigator) const
{
    const QStackedWidget *stack = stackOf(navigator);
    return _controller && stack && _controller->isCurrentOn(stack);
}

QString SplitPaneRouteHost::currentTab() const
{
    return _controller ? _controller->tab() : QString();
}

bool SplitPaneRouteHost::hasEntry(const QString &tab) const
{
    return _controller && _controller->topOf(tab) != nullptr;
}

void SplitPaneRouteHost::pop(const QString &tab)
{
    if (_controller)
        _controller->pop(tab);
}

void SplitPaneRouteHost::toggleVisible()
{
    if (_controller)
        _controller->toggleVisible();
}

PaneRouteHosts::~PaneRouteHosts()
{
    for (const auto &[controller, host] : _hosts)
        PaneRouter::unregisterHost(host.get());
}

void PaneRouteHosts::registerHost(SplitPaneController *host)
{
    // operator[] inserts an empty adapter for a new address, which is filled in below.
    auto &adapter = _hosts[host];
    // A controller that died unregistered may have left its address behind.
    if (adapter && !adapter->wraps(host)) {
        // The stale adapter is unregistered before reset destroys it, so the router is not left
        // holding a deleted adapter.
        PaneRouter::unregisterHost(adapter.get());
        adapter.reset();
    }
    if (!adapter)
        adapter = std::make_unique<SplitPaneRouteHost>(host);
    // Registration happens on every call, also for an adapter kept from an earlier call.
    PaneRouter::registerHost(adapter.get());
}

void PaneRouteHosts::unregisterHost(SplitPaneController *host)
{
    const auto found = _hosts.find(host);
    if (found == _hosts.end())
        return;
    PaneRouter::unregisterHost(found->second.get());
    // The adapter is unregistered before erase destroys it.
    _hosts.erase(found);
}

PendingResultPtr NavigationFullScreenOpener::openFullScreen(const QString &route,
                                                            const QVariant &arguments)
{
    NavigationOptions options;
    options.arguments = arguments;
    // allowPane set to false keeps the route from opening in a side pane.
    options.allowPane = false;
    return toPendingResult(NavigationService::toNamed(route, std::move(options)));
}

} // namespace kestrine
