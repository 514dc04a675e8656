/*
 * Tests the reference tab end to end over the fake provider and shell that ReferenceFixture
 * supplies. Each test builds the window at kNarrow or kWide and switches the tab controller to
 * index 1. It then pumps events until the expected screen reaches the front, or the split pane's
 * companion side on a wide window. Between steps it takes screenshots with shot. The tests cover
 * the narrow walk and back navigation, a highlighted stratagem, the wide pane's page stack, a
 * failed load with retry, keyboard focus, and a page deleted while its data is still loading.
 */
#include "reference_fixture.h"

#include "reference/ui/detachment_detail_screen.h"
#include "reference/ui/faction_detail_screen.h"
#include "reference/ui/faction_list_screen.h"
#include "reference/ui/reference_page_frame.h"
#include "reference/ui/reference_searchable_body.h"
#include "reference/ui/rules_views.h"
#include "shell/route_names.h"
#include "uikit/split_pane.h"
#include "uikit/split_pane_controller.h"

#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>

namespace kestrine::test {
namespace {

using namespace Qt::StringLiterals;

class ReferenceTabTest : public ReferenceFixture
{
protected:
    // Selects tab index 1, processes events so the tab's first screen is pushed, then waits for
    // the faction list and for its factions to load. On failure it returns null after a non-fatal
    // EXPECT, so callers must ASSERT on the result before using it.
    ReferenceFactionListScreen *openTab()
    {
        controller().setIndex(1);
        processEvents();
        auto *list = waitFor<ReferenceFactionListScreen>(front());
        EXPECT_NE(list, nullptr);
        if (list) {
            // Guarded so that a missing list fails the test instead of being dereferenced.
            EXPECT_TRUE(pumpUntil([&] { return !list->factions().isEmpty(); }));
        }
        return list;
    }
};

TEST_F(ReferenceTabTest, TheNarrowWalkOpensAFactionThenADetachmentAndComesBack)
{
    build(kNarrow);
    ReferenceFactionListScreen *list = openTab();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->title(), u"Reference 10th"_s);
    ASSERT_NE(row(list, u"Core Rules"_s), nullptr);
    ASSERT_NE(row(list, u"Orks"_s), nullptr);
    // The list must not contain a Primary Missions row even though other rule rows are present.
    EXPECT_FALSE(hasRow(list, u"Primary Missions"_s));
    shot(u"reference_list_narrow"_s);

    row(list, u"Space Marines"_s)->tap();
    auto *faction = waitFor<ReferenceFactionDetailScreen>(front());
    ASSERT_NE(faction, nullptr);
    ASSERT_NE(row(faction, u"Gladius Task Force"_s), nullptr);
    // Duplicate ids listed once, capitals before lower case, Legends apart.
    QStringList units;
    // Turns each card named unitsCard into one line of the form "title: name, name", so the
    // grouping and the order of the names are checked in a single comparison.
    for (CollapsibleCard *card : faction->findChildren<CollapsibleCard *>(u"unitsCard"_s)) {
        QStringList names;
        for (TapRow *unitRow : card->findChildren<TapRow *>()) {
            // The card's header is itself a TapRow and would otherwise be counted as a unit.
            if (unitRow == card->header())
                continue;
            // The first label of each unit row is taken as the unit's name.
            names.append(unitRow->findChildren<QLabel *>().front()->text());
        }
        units.append(card->title() + u": "_s + names.join(u", "_s));
    }
    EXPECT_EQ(units, (QStringList{u"Units: Assault Squad, Intercessor Squad, captain"_s,
                                  u"Legends Units: Land Speeder Storm"_s}));
    TapRow *gladius = row(faction, u"Gladius Task Force"_s);
    QStringList gladiusTexts;
    for (QLabel *label : gladius->findChildren<QLabel *>())
        gladiusTexts.append(label->text());
    EXPECT_TRUE(gladiusTexts.contains(u"2 DP"_s));
    EXPECT_TRUE(gladiusTexts.contains(u"Strike Force or Vanguard"_s));
    QStringList ironstormTexts;
    for (QLabel *label : row(faction, u"Ironstorm Spearhead"_s)->findChildren<QLabel *>())
        ironstormTexts.append(label->text());
    // The Ironstorm row has only its name and the chevron, unlike Gladius, which also shows its DP
    // and size labels.
    EXPECT_EQ(ironstormTexts, (QStringList{u"Ironstorm Spearhead"_s, u"›"_s}));
    shot(u"reference_faction_narrow"_s);

