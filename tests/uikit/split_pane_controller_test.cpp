/*
 * Exercises SplitPaneController without widgets: how it reads and clamps the saved ratio, tab and
 * visibility from an in-memory PreferenceStore, how per-tab stacks of PaneEntry results are
 * opened, popped, replaced and trimmed, and how route claims and pop-outs reach other services.
 * Each fixture registers its store before any controller is built, and the fakes record what the
 * controller hands them.
 */
#include "uikit/split_pane_controller.h"

#include "foundation/preference_store.h"
#include "foundation/services.h"
#include "support/task_runner.h"

#include <QCoreApplication>
#include <QLabel>
#include <QStackedWidget>

#include <gtest/gtest.h>

namespace kestrine {

namespace {

class SplitPaneControllerTest : public ::testing::Test
{
protected:
    // The constructor body runs after both members are initialised, so the store already exists
    // when it is registered.
    SplitPaneControllerTest() { Services::add(store); }

    void saveRaw(const QString &id, Json value)
    {
        // The task runs before this returns, so a controller constructed next sees the raw value.
        test::runTask(store->setEntry(Prefs::pane, id, std::move(value)));
    }

    ScopedServices services;
    std::shared_ptr<PreferenceStore> store = PreferenceStore::memory();
};

PaneEntryPtr entry(std::optional<QString> route = std::nullopt)
{
    // The builder returns null because these tests only look at stacks and results, and the route
    // decides whether popOut can hand the entry on.
    return std::make_shared<PaneEntry>([](QWidget *) { return nullptr; },
                                       PaneEntry::Options{.route = route});
}

// Lets the controller see itself as shown with the given tabs.
void activate(SplitPaneController &controller, QSet<QString> tabs, QObject *host = nullptr)
{
    // The claims test passes a screen widget as host, and tryOpen then wants that widget as the
    // navigator's current page.
    controller.attach(host, true, std::move(tabs), true);
}

struct FakeRegistry final : PaneHostRegistry
{
    QList<SplitPaneController *> hosts;
    void registerHost(SplitPaneController *host) override
    {
        // Removing before appending keeps each host listed once, so attaching twice still gives a
        // single registration.
        hosts.removeAll(host);
        hosts.append(host);
    }
    void unregisterHost(SplitPaneController *host) override { hosts.removeAll(host); }
};

struct FakeOpener final : PaneFullScreenOpener
{
    PendingResultPtr next;
    QStringList opened;
    PendingResultPtr openFullScreen(const QString &route, const QVariant &) override
    {
        // Records the route and returns whatever next holds, which may be null.
        opened << route;
        return next;
    }
};

} // namespace

TEST_F(SplitPaneControllerTest, SavedStateIsTakenOnlyWithinItsBounds)
{
    struct Case
    {
        const char *name;
        Json ratio;
        double expected;
    };
    // The bounds 0.1 and 0.9, and values past them, fall back to the default 0.4, while 0.15 and
    // 0.85 are kept; numeric text is ignored, and an integer zero also gives the default.
    const Case cases[] = {
        {"0.1 is a bound", Json(0.1), 0.4},   {"0.9 is a bound", Json(0.9), 0.4},
        {"0.95 too wide", Json(0.95), 0.4},   {"0.15 taken", Json(0.15), 0.15},
        {"0.85 taken", Json(0.85), 0.85},     {"text ignored", Json("0.3"), 0.4},
        {"an integer is a number", Json(0), 0.4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        saveRaw(QStringLiteral("mathhammer.ratio"), c.ratio);
        SplitPaneController controller(QStringLiteral("results"), QStringLiteral("mathhammer"),
                                       {.defaultRatio = 0.4});
        EXPECT_DOUBLE_EQ(controller.ratio(), c.expected);
    }

    // For a hideable pane, a saved tab that names no known tab is kept as it stands, and a saved
    // false hides the pane.
    saveRaw(QStringLiteral("mathhammer.tab"), Json("gone"));
    saveRaw(QStringLiteral("mathhammer.visible"), Json(false));
    SplitPaneController hideable(QStringLiteral("results"), QStringLiteral("mathhammer"));
    EXPECT_EQ(hideable.tab(), QStringLiteral("gone")) << "any saved tab text is kept";
    EXPECT_FALSE(hideable.visible());

    // With hideable false, a saved hidden state is ignored and a non-text saved tab falls back to
    // results, the first argument; setVisible(false) followed by toggleVisible still leaves the
    // pane shown.
    saveRaw(QStringLiteral("qv_calculator.visible"), Json(false));
    saveRaw(QStringLiteral("qv_calculator.tab"), Json(3));
    SplitPaneController fixed(QStringLiteral("results"), QStringLiteral("qv_calculator"),
                              {.defaultRatio = 0.4, .hideable = false});
    EXPECT_TRUE(fixed.visible());
    EXPECT_EQ(fixed.tab(), QStringLiteral("results"));
    fixed.setVisible(false);
    fixed.toggleVisible();
    EXPECT_TRUE(fixed.visible());
}

TEST_F(SplitPaneControllerTest, UserChoicesAreClampedAndSaved)
{
    SplitPaneController controller(QStringLiteral("unit"), QStringLiteral("edit_roster"));
    int changes = 0;
    QObject::connect(&controller, &SplitPaneController::changed, [&] { ++changes; });
    // 0.05 clamps up to 0.15, and 0.1 clamps to the same 0.15, so changed fires only once.
    controller.setRatio(0.05);
    EXPECT_DOUBLE_EQ(controller.ratio(), 0.15);
    controller.setRatio(0.1);
    EXPECT_EQ(changes, 1) << "the same clamped ratio again is no change";
    controller.setTab(QStringLiteral("add"));
    controller.setVisible(false);
    // Turns the event loop so saves that finish on a later turn reach the store before it is read.
    QCoreApplication::processEvents();

    EXPECT_EQ(store->entryOf(Prefs::pane, QStringLiteral("edit_roster.ratio")), Json(0.15));
    EXPECT_EQ(store->entryOf(Prefs::pane, QStringLiteral("edit_roster.tab")), Json("add"));
    EXPECT_EQ(store->entryOf(Prefs::pane, QStringLiteral("edit_roster.visible")), Json(false));
    SplitPaneController again(QStringLiteral("unit"), QStringLiteral("edit_roster"));
    EXPECT_DOUBLE_EQ(again.ratio(), 0.15);
    EXPECT_EQ(again.tab(), QStringLiteral("add"));
    EXPECT_FALSE(again.visible());
}

TEST(SplitPaneSnap, NearestOfThirdHalfAndTwoThirds)
{
    struct Case
    {
        double ratio;
        double expected;
    };
    // 0.42 is 0.08 from a half and about 0.087 from a third, so it goes to 0.5; 0.15 and 0.9 lie
    // beyond the end snaps and take the nearer one.
    const Case cases[] = {
        {0.42, 0.5}, {0.3, 1.0 / 3.0}, {0.9, 2.0 / 3.0}, {0.15, 1.0 / 3.0},
        // Midway between two snaps gives the smaller one.
        {(1.0 / 3.0 + 0.5) / 2, 1.0 / 3.0}, {(0.5 + 2.0 / 3.0) / 2, 0.5},
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(SplitPaneController::snap(c.ratio), c.expected) << c.ratio;
}

TEST_F(SplitPaneControllerTest, OpeningOntoAnotherTabReturnsWhenItsStackEmpties)
{
    SplitPaneController controller(QStringLiteral("unit"), QStringLiteral("edit_roster"));
    // Opening on datasheet while the tab is unit switches to datasheet and remembers unit as the
    // tab to return to once that stack empties.
    auto first = controller.open(QStringLiteral("datasheet"), entry(), false);
    EXPECT_EQ(controller.tab(), QStringLiteral("datasheet"));
    controller.open(QStringLiteral("datasheet"), entry(), false);
    controller.pop(QStringLiteral("datasheet"));
    EXPECT_EQ(controller.tab(), QStringLiteral("datasheet")) << "one entry is left";
    controller.pop(QStringLiteral("datasheet"));
    EXPECT_EQ(controller.tab(), QStringLiteral("unit"));
    EXPECT_TRUE(first->isComplete());
    EXPECT_FALSE(first->value().has_value());

    controller.open(QStringLiteral("datasheet"), entry(), false);
    controller.open(QStringLiteral("datasheet"), entry(), false);
    controller.closeAll(QStringLiteral("datasheet"));
    EXPECT_EQ(controller.tab(), QStringLiteral("unit"));

    controller.open(QStringLiteral("datasheet"), entry(), false);
    // Picking a tab by hand, even datasheet again, forgets the return, so emptying the stack
    // leaves datasheet shown.
    controller.setTab(QStringLiteral("add"));
    controller.setTab(QStringLiteral("datasheet"));
    controller.closeAll(QStringLiteral("datasheet"));
    EXPECT_EQ(controller.tab(), QStringLiteral("datasheet")) << "choosing a tab drops the return";

    // With a fourth argument of false the entry opens without a tab switch.
    controller.open(QStringLiteral("unit"), entry(), false, false);
    EXPECT_EQ(controller.tab(), QStringLiteral("datasheet")) << "not shown";
}

TEST_F(SplitPaneControllerTest, ReplacingAndOverflowCompleteTheOldEntries)
{
    SplitPaneController controller(QStringLiteral("unit"), QStringLiteral("edit_roster"));
    QList<PendingResultPtr> results;
    for (int i = 0; i < 3; ++i)
        results << controller.open(QStringLiteral("unit"), entry(), false);
    auto replacement = entry();
    // Opening with replace true completes all three earlier results and leaves the replacement as
    // the only entry.
    controller.open(QStringLiteral("unit"), replacement, true);
    for (const auto &result : results)
        EXPECT_TRUE(result->isComplete());
    EXPECT_EQ(controller.stackOf(QStringLiteral("unit")), QList<PaneEntryPtr>{replacement});

    QList<PaneEntryPtr> entries;
    // After thirteen opens on one tab, the last twelve remain: the oldest is dropped and its
    // result completed, while the second stays pending.
    for (int i = 0; i < 13; ++i) {
        entries << entry();
        controller.open(QStringLiteral("add"), entries.last(), false);
    }
    EXPECT_EQ(controller.stackOf(QStringLiteral("add")), entries.mid(1));
    EXPECT_TRUE(entries.first()->result()->isComplete());
    EXPECT_FALSE(entries[1]->result()->isComplete());
    EXPECT_EQ(controller.topOf(QStringLiteral("add")), entries.last());
    EXPECT_EQ(controller.topOf(QStringLiteral("none")), nullptr);
}

TEST_F(SplitPaneControllerTest, BecomingInactiveClosesEverythingOneTurnLater)
{
    SplitPaneController controller(QStringLiteral("unit"), QStringLiteral("edit_roster"));
    activate(controller, {QStringLiteral("unit")});
    auto kept = controller.open(QStringLiteral("unit"), entry(), false);
    // Going inactive does not close at once; activating again before the event loop turns keeps
    // the entry.
    controller.attach(nullptr, false, {QStringLiteral("unit")}, true);
    activate(controller, {QStringLiteral("unit")});
    QCoreApplication::processEvents();
    EXPECT_FALSE(kept->isComplete()) << "active again within the same turn";

    // Without reactivation, the close runs on the next turn, completing the result and emptying
    // the stack.
    controller.attach(nullptr, false, {QStringLiteral("unit")}, true);
    EXPECT_FALSE(kept->isComplete());
    QCoreApplication::processEvents();
    EXPECT_TRUE(kept->isComplete());
    EXPECT_TRUE(controller.stackOf(QStringLiteral("unit")).isEmpty());
}

TEST_F(SplitPaneControllerTest, PopOutHandsTheEntryToAFullScreenRoute)
{
    auto opener = std::make_shared<FakeOpener>();
    Services::add<PaneFullScreenOpener>(opener);
    SplitPaneController controller(QStringLiteral("match"), QStringLiteral("qv_match_history"));

    auto plain = entry();
    // An entry with no route cannot be popped out, so it stays on top and the opener is never
    // called.
    controller.open(QStringLiteral("match"), plain, false);
    controller.popOut(QStringLiteral("match"));
    EXPECT_EQ(controller.topOf(QStringLiteral("match")), plain) << "no route: nothing happens";
    EXPECT_TRUE(opener->opened.isEmpty());

    opener->next = std::make_shared<PendingResult>();
    auto routed = controller.open(QStringLiteral("match"), entry(QStringLiteral("/qv-match")), false);
    // The routed entry goes to the opener by its route and leaves the stack, so plain is on top
    // again; its result stays pending until the opener's result completes, then takes that value,
    // 7.
    controller.popOut(QStringLiteral("match"));
    EXPECT_EQ(opener->opened, QStringList{QStringLiteral("/qv-match")});
    EXPECT_EQ(controller.topOf(QStringLiteral("match")), plain);
    EXPECT_FALSE(routed->isComplete());
    opener->next->complete(QVariant(7));
    EXPECT_EQ(routed->valueAs<int>(), 7);
    EXPECT_EQ(routed->valueAs<QString>(), std::nullopt) << "another type answers none";

    opener->next = nullptr;
    // When the opener returns null, the entry's result completes with no value.
    auto unpushed = controller.open(QStringLiteral("match"), entry(QStringLiteral("/qv-match")), false);
    controller.popOut(QStringLiteral("match"));
    EXPECT_TRUE(unpushed->isComplete());
    EXPECT_FALSE(unpushed->value().has_value());
}

TEST_F(SplitPaneControllerTest, ClaimsOpenOnlyOnAShownTabOfTheCurrentPage)
{
    auto registry = std::make_shared<FakeRegistry>();
    Services::add<PaneHostRegistry>(registry);
    QStringList built;
    PaneClaims claims;
    // Each claim names the tab it opens onto, a builder taking tryOpen's arguments, and a flag;
    // only /edit-selection targets a tab that gets shown.
    claims.insert(QStringLiteral("/edit-selection"),
                  {QStringLiteral("unit"),
                   [&](const QVariant &arguments) {
                       built << arguments.toString();
                       return entry();
                   },
                   true});
    claims.insert(QStringLiteral("/reference-unit"),
                  {QStringLiteral("datasheet"), [](const QVariant &) { return entry(); }, false});
    auto controller = std::make_unique<SplitPaneController>(
        QStringLiteral("unit"), QStringLiteral("edit_roster"), SplitPaneOptions{.claims = claims});

    QStackedWidget navigator;
    auto *screen = new QLabel(&navigator);
    navigator.addWidget(screen);
    auto *above = new QLabel(&navigator);
    navigator.addWidget(above);

    // Until attach marks the controller active, tryOpen refuses every claim.
    EXPECT_EQ(controller->tryOpen(QStringLiteral("/edit-selection"), {}, &navigator), nullptr)
        << "not active before its first build";
    activate(*controller, {QStringLiteral("unit"), QStringLiteral("add")}, screen);
    activate(*controller, {QStringLiteral("unit"), QStringLiteral("add")}, screen);
    EXPECT_EQ(registry->hosts, QList<SplitPaneController *>{controller.get()});

    EXPECT_EQ(controller->tryOpen(QStringLiteral("/reference-unit"), {}, &navigator), nullptr)
        << "no datasheet tab shown";
    EXPECT_EQ(controller->tryOpen(QStringLiteral("/other"), {}, &navigator), nullptr);
    EXPECT_EQ(controller->tryOpen(QStringLiteral("/edit-selection"), {}, nullptr), nullptr);
    // A claim needs an active controller, a shown tab and a navigator whose current page is the
    // host; the builder gets the arguments, and its entry lands on the unit stack.
    auto claimed =
        controller->tryOpen(QStringLiteral("/edit-selection"), QStringLiteral("a"), &navigator);
    ASSERT_NE(claimed, nullptr);
    EXPECT_EQ(built, QStringList{QStringLiteral("a")});
    EXPECT_EQ(controller->stackOf(QStringLiteral("unit")).size(), 1);

    // Once another page sits above the host, or the navigator does not hold the host, the claim is
    // refused.
    navigator.setCurrentWidget(above);
    EXPECT_EQ(controller->tryOpen(QStringLiteral("/edit-selection"), {}, &navigator), nullptr)
        << "a screen pushed above the pane's screen";
    QStackedWidget otherNavigator;
    navigator.setCurrentWidget(screen);
    EXPECT_EQ(controller->tryOpen(QStringLiteral("/edit-selection"), {}, &otherNavigator), nullptr);

    // dispose unregisters the controller, completes open results and makes later claims fail.
    controller->dispose();
    EXPECT_TRUE(registry->hosts.isEmpty());
    EXPECT_TRUE(claimed->isComplete());
    EXPECT_EQ(controller->tryOpen(QStringLiteral("/edit-selection"), {}, &navigator), nullptr);
}

} // namespace kestrine
