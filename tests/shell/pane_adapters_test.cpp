/*
 * Tests the adapters that connect split panes to shell navigation: a registry of pane route hosts,
 * a full-screen opener and conversions between RouteResult and PendingResult. The fixture attaches
 * a split pane to the root page of tab 0 that claims /about. A push of /about therefore opens in
 * the pane until the pane is disposed. Popping an entry out opens the route full screen, and the
 * route's value then completes the entry.
 */
#include "shell_fixture.h"

#include "foundation/preference_store.h"
#include "shell/pane_router.h"
#include "shell/route_names.h"
#include "shell/ui/pane_route_hosts.h"
#include "uikit/split_pane_controller.h"

namespace kestrine::test {
namespace {

using namespace Qt::StringLiterals;

const QString kTab = u"ref"_s;

// Builds no widget and only carries the route, which is enough for the pane to claim /about and
// pop it out.
PaneEntryPtr aboutEntry(const QVariant &)
{
    return std::make_shared<PaneEntry>([](QWidget *) { return nullptr; },
                                       PaneEntry::Options{.route = routes::about});
}

// A tab shell whose first tab's root page carries a split pane that claims the about route.
class PaneAdaptersTest : public ShellFixture
{
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        Services::add(PreferenceStore::memory());
        Services::add<PaneHostRegistry>(std::make_shared<PaneRouteHosts>());
        Services::add<PaneFullScreenOpener>(std::make_shared<NavigationFullScreenOpener>());
        build();
        SplitPaneOptions options;
        options.claims.insert(routes::about, PaneClaim{kTab, aboutEntry});
        pane = std::make_unique<SplitPaneController>(kTab, u"edit_roster"_s, options);
        // Attaches to the current widget of tab 0, whose only route is /build-root, under the kTab
        // tab.
        pane->attach(tab(0).currentWidget(), true, {kTab}, true);
    }

    void TearDown() override
    {
        // Destroys the pane before the shell it is attached to is torn down.
        pane.reset();
        ShellFixture::TearDown();
    }

    std::unique_ptr<SplitPaneController> pane;
};

TEST_F(PaneAdaptersTest, AClaimedRouteOpensInThePaneAndAnswersItsEntrysValue)
{
    ASSERT_EQ(PaneRouter::hosts().size(), 1);
    const RouteResult result = NavigationService::toNamed(routes::about);
    ASSERT_TRUE(result.isPushed());
    // The pane took the route, so the tab's stack is unchanged and the pane's stack holds one
    // entry.
    EXPECT_EQ(tab(0).routeNames(), QStringList{u"/build-root"_s});
    ASSERT_EQ(pane->stackOf(kTab).size(), 1);

    // Completing the pane entry completes the route result with the same value.
    pane->topOf(kTab)->complete(QVariant(u"chosen"_s));
    EXPECT_TRUE(result.isDone());
    EXPECT_EQ(runTask(result.valueAs<QString>()), u"chosen"_s);

    // A disposed pane leaves the router, and the route goes full screen.
    pane->dispose();
    EXPECT_TRUE(PaneRouter::hosts().isEmpty());
    EXPECT_TRUE(NavigationService::toNamed(routes::about).isPushed());
    EXPECT_EQ(tab(0).routeNames(), (QStringList{u"/build-root"_s, u"/about"_s}));
}

TEST_F(PaneAdaptersTest, PoppingOutOpensFullScreenAndTheRoutesValueCompletesTheEntry)
{
    const PendingResultPtr entryResult = pane->open(kTab, aboutEntry({}), false);
    pane->popOut(kTab);
    // Not offered back to the pane that claims it.
    EXPECT_EQ(tab(0).routeNames(), (QStringList{u"/build-root"_s, u"/about"_s}));
    EXPECT_FALSE(entryResult->isComplete());

    NavigationService::back(std::nullopt, QVariant(u"picked"_s));
    settle();
    ASSERT_TRUE(entryResult->isComplete());
    EXPECT_EQ(entryResult->valueAs<QString>(), u"picked"_s);
}

TEST(PaneResultConversion, NothingPushedStaysNothingAndValuesCarryOver)
{
    // No pending result maps to a result that was never pushed, and an empty RouteResult maps back
    // to null.
    EXPECT_FALSE(toRouteResult(nullptr).isPushed());
    EXPECT_EQ(toPendingResult(RouteResult()), nullptr);

    auto pending = std::make_shared<PendingResult>();
    const RouteResult route = toRouteResult(pending);
    // The round trip keeps the link to the original pending result, so completing it is seen
    // through the converted one.
    const PendingResultPtr back = toPendingResult(route);
    EXPECT_FALSE(back->isComplete());
    pending->complete(QVariant(7));
    EXPECT_EQ(back->valueAs<int>(), 7);
}

} // namespace
} // namespace kestrine::test
