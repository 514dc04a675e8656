/*
 * Tests EditRosterScreen and CreateRosterScreen piece by piece. On the edit side it covers how
 * route arguments resolve to a roster, how a missing game system is reported and how open screens
 * are counted. It also covers list notes and counters, visible categories and the constraint
 * button, adding from a category sheet, and saving, resetting and renaming units. On the create
 * side it covers the preselected game system, refused names, favourite catalogues and the static
 * filters for force entries and catalogues. `editedRoster` creates and loads a fresh, empty Space
 * Marines roster. Messages are read back from the fixture's `presenter.bars`.
 */
#include "editor_fixture.h"

#include "editor/ui/create_roster_screen.h"
#include "editor/ui/list_notes_rows.h"
#include "editor/ui/unit_actions.h"
#include "data_updates/game_system_service.h"
#include "foundation/preference_store.h"
#include "foundation/prefs.h"
#include "support/screenshot.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace kestrine::test {
namespace {

class EditRosterScreenTest : public EditorFixture
{
protected:
    // A loaded controller editing a saved empty Space Marines roster.
    std::pair<AppController *, ArmyListPtr> editedRoster()
    {
        AppController &app = makeLoadedController();
        Shared<ForceEntry> army;
        for (const auto &entry : app.gameSystem().value()->forceEntries) {
            if (entry->name == u"Army Roster")
                army = entry;
        }
        const ArmyListPtr list = runTask(app.createRoster(u"Notes"_qs, kTenthMain, kSpaceMarines, army));
        app.loadArmyList(list);
        return {&app, list};
    }
};

TEST_F(EditRosterScreenTest, RouteArgumentsResolveToTheRosterOrFallBack)
{
    AppController &app = makeController();
    const ArmyListPtr direct = plainList(u"a"_qs, u"Direct"_qs);
    const ArmyListPtr edited = plainList(u"b"_qs, u"Edited"_qs);
    QVariantMap withList{{u"armyList"_qs, QVariant::fromValue(direct)}};
    QVariantMap without{{u"other"_qs, 1}};

    // The roster can be passed either as the variant itself or in a map under the key "armyList".
    EXPECT_EQ(EditRosterScreen::validateAndGetArmyList(app, QVariant::fromValue(direct)), direct);
    EXPECT_EQ(EditRosterScreen::validateAndGetArmyList(app, withList), direct);
    // A fresh controller edits an empty roster without an id, which makes the screen leave.
    const ArmyListPtr none = EditRosterScreen::validateAndGetArmyList(app, without);
    EXPECT_EQ(none, app.armyList().value());
    EXPECT_TRUE(none->id.isEmpty());

    // Once the controller edits a list, arguments with no list fall back to it, whether they are a
    // map without "armyList" or some other variant such as a string.
    app.armyList().setValue(edited);
    EXPECT_EQ(EditRosterScreen::validateAndGetArmyList(app, without), edited);
    EXPECT_EQ(EditRosterScreen::validateAndGetArmyList(app, QVariant(u"text"_qs)), edited);
}

TEST_F(EditRosterScreenTest, AMissingGameSystemIsReportedAndTheScreenStopsLoading)
{
    AppController &app = makeController();
    // The third argument names a game system that is not installed.
    EditRosterScreen screen(app, QVariant::fromValue(plainList(u"x"_qs, u"Lost"_qs, u"no-such-system"_qs)));
    runTask(screen.load());
    settle();
    EXPECT_FALSE(screen.isLoading());
    auto *dialog = screen.findChild<QMessageBox *>(u"gameSystemNotFound"_qs);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->text(), u"The game system \"no-such-system\" could not be found. Please download it first.");
    EXPECT_FALSE(screen.addButton()->isVisible());
}

TEST_F(EditRosterScreenTest, OpenListScreensAreCounted)
{
    AppController &app = makeController();
    // The count is shared by every screen in the process, so only the change relative to `before`
    // is checked.
    const int before = EditRosterScreen::openListScreenCount();
    {
        EditRosterScreen one(app, QVariant::fromValue(plainList(u"a"_qs, u"A"_qs)));
        EditRosterScreen two(app, QVariant::fromValue(plainList(u"b"_qs, u"B"_qs)));
        EXPECT_EQ(EditRosterScreen::openListScreenCount(), before + 2);
    }
    EXPECT_EQ(EditRosterScreen::openListScreenCount(), before);
}

