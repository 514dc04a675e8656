/*
 * Checks the roster editor's reference action in a phase that runs in a process of its own. The
 * ReferenceRoadTest fixture installs the fixture reference tables in SetUp, and its one TEST_F
 * runs the phase by suite and test name. The phase builds and saves a roster holding one unit the
 * tables match and one they do not, then opens it from the home screen. It taps the reference
 * button of each unit in a narrow window, then opens the unmatched unit again in a wide window
 * with the datasheet tab in front. It reads the outcomes from the opened page and from the message
 * bars a RecordingPresenter catches.
 */
#include "road_support.h"

#include "app/app_controller.h"
#include "app/ui/list_tile.h"
#include "editor/ui/edit_roster_screen.h"
#include "editor/ui/selection_editor_screen.h"
#include "editor/ui/unit_row.h"
#include "foundation/services.h"
#include "shell/navigation_service.h"
#include "reference/ui/reference_unit_detail_screen.h"
#include "support/screenshot.h"
#include "uikit/datasheet_follow.h"
#include "uikit/split_pane.h"
#include "uikit/split_pane_controller.h"

#include <QToolButton>

// The reference action of the roster editor in the running application, with the real
// 10th-edition data and fixture reference tables installed: a matched unit opens its reference
// page, an unmatched one says so.

