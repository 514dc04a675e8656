/*
 * Tests PaneRouter's static list of route hosts. Each FakePane adds itself on construction and
 * removes itself on destruction, so the scope of each test bounds what is registered. Hosts are
 * asked newest first, and only a host that is active, claims the route and is current on the given
 * navigator can open it. Registering a host again moves it to the end of the list. Popping goes to
 * a pane only when it has an entry, and toggling needs a pane that can split and can hide, even if
 * it is inactive.
 */
#include "shell/pane_router.h"

#include <gtest/gtest.h>

namespace kestrine {
namespace {

using namespace Qt::StringLiterals;

// Fixed answers; pushNamed returns an empty result, so only the panes can make a claim count as
// pushed.
class FakeNavigator final : public Navigator
{
public:
    int navigatorId() const override { return 1; }
    RouteResult pushNamed(const QString &, const QVariant &) override { return {}; }
    bool canPop() const override { return false; }
    void pop(std::optional<QVariant>) override {}
    QStringList routeNames() const override { return {u"/build-root"_s}; }
    bool knowsRoute(const QString &) const override { return true; }
    QString enclosingRouteName() const override { return u"/"_s; }
};

class FakePane final : public PaneRouteHost
{
public:
    explicit FakePane(const Navigator *on)
        : current(on)
    {
        PaneRouter::registerHost(this);
    }
    ~FakePane() override { PaneRouter::unregisterHost(this); }

    // Claims only when active, the route matches and the pane is current on that navigator; it
    // then returns a pending result, which counts as pushed.
    RouteResult tryOpen(const QString &route, const QVariant &, Navigator *navigator) override
    {
        if (!active || route != claimed || !isCurrentOn(navigator))
            return {};
        ++opened;
        return RouteResult::pending();
    }
    bool isDisposed() const override { return false; }
    bool isActive() const override { return active; }
    bool isHideable() const override { return hideable; }
    bool canSplit() const override { return split; }
    bool isCurrentOn(const Navigator *navigator) const override { return navigator == current; }
    QString currentTab() const override { return u"page"_s; }
    bool hasEntry(const QString &) const override { return entries > 0; }
    void pop(const QString &) override { --entries; }
    void toggleVisible() override { ++toggles; }

    const Navigator *current;
    QString claimed = u"/reference-unit"_s;
    bool active = true;
    bool hideable = true;
    bool split = true;
    int entries = 0;
    int opened = 0;
    int toggles = 0;
};

TEST(PaneRouter, WithoutPanesNothingIsClaimed)
{
    FakeNavigator navigator;
    EXPECT_FALSE(PaneRouter::tryClaim(u"/reference-unit"_s, {}, &navigator).isPushed());
    EXPECT_FALSE(PaneRouter::tryPopPane(&navigator));
    EXPECT_FALSE(PaneRouter::tryTogglePane(nullptr));
}

TEST(PaneRouter, TheNewestPaneOnTheNavigatorIsAskedFirst)
{
    FakeNavigator navigator;
    FakeNavigator other;
    FakePane lower(&navigator);
    FakePane upper(&navigator);
    FakePane elsewhere(&other);
    // Both lower and upper match; upper registered later, so it is asked first and claims, and
    // elsewhere sits on another navigator.
    EXPECT_TRUE(PaneRouter::tryClaim(u"/reference-unit"_s, {}, &navigator).isPushed());
    EXPECT_EQ(upper.opened, 1);
    EXPECT_EQ(lower.opened, 0);
    // No pane claims /edit-selection, so the result is not pushed.
    EXPECT_FALSE(PaneRouter::tryClaim(u"/edit-selection"_s, {}, &navigator).isPushed());

    // Registering again moves a host to the end, once.
    PaneRouter::registerHost(&lower);
    // Registering lower again moves it to the end without duplicating it, so it becomes the newest
    // and claims next.
    EXPECT_EQ(PaneRouter::hosts(), (QList<PaneRouteHost *>{&upper, &elsewhere, &lower}));
    EXPECT_TRUE(PaneRouter::tryClaim(u"/reference-unit"_s, {}, &navigator).isPushed());
    EXPECT_EQ(lower.opened, 1);
}

TEST(PaneRouter, PopsOnlyAnEntryAndTogglesOnlyASplittableHideablePane)
{
    FakeNavigator navigator;
    FakePane pane(&navigator);
    EXPECT_FALSE(PaneRouter::tryPopPane(&navigator)) << "no entry: the shell pops its navigator";
    pane.entries = 1;
    // With one entry, the pop goes to the pane, and entries drops to zero.
    EXPECT_TRUE(PaneRouter::tryPopPane(&navigator));
    EXPECT_EQ(pane.entries, 0);

    pane.split = false;
    EXPECT_FALSE(PaneRouter::tryTogglePane(&navigator));
    pane.split = true;
    pane.hideable = false;
    // Toggling is refused when the pane cannot split or cannot hide, but allowed when it is
    // inactive.
    EXPECT_FALSE(PaneRouter::tryTogglePane(&navigator));
    pane.hideable = true;
    pane.active = false;
    EXPECT_TRUE(PaneRouter::tryTogglePane(&navigator)) << "a hidden pane can be shown again";
    EXPECT_EQ(pane.toggles, 1);
}

} // namespace
} // namespace kestrine
