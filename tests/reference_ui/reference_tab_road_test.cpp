/*
 * Walks the reference tab as one long scenario, once on a narrow window and once on a wide one,
 * saving screenshots along the way. SetUp copies two cached processed_data.json tables into the
 * temp data directory and installs the catalogue system before the base setup. It then replaces
 * the fake provider registry with ReferenceEngines and registers a controller for wh40k-10e,
 * wh40k-11e and quorvane. walk runs the steps in a fixed order. Each step starts from the screen
 * the previous one left and shares the list, wide and suffix members set by walk and openTab. The
 * last step puts the fake provider back to reach the unavailable and failed states.
 */
#include "reference_fixture.h"

#include "reference/controller_fixture.h"
#include "reference/catalogue_fixture.h"

#include "editor/ui/subfaction_host_tiles.h"
#include "reference/catalogue_reference_provider.h"
#include "reference/reference_engines.h"
#include "reference/reference_game_pick.h"
#include "reference/reference_recent_results.h"
#include "reference/reference_search.h"
#include "reference/ui/catalogue_reference_widgets.h"
#include "reference/ui/detachment_detail_screen.h"
#include "reference/ui/faction_detail_screen.h"
#include "reference/ui/faction_list_screen.h"
#include "reference/ui/markup_text.h"
#include "reference/ui/reference_page_frame.h"
#include "reference/ui/reference_search_scope.h"
#include "reference/ui/reference_searchable_body.h"
#include "reference/ui/rules_views.h"
#include "support/test_files.h"
#include "uikit/split_pane.h"
#include "uikit/split_pane_controller.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

namespace kestrine::test {
namespace {

using namespace Qt::StringLiterals;

// The reference tab as a user walks it: the 10th- and 11th-edition tables cached on disk, the
// catalogue-derived fixture system installed beside them.
class ReferenceRoadTest : public ReferenceFixture
{
protected:
    void SetUp() override
    {
        // Each cache name is a subdirectory holding processed_data.json, copied byte for byte from
        // the fixture tree.
        for (const QString &cache : {u"ostreldata"_s, u"dump40kdata"_s})
            writeFileBytes(dataDir.filePath(cache + u"/processed_data.json"_s),
                           readFileBytes(referenceFixture(cache + u"/processed_data.json"_s)));
        installCatalogueSystem(dataDir);
        ReferenceFixture::SetUp();
        // This uses replace rather than add because the base setup already registered the fake
        // providers.
        Services::replace<ReferenceProviders>(std::make_shared<ReferenceEngines>());
        Services::add<CatalogueReferenceProviderFactory>(std::make_shared<CatalogueReferenceProviders>());
        Services::add<ReferenceSearch>(std::make_shared<ReferenceSearch>());
        // The member keeps the same pick instance, so step six can clear the registered selection.
        Services::add<ReferenceGameSelection>(pick);
        // The app starts on wh40k-10e with three systems listed. Step six rewrites both values.
        app = registerController(u"wh40k-10e"_s, {u"wh40k-10e"_s, u"wh40k-11e"_s, u"quorvane"_s});
    }

    void TearDown() override
    {
        ReferenceFixture::TearDown();
        setWide(false);
    }

    // Chooses the game in the title menu and waits for its factions.
    void chooseGame(const QString &systemId, const QString &title)
    {
        QMenu *menu = list->gameMenu();
        ASSERT_NE(menu, nullptr);
        QAction *chosen = nullptr;
        // The action whose data equals systemId is chosen, and if several match, the last one
        // wins.
        for (QAction *action : menu->actions()) {
            if (action->data().toString() == systemId)
                chosen = action;
        }
        ASSERT_NE(chosen, nullptr) << systemId.toStdString();
        chosen->trigger();
        // Title, loading state and factions must all hold at once. On failure the message shows
        // the title left on screen.
        ASSERT_TRUE(pumpUntil([&] { return list->title() == title && !list->frame()->isLoading() && !list->factions().isEmpty(); }))
            << list->title().toStdString();
    }

    // Where the opened pages show: the side pane on a wide window, else the tab's front page.
    QWidget *pages() const { return wide ? static_cast<QWidget *>(list->splitPane()->companionSide()) : front(); }

    void back()
    {
        NavigationService::back();
        // settle runs after the back navigation, before the next check.
        settle();
    }

    ReferenceSearchableBody *bar() const { return list->frame()->searchBody(); }

    void search(const QString &text)
    {
        bar()->field()->setFocus();
        // Clearing first makes each search replace the previous query instead of appending to it.
        bar()->field()->clear();
        QTest::keyClicks(bar()->field(), text);
        processEvents();
        // Advancing 50 ms past kDebounceMs lets the debounced search fire.
        manualClock.advance(std::chrono::milliseconds(ReferenceSearchableBody::kDebounceMs + 50));
        ASSERT_TRUE(pumpUntil([&] { return !bar()->isSearching() && !bar()->results().isEmpty(); }));
    }