TEST_F(EditRosterScreenTest, ListNotesAndCountersShowInConfigurationAndAreSaved)
{
    auto [app, list] = editedRoster();
    EditRosterScreen screen(*app, QVariant::fromValue(list));
    runTask(screen.load());
    settle();
    ArmyListPtr edited = app->armyList().value();
    // The model is edited directly, so the screen is told to rebuild its rows without running the
    // rules.
    edited->setNamedNote(u"Plan"_qs, u"Hold the centre\nthen push"_qs);
    edited->setCounter(u"CP"_qs, 0);
    screen.listChangedWithoutRules();
    settle();

    const auto notes = screen.findChildren<QWidget *>(u"listNoteRow"_qs);
    const auto counters = screen.findChildren<QWidget *>(u"listCounterRow"_qs);
    ASSERT_EQ(notes.size(), 1);
    ASSERT_EQ(counters.size(), 1);
    QToolButton *minus = counters.front()->findChild<QToolButton *>(u"counterMinus"_qs);
    ASSERT_NE(minus, nullptr);
    // The counter starts at 0 and one minus press takes it to -1, so counters may go below zero.
    minus->click();
    settle();
    EXPECT_EQ(app->armyList().value()->counters->value(u"CP"_qs), -1);
    // Saves must finish before the roster is read back from disk.
    waitForSaves(list->id);

    const ArmyListPtr saved = runTask(app->loadFullArmyList(list->id));
    ASSERT_TRUE(saved->notes && saved->counters);
    EXPECT_EQ(saved->notes->value(u"Plan"_qs), u"Hold the centre\nthen push");
    EXPECT_EQ(saved->counters->value(u"CP"_qs), -1);

    // The row menus act on the edited list and the rows follow.
    const auto trigger = [](QWidget *row, const QString &text) {
        for (QAction *action : row->findChild<QMenu *>()->actions()) {
            if (action->text() == text)
                action->trigger();
        }
    };
    // Rows are looked up again because the lists taken earlier may no longer match the rebuilt
    // rows.
    trigger(screen.findChildren<QWidget *>(u"listNoteRow"_qs).front(), u"Duplicate"_qs);
    settle();
    EXPECT_EQ(app->armyList().value()->notes->size(), 2);
    EXPECT_EQ(screen.findChildren<QWidget *>(u"listNoteRow"_qs).size(), 2);
    trigger(screen.findChildren<QWidget *>(u"listCounterRow"_qs).front(), u"Duplicate"_qs);
    settle();
    EXPECT_EQ(app->armyList().value()->counters->size(), 2);
}

TEST_F(EditRosterScreenTest, BattlelineShowsWithoutUnitsAndConstraintButtonFollowsViolations)
{
    auto [app, list] = editedRoster();
    EditRosterScreen screen(*app, QVariant::fromValue(list));
    runTask(screen.load());
    settle();
    const ForcePtr force = app->armyList().value()->forces().front();
    QStringList shown;
    for (const auto &category : screen.categories().visibleCategoriesForForce(*force))
        shown << category->name;
    EXPECT_TRUE(shown.contains(u"Battleline"_qs));
    EXPECT_TRUE(shown.contains(u"Configuration"_qs));
    EXPECT_FALSE(shown.contains(u"Order of Battle"_qs));
    // The new roster lacks a Warlord, so the button shows the problem.
    EXPECT_TRUE(app->hasConstraintViolations());
    EXPECT_TRUE(screen.showsViolations());
    EXPECT_EQ(screen.constraintButton()->toolTip(), u"Roster has problems");
}

TEST_F(EditRosterScreenTest, CategorySheetOffersTheCategorysEntriesAndAddsFromThem)
{
    auto [app, list] = editedRoster();
    EditRosterScreen screen(*app, QVariant::fromValue(list));
    runTask(screen.load());
    settle();
    const ForcePtr force = app->armyList().value()->forces().front();
    Shared<CategoryEntry> battleline;
    for (const auto &category : screen.categories().visibleCategoriesForForce(*force)) {
        if (category->name == u"Battleline")
            battleline = category;
    }
    ASSERT_NE(battleline, nullptr);
    screen.showSelectionEntriesModal(battleline, force);
    auto *sheet = screen.findChild<AddUnitSheet *>(u"addUnitSheet"_qs);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->windowTitle(), u"Available Selections for Battleline");
    QStringList names;
    for (const auto &candidate : sheet->listed())
        names << candidate.entry->name;
    EXPECT_TRUE(names.contains(u"Intercessor Squad"_qs));
    EXPECT_FALSE(names.contains(u"Captain"_qs));
    const qint64 before = app->currentPoints.value();
    ASSERT_TRUE(sheet->addNamed(u"Intercessor Squad"_qs));
    // The add from the sheet completes asynchronously, so events are pumped until the points
    // change or 5 seconds pass. The test expects 80, the cost of an Intercessor Squad.
    QElapsedTimer timer;
    timer.start();
    while (app->currentPoints.value() == before && timer.elapsed() < 5000)
        settle();
    EXPECT_EQ(app->currentPoints.value(), before + 80);
    EXPECT_NE(unitNamed(*app->armyList().value(), u"Intercessor Squad"_qs), nullptr);
    sheet->close();
    settle();
}

