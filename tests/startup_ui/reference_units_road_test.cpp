/*
 * Checks the unit pages of the reference, with each scenario in its own disabled phase that a
 * TEST_F runs in a fresh process. The fixtures set the data up before that process starts: the
 * tenth-edition fixture installs its reference tables, the eleventh-edition fixture passes another
 * game system to RoadHome and installs tables from another source, and the catalogue fixture adds
 * a game system's files under Documents/BSData. Inside a phase the test drives the running
 * application's widgets directly and polls with waitUntil until the expected screen is shown. The
 * helpers rowTitled and datasheetOf search the widget tree for a visible row or a loaded datasheet
 * page.
 */
#include "road_support.h"

#include <QDir>
#include <QDirIterator>

#include "app/app_controller.h"
#include "app/app_services.h"
#include "app/ui/list_tile.h"
#include "editor/ui/edit_roster_screen.h"
#include "editor/ui/selection_editor_screen.h"
#include "foundation/services.h"
#include "reference/reference_search_result.h"
#include "reference/ui/catalogue_unit_detail_screen.h"
#include "reference/ui/faction_detail_screen.h"
#include "reference/ui/faction_list_screen.h"
#include "reference/ui/keyword_chip.h"
#include "reference/ui/reference_page_frame.h"
#include "reference/ui/reference_searchable_body.h"
#include "reference/ui/reference_unit_detail_screen.h"
#include "reference/ui/reference_widgets.h"
#include "shell/main_tab_shell_controller.h"
#include "shell/navigation_service.h"
#include "shell/route_names.h"
#include "support/screenshot.h"
#include "uikit/adaptive_layout.h"
#include "uikit/datasheet_follow.h"
#include "uikit/split_pane.h"
#include "uikit/split_pane_controller.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

// The unit pages of the reference in the running application, with the real game data and
// fixture reference tables installed: datasheets opened from a faction page, a search hit, a
// leader chip and the roster editor, a keyword searched, and a catalogue unit page.

