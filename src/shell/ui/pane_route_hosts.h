#pragma once

#include "shell/pane_router.h"
#include "uikit/pane_host.h"
#include "uikit/split_pane_controller.h"

#include <QPointer>

#include <memory>
#include <unordered_map>

namespace kestrine {

// One split pane controller as the pane router sees it. The navigator it is asked about is the
// shell's navigator view, a QStackedWidget.
class SplitPaneRouteHost final : public PaneRouteHost
{
public:
    explicit SplitPaneRouteHost(SplitPaneController *controller);

    RouteResult tryOpen(const QString &route, const QVariant &arguments,
                        Navigator *navigator) override;
    [[nodiscard]] bool isDisposed() const override;
    [[nodiscard]] bool isActive() const override;
    [[nodiscard]] bool isHideable() const override;
    [[nodiscard]] bool canSplit() const override;
    [[nodiscard]] bool isCurrentOn(const Navigator *navigator) const override;
    [[nodiscard]] QString currentTab() const override;
    [[nodiscard]] bool hasEntry(const QString &tab) const override;
    void pop(const QString &tab) override;
    void toggleVisible() override;

    [[nodiscard]] bool wraps(const SplitPaneController *controller) const
    {
        return _controller == controller;
    }

private:
    QPointer<SplitPaneController> _controller;
};

// The split pane controllers' registry: each one registered is offered to the pane router.
class PaneRouteHosts final : public PaneHostRegistry
{
public:
    ~PaneRouteHosts() override;

    void registerHost(SplitPaneController *host) override;
    void unregisterHost(SplitPaneController *host) override;

private:
    std::unordered_map<SplitPaneController *, std::unique_ptr<SplitPaneRouteHost>> _hosts;
};

// A pending pane result as a route result, and back.
[[nodiscard]] RouteResult toRouteResult(const PendingResultPtr &pending);
[[nodiscard]] PendingResultPtr toPendingResult(const RouteResult &result);

// Opens full screen through the navigation service, never offering the route to a pane.
class NavigationFullScreenOpener final : public PaneFullScreenOpener
{
public:
    PendingResultPtr openFullScreen(const QString &route, const QVariant &arguments) override;
};

} // namespace kestrine