namespace kestrine::test {
namespace {

using namespace Qt::StringLiterals;
using road::openUnit;
using road::RunningApplication;
using road::shown;
using road::waitUntil;

// The reference tables installed by the fixture must have an entry for this name, and the phase
// expects none for kUnmatched; both must also be entries of the Space Marines catalogue, since
// buildList adds them from it.
const QString kMatched = u"Captain"_s;
const QString kUnmatched = u"Predator Destructor"_s;

// The game system is loaded before the catalogue that depends on it. The list is saved, and the
// wait for savesInFlight to reach zero lets the write finish before loadArmyLists runs, so the
// home screen can find exactly one list on disk.
void buildList(AppController &app)
{
    runTask(app.loadGameSystem(kTenthMain));
    runTask(app.loadCatalogue(kTenthMain, kSpaceMarines));
    app.populateSharedSelectionEntries(true);
    const ArmyListPtr list =
        runTask(app.createRoster(u"Reference Road"_s, kTenthMain, kSpaceMarines, forceEntry(app, u"Army Roster"_s)));
    app.loadArmyList(list);
    const ForcePtr force = list->forces().front();
    for (const QString &name : {kMatched, kUnmatched})
        runTask(addSelectionFromEntry(force, linkedEntry(app, name)));
    ArmyListUpdateOptions options;
    options.recalculate = true;
    app.updateArmyList(list, options);
    runTask(app.saveArmyList(list));
    EXPECT_TRUE(waitUntil([&] { return app.savesInFlight(list->id) == 0; }));
    runTask(app.loadArmyLists());
}

// The DISABLED_ prefix stops a plain test run from executing this phase. It runs only in a process
// started with disabled tests allowed, such as runPhaseProcess starts, under the home folder the
// fixture prepared.
TEST(ReferenceRoadPhase, DISABLED_OpenTheDatasheetsOfTheUnits)
{
    RunningApplication app;
    HomeScreen *home = app.home();
    ASSERT_NE(home, nullptr);
    auto *controller = Services::tryFind<AppController>();
    ASSERT_NE(controller, nullptr);
    buildList(*controller);
    // Exactly one tile is expected, the list buildList saved; a leftover list would show a second
    // tile.
    ASSERT_TRUE(waitUntil([&] { return home->tileIds(HomeScreen::allListsKey).size() == 1; }));
    home->setSectionExpanded(HomeScreen::allListsKey, true);
    ListTile *tile = nullptr;
    // The tile is assigned inside the condition, so once the wait succeeds it points at the shown
    // tile.
    ASSERT_TRUE(waitUntil([&] { return (tile = shown<ListTile>(home)) != nullptr; }));
    Q_EMIT tile->activated();
    auto *editor = app.screen<EditRosterScreen>("the roster editor");
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(waitUntil([editor] { return !editor->isLoading(); }));
    settle();

    EditSelectionScreen *captain = openUnit(*editor, kMatched);
    ASSERT_NE(captain, nullptr);
    ASSERT_TRUE(captain->referenceButton()->isVisible());
    captain->referenceButton()->click();
    ReferenceUnitDetailScreen *page = nullptr;
    // The page is pushed after the click rather than during it, so the test polls for it.
    ASSERT_TRUE(waitUntil([&] { return (page = shown<ReferenceUnitDetailScreen>(&app.window())) != nullptr; }))
        << "the reference page did not open";
    EXPECT_EQ(page->unit().name, kMatched);
    settle();
    saveScreenshot(app.window(), u"reference_road_unit"_s);

    // Each back waits for the previous navigation to finish. The first back closes the reference
    // page, and the second closes the captain's selection screen so the editor is in front again.
    ASSERT_TRUE(waitUntil([] { return !NavigationService::isBackInProgress(); }));
    NavigationService::back();
    ASSERT_TRUE(waitUntil([&] { return shown<ReferenceUnitDetailScreen>(&app.window()) == nullptr; }));
    ASSERT_TRUE(waitUntil([] { return !NavigationService::isBackInProgress(); }));
    NavigationService::back();
    ASSERT_TRUE(waitUntil([&] { return editor->isVisible(); }));
    settle();

    // While recording is in scope, message bars go to bars, where the test can read them, instead
    // of onto the screen.
    RecordingPresenter bars;
    ScopedMessageBarPresenter recording(bars);
    EditSelectionScreen *predator = openUnit(*editor, kUnmatched);
    ASSERT_NE(predator, nullptr);
    predator->referenceButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !bars.bars.empty(); })) << "no message for the unmatched unit";
    // In the narrow window the text has no final period, for example "No reference found for
    // Predator Destructor"; the wide path below expects one.
    EXPECT_EQ(bars.bars.back().message, u"No reference found for "_s + kUnmatched);
    EXPECT_EQ(shown<ReferenceUnitDetailScreen>(&app.window()), nullptr);

    // Wide, with the datasheet tab in front: a tap on the unmatched unit says it has no datasheet.
    ASSERT_TRUE(waitUntil([] { return !NavigationService::isBackInProgress(); }));
    // This closes the Predator's selection screen, since the unmatched reference opened no page.
    NavigationService::back();
    ASSERT_TRUE(waitUntil([&] { return editor->isVisible(); }));
    // At 1400 wide the editor splits into a list and a side pane, whose datasheet tab is then
    // brought to the front.
    app.window().resize(1400, 900);
    settle();
    ASSERT_TRUE(waitUntil([&] { return editor->pane()->isSplit(); }));
    editor->split()->setTab(kDatasheetTab);
    settle();
    // Clearing the bar from the narrow check keeps the wait below from passing on that old bar.
    bars.bars.clear();
    const ArmyListPtr list = controller->armyList().value();
    SelectionPtr unmatched;
    for (const SelectionPtr &selection : list->forces().front()->selections) {
        if (selection->name == kUnmatched)
            unmatched = selection;
    }
    ASSERT_TRUE(unmatched);
    // Opening the selection in the split shows its datasheet in the pane instead of pushing a
    // selection screen, so the missing datasheet comes out as a bar with a title.
    editor->openSelection(unmatched);
    ASSERT_TRUE(waitUntil([&] { return !bars.bars.empty(); })) << "no bar for the unmatched unit";
    EXPECT_EQ(bars.bars.back().title, u"No datasheet"_s);
    EXPECT_EQ(bars.bars.back().message, u"No reference found for "_s + kUnmatched + u'.');
    saveScreenshot(app.window(), u"reference_road_wide"_s);
}

// The fixture installs the reference tables after the base setup has prepared the home folder that
// the phase process will use.
class ReferenceRoadTest : public road::RoadHome
{
protected:
    void SetUp() override
    {
        RoadHome::SetUp();
        installReferenceCache(u"ostreldata"_s, u"matching_10e"_s);
    }
};

TEST_F(ReferenceRoadTest, TheEditorsReferenceActionOpensTheMatchedUnit)
{
    // The suite and test names are given without the DISABLED_ prefix the phase carries.
    runPhase(u"ReferenceRoadPhase"_s, u"OpenTheDatasheetsOfTheUnits"_s);
}

} // namespace
} // namespace kestrine::test