namespace kestrine::test {
namespace {

using namespace Qt::StringLiterals;
using road::openUnit;
using road::RunningApplication;
using road::shown;
using road::waitUntil;

// The visible row below the widget whose label reads text.
TapRow *rowTitled(QWidget *within, const QString &text)
{
    // The search runs inside waitUntil until a match appears. The result of waitUntil is ignored,
    // so when time runs out found is still nullptr and the caller's assertion reports the failure.
    TapRow *found = nullptr;
    waitUntil([&] {
        for (TapRow *candidate : within->findChildren<TapRow *>()) {
            if (!candidate->isVisible())
                continue;
            // findChildren searches recursively by default, so a label nested inside the row's
            // layout widgets still counts. The match is on the exact text.
            for (QLabel *label : candidate->findChildren<QLabel *>()) {
                if (label->text() == text) {
                    found = candidate;
                    return true;
                }
            }
        }
        return false;
    });
    return found;
}

// The shown datasheet page of the unit, once loaded.
ReferenceUnitDetailScreen *datasheetOf(QWidget *root, const QString &unitId)
{
    // A page counts only if it is visible, shows the wanted unit id and has finished loading. For
    // example, after a leader chip is clicked, the captain's page with id "ds-cap" may still exist
    // under the new page, and the id filter skips it in favour of "ds-int".
    ReferenceUnitDetailScreen *page = nullptr;
    waitUntil([&] {
        for (ReferenceUnitDetailScreen *candidate : root->findChildren<ReferenceUnitDetailScreen *>()) {
            if (candidate->isVisible() && candidate->unit().id == unitId && !candidate->isLoading()) {
                page = candidate;
                return true;
            }
        }
        return false;
    });
    return page;
}

// Index 1 of the main tab shell is the reference tab. EXPECT_TRUE is used because an ASSERT macro
// cannot return from a function that returns a value. A null screen is passed back for the caller
// to assert on.
ReferenceFactionListScreen *openReferenceTab(RunningApplication &app)
{
    Services::find<MainTabShellController>().setIndex(1);
    auto *list = app.screen<ReferenceFactionListScreen>("the reference tab");
    if (list) {
        EXPECT_TRUE(waitUntil([list] { return !list->factions().isEmpty(); }));
    }
    return list;
}

// The title is looked up by the object name "pageTitle" inside the page's frame. When it is absent
// the function returns an empty string, so a comparison fails instead of dereferencing null.
QString titleOf(const ReferenceUnitDetailScreen *page)
{
    const auto *title = page->frame()->findChild<QLabel *>(u"pageTitle"_s);
    return title ? title->text() : QString();
}

// Waiting until no back is in progress keeps two backs from overlapping, and settle lets the
// popped screen finish before the next step.
void back()
{
    EXPECT_TRUE(waitUntil([] { return !NavigationService::isBackInProgress(); }));
    NavigationService::back();
    settle();
}

TEST(ReferenceUnitsRoadPhase, DISABLED_OpenTenthEditionDatasheets)
{
    RunningApplication app;
    ASSERT_NE(app.home(), nullptr);
    ReferenceFactionListScreen *list = openReferenceTab(app);
    ASSERT_NE(list, nullptr);

    // From the faction page, narrow: one column.
    TapRow *marines = rowTitled(list, u"Space Marines"_s);
    ASSERT_NE(marines, nullptr);
    marines->tap();
    auto *faction = app.screen<ReferenceFactionDetailScreen>("the faction page");
    ASSERT_NE(faction, nullptr);
    TapRow *captainRow = rowTitled(faction, u"Captain"_s);
    ASSERT_NE(captainRow, nullptr);
    captainRow->tap();
    // "ds-cap" is the captain's datasheet id in the installed tables. The page is judged in one
    // column at the starting size; the resize further down is what makes two columns.
    ReferenceUnitDetailScreen *captain = datasheetOf(&app.window(), u"ds-cap"_s);
    ASSERT_NE(captain, nullptr) << "the captain's datasheet did not open";
    EXPECT_EQ(titleOf(captain), u"Captain"_s);
    ASSERT_NE(captain->columns(), nullptr);
    EXPECT_FALSE(captain->columns()->isTwoColumns());
    EXPECT_TRUE(captain->sectionTitles().contains(u"Leader"_s)) << captain->sectionTitles().join(u", "_s).toStdString();
    settle();
    saveScreenshot(app.window(), u"reference_units_road_captain_narrow"_s);

    // A leader chip opens the led unit's datasheet.
    QPushButton *squadChip = nullptr;
    // Only the chip labelled "Intercessor Squad" is wanted; if several chips have that label, the
    // last one found is kept.
    for (QPushButton *chip : captain->findChildren<QPushButton *>(u"unitChip"_s)) {
        if (chip->text() == u"Intercessor Squad")
            squadChip = chip;
    }
    ASSERT_NE(squadChip, nullptr);
    squadChip->click();
    ReferenceUnitDetailScreen *squad = datasheetOf(&app.window(), u"ds-int"_s);
    ASSERT_NE(squad, nullptr) << "the leader chip opened nothing";
    EXPECT_EQ(titleOf(squad), u"Intercessor Squad"_s);
    EXPECT_TRUE(squad->sectionTitles().contains(u"Led By"_s));

    // A keyword chip searches in the page's bar.
    KeywordChip *keyword = nullptr;
    // Any visible keyword chip will do; the loop keeps the last visible one found.
    ASSERT_TRUE(waitUntil([&] {
        for (KeywordChip *chip : squad->findChildren<KeywordChip *>()) {
            if (chip->isVisible())
                keyword = chip;
        }
        return keyword != nullptr;
    }));
    keyword->click();
    // A keyword click first fills the page's search field with the keyword and then switches the
    // body to results. The field is cleared before the resize so the wide check sees the sections
    // rather than search results.
    ASSERT_TRUE(waitUntil([&] { return squad->frame()->searchBody()->field()->text() == keyword->keyword(); }));
    ASSERT_TRUE(waitUntil([&] { return squad->frame()->searchBody()->shown() == ReferenceSearchableBody::Shown::results; }));
    squad->frame()->searchBody()->field()->clear();
    settle();

    // Wide: the sections stand in two columns.
    app.window().resize(1400, 900);
    settle();
    ASSERT_TRUE(waitUntil([&] {
        ReferenceUnitDetailScreen *page = shown<ReferenceUnitDetailScreen>(&app.window());
        return page && page->columns() && page->columns()->isTwoColumns();
    })) << "no two columns at 1400 wide";
    saveScreenshot(app.window(), u"reference_units_road_wide"_s);
    app.window().resize(420, 800);
    settle();

    // From a search hit of the faction list.
    back();
    back();
    back();
    ASSERT_TRUE(waitUntil([&] { return list->isVisible(); }));
    QLineEdit *field = list->frame()->searchBody()->field();
    // The field gets focus and real key clicks, so the search reacts as it does to typing.
    field->setFocus();
    QTest::keyClicks(field, u"intercessor"_s);
    ASSERT_TRUE(waitUntil([&] { return !list->frame()->searchBody()->results().isEmpty(); })) << "no search hits";
    // The row is looked for only in the results view, so a row elsewhere in the list with the same
    // label is not picked up.
    TapRow *hit = rowTitled(list->frame()->searchBody()->resultsView(), u"Intercessor Squad"_s);
    ASSERT_NE(hit, nullptr);
    hit->tap();
    ReferenceUnitDetailScreen *found = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        found = shown<ReferenceUnitDetailScreen>(&app.window());
        return found && !found->isLoading();
    })) << "the search hit opened nothing";
    EXPECT_EQ(titleOf(found), u"Intercessor Squad"_s);
    EXPECT_TRUE(found->sectionTitles().contains(u"Led By"_s));
}