TEST_F(EditRosterScreenTest, UnitDefaultsAreSavedAndResetWithTheirMessagesAndRenameTrims)
{
    auto [app, list] = editedRoster();
    EditRosterScreen screen(*app, QVariant::fromValue(list));
    runTask(screen.load());
    settle();
    const ForcePtr force = app->armyList().value()->forces().front();
    const auto candidates = screen.categories().addUnitCandidates(*force);
    runTask(screen.addSelectionFromEntry(force, candidateNamed(candidates, u"Captain"_qs)->entry));
    const SelectionPtr captain = unitNamed(*app->armyList().value(), u"Captain"_qs);
    ASSERT_NE(captain, nullptr);

    // Formats the latest presenter bar as "title / message" so each step can be checked with a
    // single comparison.
    const auto lastBar = [this] { return presenter.bars.back().title + u" / "_qs + presenter.bars.back().message; };
    // The callback answers the confirmation; with nothing saved yet, the result is "No Default"
    // anyway.
    runTask(unit_actions::resetUnitDefault(screen, captain, [] { return true; }));
    EXPECT_EQ(lastBar(), u"No Default / No saved default configuration found for Captain");
    runTask(unit_actions::saveUnitAsDefault(screen, captain));
    EXPECT_EQ(lastBar(), u"Default Saved / Default configuration saved for Captain");
    // Declining the confirmation adds no bar, so the last bar is still the one from the save.
    runTask(unit_actions::resetUnitDefault(screen, captain, [] { return false; }));
    EXPECT_EQ(lastBar(), u"Default Saved / Default configuration saved for Captain");
    runTask(unit_actions::resetUnitDefault(screen, captain, [] { return true; }));
    EXPECT_EQ(lastBar(), u"Default Reset / Default configuration reset for Captain");

    // A name that is only whitespace is refused and leaves the name unchanged; other names are
    // trimmed before they are stored.
    EXPECT_FALSE(unit_actions::renameUnit(screen, *captain, u"   "_qs));
    EXPECT_EQ(captain->name, u"Captain");
    EXPECT_TRUE(unit_actions::renameUnit(screen, *captain, u"  Cato  "_qs));
    EXPECT_EQ(captain->name, u"Cato");
    // The default belongs to the entry, so it is found under the renamed unit too.
    runTask(unit_actions::resetUnitDefault(screen, captain, [] { return true; }));
    EXPECT_EQ(lastBar(), u"No Default / No saved default configuration found for Captain");
}

TEST_F(EditRosterScreenTest, CreatePicksTheOnlyOrTheRememberedGameSystemOnceShown)
{
    AppController &app = makeController();
    // The installed systems are known before the screen opens: loading them again changes nothing.
    runTask(app.loadGameSystems());
    const auto expectPicked = [&] {
        CreateRosterScreen create(app);
        create.show();
        // Each pick is awaited for up to 20 seconds, because the screen fills its boxes after it
        // is shown.
        EXPECT_TRUE(QTest::qWaitFor([&] { return create.gameSystemBox()->currentData().toString() == kTenthMain; }, 20000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return create.forceEntryBox()->currentText() == u"Army Roster"; }, 20000));
        settle();
    };
    expectPicked();

    // An empty data folder makes a second game system appear once the download cache is
    // invalidated. The stored last pick then has to choose tenth edition, because it is no longer
    // the only system.
    QDir().mkpath(dataDir.filePath(u"BSData/aaa-skirmish_main"_qs));
    GameSystemService::invalidateDownloadedGameSystems();
    runTask(Services::find<PreferenceStore>().set(Prefs::createRosterLastPicks,
                                                  Json{{"gameSystem", kTenthMain.toStdString()}, {"forceEntry", nullptr}}));
    runTask(app.loadGameSystems());
    ASSERT_EQ(app.gameSystemIds.value().size(), 2);
    expectPicked();
}

