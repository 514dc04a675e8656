/*
 * Drives SplitPane widgets with a real controller: whether a width splits into two sides or shows
 * one, and how the divider, header, tab chips and toggle button react, and which tab bodies
 * survive. Side widths follow splitPaneGeometry, which takes 9 pixels for the divider, splits the
 * rest by ratio and holds each side at its 320 minimum where it can. Each fixture registers an
 * in-memory store and loads the wide layout preference before any pane exists.
 */
#include "uikit/split_pane.h"

#include "foundation/preference_store.h"
#include "foundation/services.h"
#include "support/task_runner.h"
#include "uikit/app_colors.h"
#include "uikit/layout_utils.h"
#include "uikit/split_pane_controller.h"
#include "uikit/split_pane_geometry.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace kestrine {

namespace {

class SplitPaneTest : public ::testing::Test
{
protected:
    SplitPaneTest()
    {
        Services::add(store);
        test::runTask(WideLayoutPreference::load());
    }

    ScopedServices services;
    std::shared_ptr<PreferenceStore> store = PreferenceStore::memory();
};

PaneTab tab(const QString &id, bool keepAlive = false)
{
    // The title is the upper-cased id, which the chip text check relies on, and the empty state is
    // a prompt naming the tab.
    return {id, id.toUpper(), panePrompt(QStringLiteral("Empty ") + id), keepAlive};
}

PaneEntryPtr labelEntry(const QString &text, std::optional<QString> route = std::nullopt)
{
    return std::make_shared<PaneEntry>(
        [text](QWidget *parent) { return new QLabel(text, parent); },
        PaneEntry::Options{.title = paneTitle(text), .route = route});
}

// A split pane as its own window, so that its width is the window's.
struct Screen
{
    SplitPaneController controller;
    QLabel *primary = new QLabel(QStringLiteral("Primary"));
    SplitPane pane;

    Screen(int width, QList<PaneTab> tabs, QString paneId = QStringLiteral("match_history"),
           SplitPaneOptions options = {})
        : controller(tabs.value(0).id, std::move(paneId), std::move(options))
        , pane(&controller, primary, {.tabs = std::move(tabs)})
    {
        pane.resize(width, 600);
        pane.show();
    }