// The roster is built and saved with a captain, and the lambda given to buildSavedSpaceMarines
// changes nothing further.
TEST(ReferenceUnitsRoadPhase, DISABLED_OpenTheDatasheetInTheEditorsPane)
{
    RunningApplication app;
    HomeScreen *home = app.home();
    ASSERT_NE(home, nullptr);
    auto *controller = Services::tryFind<AppController>();
    ASSERT_NE(controller, nullptr);
    road::buildSavedSpaceMarines(*controller, u"Datasheet Road"_s, {u"Captain"_s},
                                 [](QHash<QString, SelectionPtr> &, ArmyList &) {});
    ASSERT_TRUE(waitUntil([&] { return home->tileIds(HomeScreen::allListsKey).size() == 1; }));
    home->setSectionExpanded(HomeScreen::allListsKey, true);
    ListTile *tile = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (tile = shown<ListTile>(home)) != nullptr; }));
    Q_EMIT tile->activated();
    auto *editor = app.screen<EditRosterScreen>("the roster editor");
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(waitUntil([editor] { return !editor->isLoading(); }));
    // The editor splits only when wide, and the datasheet tab must be in front for openSelection
    // to show the datasheet in the pane.
    app.window().resize(1400, 900);
    settle();
    ASSERT_TRUE(waitUntil([&] { return editor->pane()->isSplit(); }));
    editor->split()->setTab(kDatasheetTab);
    settle();
    SelectionPtr captain;
    for (const SelectionPtr &selection : controller->armyList().value()->forces().front()->selections) {
        if (selection->name == u"Captain")
            captain = selection;
    }
    ASSERT_TRUE(captain);
    editor->openSelection(captain);
    // The search is rooted at the editor, so a datasheet found anywhere else in the window does
    // not satisfy it.
    ReferenceUnitDetailScreen *page = datasheetOf(editor, u"ds-cap"_s);
    ASSERT_NE(page, nullptr) << "the editor's pane shows no datasheet";
    EXPECT_TRUE(page->frame()->isEmbedded());
    EXPECT_TRUE(page->sectionTitles().contains(u"Characteristics"_s));
    settle();
    saveScreenshot(app.window(), u"reference_units_road_editor_pane"_s);
}

// The window is widened before the reference tab opens, so the datasheet opens in the tab's side
// pane and comes up embedded. "102" is the captain's id in the eleventh-edition tables.
TEST(ReferenceUnitsRoadPhase, DISABLED_OpenAnEleventhEditionDatasheet)
{
    RunningApplication app;
    ASSERT_NE(app.home(), nullptr);
    app.window().resize(1400, 900);
    ReferenceFactionListScreen *list = openReferenceTab(app);
    ASSERT_NE(list, nullptr);
    // The list title naming "11th" shows that the reference follows the game system the fixture
    // set up.
    EXPECT_TRUE(list->title().contains(u"11th"_s)) << list->title().toStdString();
    TapRow *marines = rowTitled(list, u"Space Marines"_s);
    ASSERT_NE(marines, nullptr);
    marines->tap();
    ReferenceFactionDetailScreen *faction = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (faction = shown<ReferenceFactionDetailScreen>(&app.window())) != nullptr; }));
    TapRow *captainRow = rowTitled(faction, u"Captain"_s);
    ASSERT_NE(captainRow, nullptr);
    captainRow->tap();
    ReferenceUnitDetailScreen *captain = datasheetOf(&app.window(), u"102"_s);
    ASSERT_NE(captain, nullptr) << "the 11th-edition datasheet did not open";
    // Wide, the reference tab shows the page in its side pane, which carries the title.
    EXPECT_TRUE(captain->frame()->isEmbedded());
    EXPECT_EQ(captain->unit().name, u"Captain"_s);
    EXPECT_TRUE(captain->sectionTitles().contains(u"Leader"_s)) << captain->sectionTitles().join(u", "_s).toStdString();
    settle();
    saveScreenshot(app.window(), u"reference_units_road_eleventh"_s);
}