    gladius->tap();
    auto *detachment = waitFor<ReferenceDetachmentDetailScreen>(front());
    ASSERT_NE(detachment, nullptr);
    // The stratagems widget appears after the detachment data loads, so the test waits for it
    // before reading the page.
    ASSERT_TRUE(pumpUntil([&] { return detachment->stratagems() != nullptr; }));
    EXPECT_EQ(detachment->arguments().factionName, u"Space Marines"_s);
    EXPECT_NE(detachment->findChild<QWidget *>(u"uniqueKeywords"_s), nullptr);
    shot(u"reference_detachment_narrow"_s);

    NavigationService::back();
    settle();
    // After back() the faction page may be the front widget's child or nested deeper, so either
    // relation counts as having returned.
    EXPECT_TRUE(pumpUntil([&] { return front() == faction->parentWidget() || front()->isAncestorOf(faction); }));
}

TEST_F(ReferenceTabTest, AHighlightedStratagemIsOpenedMarkedAndScrolledTo)
{
    // Twelve filler stratagems make the page tall enough to scroll. The %1 with width 2 and a '0'
    // fill gives names from "Filler 00" to "Filler 11".
    for (int i = 0; i < 12; ++i)
        provider->stratagems.append(stratagem(u"x%1"_s.arg(i), u"Filler %1"_s.arg(i, 2, 10, QLatin1Char('0')),
                                              u"eitherplayer"_s, {u"commandPhase"_s}));
    build(kNarrow);
    openTab();
    // Opens the detachment route directly with highlightStratagemName, without tapping through the
    // list and faction pages.
    NavigationService::toNamed(routes::referenceDetachment,
                               QVariantMap{{u"detachmentName"_s, u"Gladius Task Force"_s},
                                           {u"highlightStratagemName"_s, u"Storm of Fire"_s}});
    auto *page = waitFor<ReferenceDetachmentDetailScreen>(front());
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return page->stratagems() && page->stratagems()->highlighted(); }));
    CollapsibleCard *card = page->stratagems()->highlighted();
    EXPECT_EQ(card->title(), u"Storm of Fire"_s);
    EXPECT_TRUE(card->isExpanded());
    QScrollBar *bar = page->frame()->scrollArea()->verticalScrollBar();
    // A positive scroll value shows that the page actually scrolled toward the highlighted card.
    ASSERT_TRUE(pumpUntil([&] { return bar->value() > 0; }));
    // The card's top should settle a tenth of the way down the viewport, within 2 px; for a 600 px
    // viewport that is about 60. The test also accepts a bar at its maximum, where the card cannot
    // be raised any further.
    ASSERT_TRUE(pumpUntil([&] {
        const int top = card->mapTo(page->frame()->scrollArea()->viewport(), QPoint()).y();
        return std::abs(top - page->frame()->scrollArea()->viewport()->height() / 10) <= 2 || bar->value() == bar->maximum();
    }));
    shot(u"reference_highlight_narrow"_s);
}

TEST_F(ReferenceTabTest, OnAWideWindowCardsOpenInThePaneAndAReloadKeepsThem)
{
    // setWide is switched on before build and off again at the end of the test.
    setWide(true);
    build(kWide);
    ReferenceFactionListScreen *list = openTab();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return list->splitPane()->isSplit(); }));
    row(list, u"Space Marines"_s)->tap();
    processEvents();
    SplitPaneController *pane = list->paneController();
    // After the first tap the pane's "page" stack holds exactly one entry, the faction page.
    ASSERT_EQ(pane->stackOf(u"page"_s).size(), 1);
    auto *faction = waitFor<ReferenceFactionDetailScreen>(list->splitPane()->companionSide());
    ASSERT_NE(faction, nullptr);
    // A page shown in the companion side reports its frame as embedded.
    EXPECT_TRUE(faction->frame()->isEmbedded());
    // The faction list stays in front; the detachment joins the pane's stack through the claims.
    row(faction, u"Gladius Task Force"_s)->tap();
    processEvents();
    EXPECT_EQ(pane->stackOf(u"page"_s).size(), 2);
    EXPECT_TRUE(front()->isAncestorOf(list));
    waitFor<ReferenceDetachmentDetailScreen>(list->splitPane()->companionSide());
    shot(u"reference_detachment_wide"_s);
    // Another card replaces what the pane shows.
    row(list, u"Orks"_s)->tap();
    processEvents();
    // Tapping another faction on the list resets the stack to one entry rather than adding to it.
    ASSERT_EQ(pane->stackOf(u"page"_s).size(), 1);

    // The same game reloading keeps the pane.
    list->reload();
    // The test waits for the reload to finish before checking that the pane still holds its single
    // page.
    ASSERT_TRUE(pumpUntil([&] { return !list->frame()->isLoading(); }));
    EXPECT_EQ(pane->stackOf(u"page"_s).size(), 1);
    setWide(false);
}