    QToolButton *headerButton(const char *name) const
    {
        return pane.header() ? pane.header()->findChild<QToolButton *>(QString::fromLatin1(name))
                             : nullptr;
    }
};

void sendMouse(QWidget *widget, QEvent::Type type, double x, Qt::MouseButtons buttons)
{
    // Points sit at y 10 and only x varies; the event's button is always left while buttons
    // carries the held state, so a release passes NoButton.
    const QPointF local(x, 10);
    QMouseEvent event(type, local, widget->mapToGlobal(local), Qt::LeftButton, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

} // namespace

TEST(SplitPaneGeometry, SidesShareTheRoomAboveTheirMinimum)
{
    struct Case
    {
        const char *name;
        double total, ratio, minimum;
        double primary, companion;
    };
    // The room is total minus 9, so 991 halves to 495.5; at 0.15 the primary would get 148.65 and
    // is held at 320, leaving 671; from 600 the 591 left cannot hold two minimums, so each gets
    // 295.5 whatever the ratio.
    const Case cases[] = {
        {"half", 1000, 0.5, 320, 495.5, 495.5},
        {"primary held at the minimum", 1000, 0.15, 320, 320, 671},
        {"companion held at the minimum", 1000, 0.85, 320, 671, 320},
        {"too narrow for both minimums", 600, 0.2, 320, 295.5, 295.5},
        {"too narrow whatever the ratio", 600, 0.8, 320, 295.5, 295.5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const SplitPaneGeometry g = splitPaneGeometry(c.total, c.ratio, c.minimum);
        EXPECT_DOUBLE_EQ(g.available, c.total - 9);
        EXPECT_DOUBLE_EQ(g.primary, c.primary);
        EXPECT_DOUBLE_EQ(g.companion, c.companion);
    }
}

TEST_F(SplitPaneTest, WideWindowsShowBothSidesAndEachSideIsTheWindowInside)
{
    Screen screen(1000, {tab(QStringLiteral("detail"))});
    ASSERT_TRUE(screen.pane.isSplit());
    EXPECT_TRUE(screen.controller.isActive());
    // 991 halves to 495.5, so the primary rounds to 496, the divider starts at 496 and the
    // companion takes the remaining 495.
    EXPECT_EQ(screen.pane.primarySide()->width(), 496);
    EXPECT_EQ(screen.pane.divider()->geometry(), QRect(496, 0, 9, 600));
    EXPECT_EQ(screen.pane.companionSide()->width(), 495);
    EXPECT_FALSE(isWideLayout(screen.primary)) << "496 wide inside the pane";

    screen.controller.setRatio(0.15);
    EXPECT_EQ(screen.pane.primarySide()->width(), 320);

    // At 899 the pane cannot split: the controller goes inactive and the primary fills the whole
    // pane.
    screen.pane.resize(899, 600);
    EXPECT_FALSE(screen.pane.isSplit());
    EXPECT_FALSE(screen.controller.isActive());
    EXPECT_TRUE(screen.controller.canSplit() == false);
    EXPECT_EQ(screen.pane.primarySide()->geometry(), QRect(0, 0, 899, 600));
    EXPECT_FALSE(screen.pane.companionSide()->isVisible());

    // At 1400 the room is 1391, and ratio 0.15 still holds the primary at 320; at 0.85 the
    // companion is held at 320 instead, leaving the primary about 1071, which counts as wide.
    screen.pane.resize(1400, 600);
    EXPECT_FALSE(isWideLayout(screen.primary)) << "held at 320";
    screen.controller.setRatio(0.85);
    EXPECT_TRUE(isWideLayout(screen.primary)) << "1182 of 1391";
}

TEST_F(SplitPaneTest, TheToggleButtonShowsOnlyOnWideWindowsForHideablePanes)
{
    // The app bar sits above the split pane, outside both sides.
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    SplitPaneController controller(QStringLiteral("detail"), QStringLiteral("match_history"));
    auto *toggle = new SplitPaneToggleButton(&controller, &window);
    auto *pane = new SplitPane(&controller, new QLabel(QStringLiteral("Primary")),
                               {.tabs = {tab(QStringLiteral("detail"))}}, &window);
    column->addWidget(toggle);
    column->addWidget(pane, 1);
    window.resize(1000, 600);
    window.show();
    // On a 1000-wide window the toggle shows, and each click flips the controller's visibility and
    // the tooltip.
    EXPECT_FALSE(toggle->isHidden());
    EXPECT_EQ(toggle->toolTip(), QStringLiteral("Hide side panel"));
    toggle->click();
    EXPECT_FALSE(controller.visible());
    EXPECT_FALSE(pane->isSplit());
    EXPECT_EQ(toggle->toolTip(), QStringLiteral("Show side panel"));
    EXPECT_TRUE(controller.canSplit()) << "hidden, but the window is wide enough";
    toggle->click();
    EXPECT_TRUE(pane->isSplit());

    // At 700 the pane cannot split, so the toggle hides even though the controller's visible state
    // is true.
    window.resize(700, 600);
    EXPECT_TRUE(toggle->isHidden());
    EXPECT_FALSE(pane->isSplit());

    // A pane that is not hideable never shows the toggle, even on a wide window.
    SplitPaneController fixed(QStringLiteral("results"), QStringLiteral("qv_calculator"),
                              {.hideable = false});
    SplitPaneToggleButton none(&fixed, &window);
    window.resize(1200, 600);
    EXPECT_TRUE(none.isHidden());
}

TEST_F(SplitPaneTest, ChipsForTwoTabsOrMoreAndTheCurrentOneTakesNoClick)
{
    Screen single(1000, {tab(QStringLiteral("detail"))});
    EXPECT_TRUE(single.pane.chips().isEmpty());

    // A saved tab naming none of the three tabs is kept by the controller, yet the chips select
    // the first tab.
    test::runTask(store->setEntry(Prefs::pane, QStringLiteral("team_pairing.tab"), Json("gone")));
    Screen screen(1200,
                  {tab(QStringLiteral("details")), tab(QStringLiteral("pairings")),
                   tab(QStringLiteral("round"))},
                  QStringLiteral("team_pairing"));
    EXPECT_EQ(screen.controller.tab(), QStringLiteral("gone"));
    auto chips = screen.pane.chips();
    ASSERT_EQ(chips.size(), 3);
    EXPECT_TRUE(chips[0]->isSelectedChip()) << "an unknown saved tab shows the first tab";
    EXPECT_EQ(chips[1]->text(), QStringLiteral("PAIRINGS"));
    // Clicking the selected chip does nothing, so the saved unknown tab remains.
    chips[0]->click();
    EXPECT_EQ(screen.controller.tab(), QStringLiteral("gone"));

    chips[2]->click();
    EXPECT_EQ(screen.controller.tab(), QStringLiteral("round"));
    chips = screen.pane.chips();
    ASSERT_EQ(chips.size(), 3);
    EXPECT_TRUE(chips[2]->isSelectedChip());
    EXPECT_FALSE(chips[0]->isSelectedChip());
}

TEST_F(SplitPaneTest, TheHeaderClosesOneEntryOrGoesBackThroughTheStack)
{
    Screen screen(1000, {tab(QStringLiteral("detail"))});
    // With an empty stack there is no header, and the body shows the tab's prompt.
    EXPECT_EQ(screen.pane.header(), nullptr);
    auto *prompt = screen.pane.bodyOf(QStringLiteral("detail"))->findChild<PanePrompt *>();
    ASSERT_NE(prompt, nullptr) << "the empty state";

    screen.controller.open(QStringLiteral("detail"), labelEntry(QStringLiteral("Match 1")), false);
    ASSERT_NE(screen.pane.header(), nullptr);
    // With one entry the leading button closes it; close-all is absent, and so is full-screen
    // because the entry has no route.
    EXPECT_EQ(screen.headerButton("paneLeading")->toolTip(), QStringLiteral("Close"));
    EXPECT_EQ(screen.headerButton("paneCloseAll"), nullptr);
    EXPECT_EQ(screen.headerButton("paneOpenFullScreen"), nullptr) << "no route";
    auto *title = screen.pane.header()->findChild<QLabel *>(QStringLiteral("paneTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->font().weight(), QFont::DemiBold);

    screen.controller.open(QStringLiteral("detail"), labelEntry(QStringLiteral("Match 2")), false);
    screen.controller.open(QStringLiteral("detail"),
                           labelEntry(QStringLiteral("Match 3"), QStringLiteral("/match")), false);
    // With three entries the leading button turns to Back and close-all appears; the top entry has
    // a route, so full-screen shows too.
    EXPECT_EQ(screen.headerButton("paneLeading")->toolTip(), QStringLiteral("Back"));
    ASSERT_NE(screen.headerButton("paneCloseAll"), nullptr);
    EXPECT_NE(screen.headerButton("paneOpenFullScreen"), nullptr);
    auto *shown = screen.pane.bodyOf(QStringLiteral("detail"))->findChild<QLabel *>();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->text(), QStringLiteral("Match 3"));

    // Back pops only the top entry, then close-all empties the stack and removes the header.
    screen.headerButton("paneLeading")->click();
    EXPECT_EQ(screen.controller.stackOf(QStringLiteral("detail")).size(), 2);
    screen.headerButton("paneCloseAll")->click();
    EXPECT_TRUE(screen.controller.stackOf(QStringLiteral("detail")).isEmpty());
    EXPECT_EQ(screen.pane.header(), nullptr);
}

TEST_F(SplitPaneTest, OnlyKeptAliveTabsKeepTheirViewsWhileHidden)
{
    Screen screen(1000,
                  {tab(QStringLiteral("unit"), true), tab(QStringLiteral("add"), true),
                   tab(QStringLiteral("vs"))},
                  QStringLiteral("edit_roster"));
    // At first only the current tab is built; add is kept alive but has never been shown, so it
    // has no body.
    QPointer<QWidget> unitBody = screen.pane.bodyOf(QStringLiteral("unit"));
    ASSERT_TRUE(unitBody);
    EXPECT_EQ(screen.pane.bodyOf(QStringLiteral("add")), nullptr) << "never shown yet";
    // Moving to vs hides unit's body without destroying it, and moving back destroys vs's body
    // because vs is not kept alive.
    screen.controller.setTab(QStringLiteral("vs"));
    EXPECT_EQ(screen.pane.bodyOf(QStringLiteral("unit")), unitBody.data());
    EXPECT_FALSE(unitBody->isVisible());
    ASSERT_NE(screen.pane.bodyOf(QStringLiteral("vs")), nullptr);
    screen.controller.setTab(QStringLiteral("unit"));
    EXPECT_EQ(screen.pane.bodyOf(QStringLiteral("vs")), nullptr) << "not kept alive";
    EXPECT_TRUE(unitBody->isVisible());
}

TEST_F(SplitPaneTest, DraggingTheDividerSnapsAndDoubleClickRestoresTheDefault)
{
    Screen screen(1000, {tab(QStringLiteral("scoreboard"))}, QStringLiteral("game_tracking"),
                  {.defaultRatio = 0.6});
    SplitPaneDivider *divider = screen.pane.divider();
    EXPECT_EQ(divider->cursor().shape(), Qt::SplitHCursor);
    EXPECT_EQ(divider->lineWidth(), 1);

    // A press at x 4 followed by a move 104 pixels left starts a drag and widens the line to 3 in
    // the accent colour.
    sendMouse(divider, QEvent::MouseButtonPress, 4, Qt::LeftButton);
    sendMouse(divider, QEvent::MouseMove, -100, Qt::LeftButton);
    ASSERT_TRUE(divider->isDragging());
    EXPECT_EQ(divider->lineWidth(), 3);
    EXPECT_EQ(divider->lineColor(), AppColors::accentColor());
    // Dragging far past the left end clamps the live ratio to 0.15, which the 320 minimum backs
    // up.
    sendMouse(divider, QEvent::MouseMove, -500, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(*screen.pane.dragRatio(), 0.15) << "clamped while dragging";
    EXPECT_EQ(screen.pane.primarySide()->width(), 320);
    // Release clears the drag ratio and snaps 0.15 to a third: 991 / 3 is about 330.3, so the
    // primary is 330 wide.
    sendMouse(divider, QEvent::MouseButtonRelease, -500, Qt::NoButton);
    EXPECT_FALSE(screen.pane.dragRatio().has_value());
    EXPECT_DOUBLE_EQ(screen.controller.ratio(), 1.0 / 3.0);
    EXPECT_EQ(screen.pane.primarySide()->width(), 330);

    sendMouse(divider, QEvent::MouseButtonPress, 4, Qt::LeftButton);
    // From a third, moving 0.2 of the 991 room to the right gives about 0.533, which snaps to a
    // half.
    sendMouse(divider, QEvent::MouseMove, 4 + 0.2 * 991, Qt::LeftButton);
    sendMouse(divider, QEvent::MouseButtonRelease, 4 + 0.2 * 991, Qt::NoButton);
    EXPECT_DOUBLE_EQ(screen.controller.ratio(), 0.5) << "0.53 snaps to a half";

    // A click and then a double-click reset to the default 0.6 without snapping, and the reset is
    // saved once the event loop turns.
    sendMouse(divider, QEvent::MouseButtonPress, 4, Qt::LeftButton);
    sendMouse(divider, QEvent::MouseButtonRelease, 4, Qt::NoButton);
    sendMouse(divider, QEvent::MouseButtonDblClick, 4, Qt::LeftButton);
    sendMouse(divider, QEvent::MouseButtonRelease, 4, Qt::NoButton);
    EXPECT_DOUBLE_EQ(screen.controller.ratio(), 0.6) << "the default, not snapped";
    QCoreApplication::processEvents();
    EXPECT_EQ(store->entryOf(Prefs::pane, QStringLiteral("game_tracking.ratio")), Json(0.6));
}

} // namespace kestrine