    void openTab(QSize size)
    {
        build(size);
        QApplication::setActiveWindow(root.get());
        controller().setIndex(1);
        // list is kept for every later step, which reaches the bar and the pages through it.
        list = waitFor<ReferenceFactionListScreen>(front());
        ASSERT_NE(list, nullptr);
        // On a wide window the split pane must also be open, since later steps look in its
        // companion side.
        ASSERT_TRUE(pumpUntil([&] { return !list->factions().isEmpty() && (!wide || list->splitPane()->isSplit()); }));
    }

    void stepOneEntryCardsAndTheGameSwitch()
    {
        EXPECT_EQ(list->title(), u"Reference 10th"_s);
        ASSERT_NE(row(list, u"Core Rules"_s), nullptr);
        ASSERT_NE(row(list, u"Space Marines"_s), nullptr);
        shot(u"road1_list_"_s + suffix);
        chooseGame(u"wh40k-11e"_s, u"Reference 11th"_s);
        EXPECT_TRUE(list->factions().contains(u"Necrons"_s));
        shot(u"road1_eleventh_"_s + suffix);
        chooseGame(u"wh40k-10e"_s, u"Reference 10th"_s);
    }

    void stepTwoSearchAndRecents()
    {
        search(u"contempt"_s);
        const QString key = ReferenceSourceResolver::forReferenceTab().cacheKey();
        // The lower-case query "contempt" must rank Armour of Contempt first.
        EXPECT_EQ(bar()->results().front().name, u"Armour of Contempt"_s);
        shot(u"road2_hits_"_s + suffix);
        row(bar()->resultsView(), u"Armour of Contempt"_s)->tap();
        auto *page = waitFor<ReferenceDetachmentDetailScreen>(pages());
        ASSERT_NE(page, nullptr);
        ASSERT_TRUE(pumpUntil([&] { return page->stratagems() && page->stratagems()->highlighted(); }));
        EXPECT_EQ(page->stratagems()->highlighted()->title(), u"Armour of Contempt"_s);
        EXPECT_TRUE(page->stratagems()->highlighted()->isExpanded());
        shot(u"road3_highlighted_"_s + suffix);
        // On a narrow window the detachment page covers the list, so back returns to it before the
        // bar is used again. Wide keeps the page in the pane.
        if (!wide)
            back();
        ASSERT_TRUE(pumpUntil([&] { return !ReferenceRecentResults::read(key).isEmpty(); }));
        bar()->field()->clear();
        // Focus is taken away and given back so the bar gets a new focus on an empty field, where
        // recents show.
        bar()->field()->clearFocus();
        bar()->field()->setFocus();
        ASSERT_TRUE(pumpUntil([&] { return bar()->shown() == ReferenceSearchableBody::Shown::recents; }));
        ASSERT_NE(row(bar()->recentsView(), u"Armour of Contempt"_s), nullptr);
        shot(u"road2_recents_"_s + suffix);
        auto *clear = bar()->recentsView()->findChild<QToolButton *>(u"clearRecents"_s);
        ASSERT_NE(clear, nullptr);
        clear->click();
        ASSERT_TRUE(pumpUntil([&] { return ReferenceRecentResults::read(key).isEmpty(); }));
    }

    void stepThreeFactionAndDetachment()
    {
        row(list, u"Space Marines"_s)->tap();
        auto *faction = waitFor<ReferenceFactionDetailScreen>(pages());
        ASSERT_NE(faction, nullptr);
        // The faction page is embedded only when it opened in the pane.
        EXPECT_EQ(faction->frame()->isEmbedded(), wide);
        TapRow *gladius = row(faction, u"Gladius Task Force"_s);
        ASSERT_NE(gladius, nullptr);
        shot(u"road3_faction_"_s + suffix);
        gladius->tap();
        auto *detachment = waitFor<ReferenceDetachmentDetailScreen>(pages());
        ASSERT_NE(detachment, nullptr);
        ASSERT_TRUE(pumpUntil([&] { return detachment->stratagems() != nullptr; }));
        StratagemsWidget *stratagems = detachment->stratagems();
        const qsizetype all = stratagems->cards().size();
        // At least two phase keys are expected, so filtering by the first one can leave fewer
        // cards than all.
        ASSERT_GE(stratagems->filter()->keys().size(), 2);
        const QString phase = stratagems->filter()->keys().front();
        auto *chip = qobject_cast<QAbstractButton *>(stratagems->filter()->chipFor(phase));
        ASSERT_NE(chip, nullptr);
        chip->click();
        ASSERT_TRUE(pumpUntil([&] { return stratagems->selected().contains(phase); }));
        EXPECT_LT(detachment->stratagems()->cards().size(), all);
        shot(u"road3_filtered_"_s + suffix);
        // A second click on the same chip deselects it and brings back the full count.
        chip->click();
        ASSERT_TRUE(pumpUntil([&] { return detachment->stratagems()->cards().size() == all; }));
        if (wide) {
            // On wide the faction and detachment pages are two entries on the pane's stack. The
            // step ends here, leaving the detachment for step four.
            EXPECT_EQ(list->paneController()->stackOf(u"page"_s).size(), 2);
            return;
        }
        // Narrow goes back twice, first to the faction page and then to the list.
        back();
        EXPECT_TRUE(pumpUntil([&] { return front()->isAncestorOf(faction); }));
        back();
        EXPECT_TRUE(pumpUntil([&] { return front()->isAncestorOf(list); }));
    }