TEST_F(EditRosterScreenTest, CreateRefusesBadNamesAndMissingPicks)
{
    AppController &app = makeController();
    CreateRosterScreen create(app);
    runTask(create.start());
    // Each case gives a name, whether a game system is picked, and the single bar the refusal must
    // show.
    const struct
    {
        QString name;
        bool pickSystem;
        QString title;
        QString message;
    } cases[] = {
        {u"   "_qs, true, u"Invalid Name"_qs, u"List name cannot be empty"_qs},
        {u"a/b"_qs, true, u"Invalid Name"_qs, u"List name cannot contain: < > : \" / \\ | ? *"_qs},
        {u"Good"_qs, false, u"Error"_qs, u"Please fill in all fields"_qs},
    };
    for (const auto &c : cases) {
        presenter.bars.clear();
        // The game system is cleared each time, so the third case really has none picked.
        create.gameSystemBox()->setCurrentIndex(-1);
        if (c.pickSystem)
            runTask(create.applyGameSystem(kTenthMain));
        create.nameField()->setText(c.name);
        // A refused create returns null and shows exactly one bar.
        EXPECT_EQ(runTask(create.create()), nullptr) << c.name.toStdString();
        ASSERT_EQ(presenter.bars.size(), 1u) << c.name.toStdString();
        EXPECT_EQ(presenter.bars.front().title, c.title);
        EXPECT_EQ(presenter.bars.front().message, c.message);
    }
    // Refusals must not leave the create button disabled.
    EXPECT_TRUE(create.createButton()->isEnabled());
    create.selectCatalogue(kSpaceMarines);
    create.resize(420, 640);
    saveScreenshot(create, u"create_roster_narrow"_qs);
    create.resize(1100, 640);
    saveScreenshot(create, u"create_roster_wide"_qs);
}

TEST_F(EditRosterScreenTest, FavouriteCataloguesComeFirstAndOutliveTheScreen)
{
    AppController &app = makeController();
    {
        CreateRosterScreen create(app);
        runTask(create.start());
        runTask(create.applyGameSystem(kTenthMain));
        // With no catalogue selected, the favourite button is disabled; `toggleFavorite` is called
        // by id instead.
        create.catalogueBox()->setCurrentIndex(-1);
        EXPECT_FALSE(create.favoriteButton()->isEnabled());
        create.toggleFavorite(kSpaceMarines);
        settle();
    }
    // A new screen must read the favourite stored by the destroyed one.
    CreateRosterScreen again(app);
    runTask(again.start());
    runTask(again.applyGameSystem(kTenthMain));
    ASSERT_GT(again.catalogueBox()->count(), 1);
    EXPECT_EQ(again.catalogueBox()->itemData(0).toString(), kSpaceMarines);
    // A favourite is listed first, with a star before its name.
    EXPECT_EQ(again.catalogueBox()->itemText(0), u"★  "_qs + kSpaceMarines);
    again.selectCatalogue(kSpaceMarines);
    EXPECT_EQ(again.favoriteButton()->toolTip(), u"Remove from favorites");
    // Toggling again removes the favourite, moves it off the first slot and switches the tooltip
    // back.
    again.toggleFavorite(kSpaceMarines);
    EXPECT_NE(again.catalogueBox()->itemData(0).toString(), kSpaceMarines);
    EXPECT_EQ(again.favoriteButton()->toolTip(), u"Add to favorites");
    settle();
}

TEST(CreateRosterOffers, ForceEntriesAndCataloguesFollowTheirRules)
{
    const QStringList forces{u"Army Roster"_qs, u"Boarding Actions"_qs, u"Crusade Force"_qs};
    // For "wh40k-10e", "Boarding Actions" is left out; for "wh40k-KS", only "Army Roster" is
    // offered.
    EXPECT_EQ(CreateRosterScreen::offeredForceEntries(forces, u"wh40k-10e"_qs),
              (QStringList{u"Army Roster"_qs, u"Crusade Force"_qs}));
    EXPECT_EQ(CreateRosterScreen::offeredForceEntries(forces, u"wh40k-KS"_qs), QStringList{u"Army Roster"_qs});
    // "Library - Titans", "Unaligned Forces" and "Aeldari - Ynnari" are dropped, and the rest must
    // come back in the order shown.
    EXPECT_EQ(CreateRosterScreen::offeredCatalogues({u"b"_qs, u"Imperium - Space Marines"_qs, u"Library - Titans"_qs,
                                                     u"Unaligned Forces"_qs, u"Aeldari - Ynnari"_qs, u"Aeldari"_qs}),
              (QStringList{u"Aeldari"_qs, u"Imperium - Space Marines"_qs, u"b"_qs}));
}

} // namespace
} // namespace kestrine::test