TEST_F(ReferenceTabTest, AFailedLoadShowsItsMessageAndRetryLoadsAgain)
{
    // Makes the fake provider fail the factions load. openTab is not used here because it waits
    // for factions that never arrive.
    provider->failFactions = true;
    build(kNarrow);
    controller().setIndex(1);
    auto *list = waitFor<ReferenceFactionListScreen>(front());
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return !list->frame()->errorText().isEmpty(); }));
    EXPECT_EQ(list->frame()->errorText(), u"Failed to load factions: tables unreadable"_s);
    shot(u"reference_failed_narrow"_s);
    // Cleared before the retry so that the second load succeeds.
    provider->failFactions = false;
    // The first QPushButton found in the frame is taken as the retry button.
    auto *retry = list->frame()->findChild<QPushButton *>();
    ASSERT_NE(retry, nullptr);
    retry->click();
    ASSERT_TRUE(pumpUntil([&] { return !list->factions().isEmpty(); }));
    // Coming back to the tab after a good load does not load again.
    const int loads = provider->factionLoads;
    controller().setIndex(0);
    controller().setIndex(1);
    processEvents();
    EXPECT_EQ(provider->factionLoads, loads);
}

TEST_F(ReferenceTabTest, CtrlFFocusesTheSearchAndArrowsMoveThroughTheCards)
{
    build(kNarrow);
    ReferenceFactionListScreen *list = openTab();
    ASSERT_NE(list, nullptr);
    // Key events only move focus inside the active window, so the root window is activated first.
    QApplication::setActiveWindow(root.get());
    TapRow *core = row(list, u"Core Rules"_s);
    TapRow *marines = row(list, u"Space Marines"_s);
    ASSERT_NE(marines, nullptr);
    core->setFocus();
    processEvents();
    // Down from Core Rules must land on Space Marines, the next focusable row in the list.
    QTest::keyClick(core, Qt::Key_Down);
    processEvents();
    EXPECT_TRUE(marines->hasFocus());
    // Ctrl+F is sent to a row, not to the frame, and must still move focus to the search field.
    QTest::keyClick(marines, Qt::Key_F, Qt::ControlModifier);
    processEvents();
    EXPECT_TRUE(list->frame()->searchBody()->field()->hasFocus());
}

TEST_F(ReferenceTabTest, APageClosedBeforeItsDataArrivesChangesNothing)
{
    // The screens are created directly, without build or navigation. With holdArmyRules set,
    // closed is still loading after events are processed.
    provider->holdArmyRules = true;
    auto *kept = ReferenceFactionDetailScreen::fromArguments(u"Space Marines"_s, false);
    auto *closed = ReferenceFactionDetailScreen::fromArguments(u"Orks"_s, false);
    ASSERT_NE(closed, nullptr);
    processEvents();
    EXPECT_TRUE(closed->frame()->isLoading());
    // The closed page is deleted while its load is pending. The data that arrives later must leave
    // the other page intact.
    delete closed;
    // Advancing the manual clock by 150 ms lets the pending work run.
    manualClock.advance(std::chrono::milliseconds(150));
    ASSERT_TRUE(pumpUntil([&] { return !kept->frame()->isLoading(); }));
    EXPECT_NE(kept->findChild<CollapsibleCard *>(u"unitsCard"_s), nullptr);
    // kept has no parent, so the test deletes it itself.
    delete kept;
}

} // namespace
} // namespace kestrine::test