    void stepFourThePaneSearchesInTheListsBarAndAGameSwitchClosesIt()
    {
        // Picks up the detachment page that step three left in the pane.
        auto *detachment = waitFor<ReferenceDetachmentDetailScreen>(pages());
        ASSERT_NE(detachment, nullptr);
        EXPECT_TRUE(detachment->frame()->searchBody()->isHosted());
        EXPECT_FALSE(detachment->frame()->searchBody()->field()->isVisible());
        // A view inside the pane's page searches as a keyword chip does.
        searchReferenceFrom(detachment->stratagems(), u"Overwatch"_s);
        processEvents();
        EXPECT_EQ(bar()->field()->text(), u"Overwatch"_s);
        EXPECT_EQ(bar()->shown(), ReferenceSearchableBody::Shown::results);
        shot(u"road4_pane_search_"_s + suffix);
        bar()->field()->clear();
        // Switching game while the pane holds pages must empty its page stack.
        chooseGame(u"wh40k-11e"_s, u"Reference 11th"_s);
        EXPECT_TRUE(list->paneController()->stackOf(u"page"_s).isEmpty());
    }

    void stepFiveTheCatalogueSystem()
    {
        // quorvane is the catalogue system installed in SetUp, and its list is titled Reference
        // QV.
        chooseGame(u"quorvane"_s, u"Reference QV"_s);
        EXPECT_TRUE(list->factions().contains(u"Wardens"_s));
        shot(u"road5_list_"_s + suffix);
        row(list, u"Wardens"_s)->tap();
        auto *faction = waitFor<ReferenceFactionDetailScreen>(pages());
        ASSERT_NE(faction, nullptr);
        ASSERT_TRUE(pumpUntil([&] { return faction->findChild<CatalogueUnitsByType *>() != nullptr; }));
        ASSERT_NE(faction->findChild<ReferenceProse *>(), nullptr);
        EXPECT_TRUE(faction->findChild<ReferenceProse *>()->findChild<MarkupText *>()->plainText().contains(
            u"The Wardens hold the line."_s));
        EXPECT_NE(row(faction, u"Iron Circle"_s), nullptr);
        EXPECT_NE(row(faction, u"Ash Wake"_s), nullptr);
        QStringList sections;
        for (ReferenceSectionCard *section : faction->findChild<CatalogueUnitsByType *>()->sections())
            sections.append(section->title());
        EXPECT_FALSE(sections.isEmpty());
        // Catalogue factions show units in CatalogueUnitsByType sections, so the unitsCard must be
        // absent.
        EXPECT_EQ(faction->findChild<CollapsibleCard *>(u"unitsCard"_s), nullptr) << "no Units or Legends cards";
        shot(u"road5_faction_"_s + suffix);
        row(faction, u"Iron Circle"_s)->tap();
        auto *subfaction = waitFor<ReferenceDetachmentDetailScreen>(pages());
        ASSERT_NE(subfaction, nullptr);
        ASSERT_TRUE(pumpUntil([&] { return !subfaction->frame()->isLoading(); }));
        ASSERT_NE(subfaction->findChild<ReferenceProse *>(), nullptr);
        EXPECT_TRUE(subfaction->findChild<ReferenceProse *>()->findChild<MarkupText *>()->plainText().contains(
            u"Stand firm"_s));
        auto *upgrade = subfaction->findChild<CatalogueOptionTile *>();
        ASSERT_NE(upgrade, nullptr);
        ASSERT_TRUE(upgrade->isExpandable());
        // Tapping the header must expand the tile.
        upgrade->header()->tap();
        EXPECT_TRUE(upgrade->isExpanded());
        shot(u"road5_subfaction_"_s + suffix);

        // The editor's force-options tiles lead to the same pages.
        auto host = std::make_shared<Selection>(u"h"_s, u"Force Options"_s, u"se-options"_s, 1);
        // A Force Options host holding Iron Circle in a Wardens force mirrors the quorvane pages
        // just browsed.
        host->selections = SelectionList{std::make_shared<Selection>(u"c"_s, u"Iron Circle"_s, u"se-iron"_s, 1)};
        auto force = std::make_shared<Force>();
        force->catalogueName = u"Wardens"_s;
        force->selections = SelectionList{host};
        ArmyList::Fields fields;
        fields.gameSystemId = u"quorvane"_s;
        fields.forces = {force};
        auto army = std::make_shared<ArmyList>(std::move(fields));
        // The tiles come from the registered SubfactionHostTiles service, with a callback that
        // does nothing.
        std::unique_ptr<QWidget> tiles(Services::find<SubfactionHostTiles>().build(
            army, host, GameProfiles::quorvane(), [] {}, nullptr));
        QList<TapRow *> rows = tiles->findChildren<TapRow *>();
        ASSERT_EQ(rows.size(), 2);
        // One tile must name the faction and the other the chosen subfaction.
        EXPECT_TRUE(hasRow(tiles.get(), u"Wardens"_s));
        EXPECT_TRUE(hasRow(tiles.get(), u"Iron Circle"_s));
        // Narrow needs two backs, from the subfaction page and then the faction page, to reach the
        // list again.
        if (!wide) {
            back();
            back();
        }
    }