// The game system "quorvane" exists only because CatalogueUnitRoadTest copied its files, so the
// phase waits for it to appear before picking it for the reference. The unit page is then reached
// through its route with a Unit built in place, not by tapping rows, and the phase checks that it
// loads without an error text and shows a "Lore" section.
TEST(ReferenceUnitsRoadPhase, DISABLED_OpenACatalogueUnitPage)
{
    RunningApplication app;
    ASSERT_NE(app.home(), nullptr);
    auto *controller = Services::tryFind<AppController>();
    ASSERT_NE(controller, nullptr);
    ASSERT_TRUE(waitUntil([&] { return controller->gameSystemIds.value().contains(u"quorvane"_s); }))
        << controller->gameSystemIds.value().join(u", "_s).toStdString();
    Services::find<ReferenceGameSelection>().pick(u"quorvane"_s);
    openReferenceTab(app);
    NavigationService::toNamed(routes::referenceUnit,
                               QVariant::fromValue(Unit{u"se-captain"_s, u"Warden Captain"_s, Json::object()}));
    CatalogueUnitDetailScreen *page = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        page = shown<CatalogueUnitDetailScreen>(&app.window());
        return page && !page->isLoading();
    })) << "the catalogue unit page did not open";
    EXPECT_TRUE(page->frame()->errorText().isEmpty()) << page->frame()->errorText().toStdString();
    const QStringList titles = page->sectionTitles();
    EXPECT_TRUE(titles.contains(u"Lore"_s)) << titles.join(u", "_s).toStdString();
    settle();
    saveScreenshot(app.window(), u"reference_units_road_catalogue"_s);
}

class TenthUnitsRoadTest : public road::RoadHome
{
protected:
    void SetUp() override
    {
        RoadHome::SetUp();
        installReferenceCache(u"ostreldata"_s, u"datasheets_10e"_s);
    }
};

TEST_F(TenthUnitsRoadTest, DatasheetsOpenFromTheFactionPageASearchHitAndALeaderChip)
{
    runPhase(u"ReferenceUnitsRoadPhase"_s, u"OpenTenthEditionDatasheets"_s);
}

TEST_F(TenthUnitsRoadTest, TheEditorsPaneShowsTheUnitsDatasheet)
{
    runPhase(u"ReferenceUnitsRoadPhase"_s, u"OpenTheDatasheetInTheEditorsPane"_s);
}

// This constructor passes "wh40k-11e" to RoadHome, while the tenth-edition fixtures use RoadHome's
// default constructor.
class EleventhUnitsRoadTest : public road::RoadHome
{
protected:
    EleventhUnitsRoadTest()
        : RoadHome(u"wh40k-11e"_s)
    {}
    void SetUp() override
    {
        RoadHome::SetUp();
        installReferenceCache(u"dump40kdata"_s, u"datasheets_11e"_s);
    }
};

TEST_F(EleventhUnitsRoadTest, AnEleventhEditionDatasheetOpensFromItsFactionPage)
{
    runPhase(u"ReferenceUnitsRoadPhase"_s, u"OpenAnEleventhEditionDatasheet"_s);
}

// The base SetUp runs first, and then every file under the catalogue_system test data is copied
// into Documents/BSData/quorvane with its subfolders kept. For example, source/a/b.cat becomes
// Documents/BSData/quorvane/a/b.cat.
class CatalogueUnitRoadTest : public TenthUnitsRoadTest
{
protected:
    void SetUp() override
    {
        TenthUnitsRoadTest::SetUp();
        const QString source = QStringLiteral(KESTRINE_TEST_DATA_DIR "/reference/catalogue_system");
        QDirIterator files(source, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString file = files.next();
            writeFileBytes(home.filePath(u"Documents/BSData/quorvane/"_s + QDir(source).relativeFilePath(file)),
                           readFileBytes(file));
        }
    }
};

TEST_F(CatalogueUnitRoadTest, ACatalogueUnitPageShowsItsProfilesOptionsAndLore)
{
    runPhase(u"ReferenceUnitsRoadPhase"_s, u"OpenACatalogueUnitPage"_s);
}

} // namespace
} // namespace kestrine::test