    void stepSixUnavailableAndFailed()
    {
        app->gameSystemIds.setValue({u"oldgame"_s});
        // oldgame is not among the systems set up here, so the list must report that no data is
        // available, naming it Oldgame.
        app->activeGameSystemId.setValue(u"oldgame"_s);
        // Clearing the pick makes the list follow the app's active system rather than the game
        // chosen in step five.
        pick->clear();
        list->reload();
        ASSERT_TRUE(pumpUntil([&] { return !list->frame()->errorText().isEmpty(); }));
        EXPECT_EQ(list->frame()->errorText(), u"No reference data is available for Oldgame."_s);
        shot(u"road6_unavailable_"_s + suffix);

        provider->failFactions = true;
        // The fake registry returns the shared provider for any id, and that provider now throws
        // on getAllFactions. Its message, tables unreadable, ends up in the error text.
        Services::replace<ReferenceProviders>(std::make_shared<FakeReferenceProviders>(provider));
        app->gameSystemIds.setValue({u"wh40k-10e"_s});
        app->activeGameSystemId.setValue(u"wh40k-10e"_s);
        list->reload();
        ASSERT_TRUE(pumpUntil([&] { return list->frame()->errorText() == u"Failed to load factions: tables unreadable"_s; }));
        shot(u"road6_failed_"_s + suffix);
        provider->failFactions = false;
        // With the failure switched off, the frame's first QPushButton is taken as the retry
        // button.
        auto *retry = list->frame()->findChild<QPushButton *>();
        ASSERT_NE(retry, nullptr);
        retry->click();
        ASSERT_TRUE(pumpUntil([&] { return !list->factions().isEmpty(); }));
    }

    void walk(bool wideWindow)
    {
        wide = wideWindow;
        // The suffix ends every screenshot name, so the two walks save separate files.
        suffix = wide ? u"wide"_s : u"narrow"_s;
        setWide(wide);
        openTab(wide ? kWide : kNarrow);
        // ASSERT_NO_FATAL_FAILURE stops the walk at the first step that failed fatally, since
        // later steps rely on the screen it leaves.
        ASSERT_NO_FATAL_FAILURE(stepOneEntryCardsAndTheGameSwitch());
        ASSERT_NO_FATAL_FAILURE(stepTwoSearchAndRecents());
        ASSERT_NO_FATAL_FAILURE(stepThreeFactionAndDetachment());
        // Step four needs the split pane, so it runs only on a wide window.
        if (wide) {
            ASSERT_NO_FATAL_FAILURE(stepFourThePaneSearchesInTheListsBarAndAGameSwitchClosesIt());
        }
        ASSERT_NO_FATAL_FAILURE(stepFiveTheCatalogueSystem());
        ASSERT_NO_FATAL_FAILURE(stepSixUnavailableAndFailed());
    }

    // Shared with the service registry, so step six's clear acts on the registered selection.
    std::shared_ptr<ReferenceGamePick> pick = std::make_shared<ReferenceGamePick>();
    std::shared_ptr<AppController> app;
    ReferenceFactionListScreen *list = nullptr;
    bool wide = false;
    QString suffix;
};

TEST_F(ReferenceRoadTest, TheNarrowWalk)
{
    walk(false);
}

TEST_F(ReferenceRoadTest, TheWideWalk)
{
    walk(true);
}

} // namespace
} // namespace kestrine::test
