/*
 * Tests HomeScreen and its helpers on a plain AppFixture. It covers tile content, the home route's
 * guard and the dimmed Edit entry for frozen lists, sorting and searching, and unreadable list
 * files. It also covers width limits with long names, single submission from a prompt, folder
 * creation and reordering, and the duplicate, rename and delete dialogs. Further checks cover the
 * static tile text and menu builders and the update button's confirm-then-sweep flow. makeList
 * builds deterministic lists from an index, so the expected faction, points, names and frozen
 * state can be derived. populated saves count such lists and reloads metadata before a screen is
 * built.
 */
#include "app/ui/add_game_system_dialog.h"
#include "app/ui/dimmed_menu_action.h"
#include "app/ui/home_routes.h"
#include "app/ui/home_screen.h"
#include "app/ui/home_tile_text.h"
#include "app/ui/list_tile.h"
#include "app/ui/text_prompt_dialog.h"

#include "home_fixture.h"

#include "app/app_fixture.h"
#include "data_updates/game_system_links.h"
#include "gamedata/army_list_sort.h"
#include "shell/route_names.h"
#include "shell/ui/mobile_navigation_guard.h"
#include "shell/ui/route_pages.h"
#include "support/screenshot.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace kestrine;
using namespace kestrine::test;
using namespace Qt::StringLiterals;

namespace {

// The fixture registers FakeAvailableUpdates and clears the link cache before each test, so every
// screen finds an update service and no cached links.
class HomeScreenTest : public AppFixture
{
protected:
    HomeScreenTest()
    {
        GameSystemLinks::clearCache();
        Services::add<AvailableDataUpdates>(std::make_shared<FakeAvailableUpdates>());
    }

    // The index drives every field. Example, i = 6: id "list-06"; name letter 'A' + (6*7)%26 = 'A'
    // + 16 = 'Q', giving "Roster Q6"; catalogue 6 % 5 = 1, "Xenos - Orks"; points 500 + 822 % 1500
    // = 1322; frozen because 6 % 6 == 0.
    ArmyListPtr makeList(int i)
    {
        static const QStringList catalogues{u"Imperium - Space Marines"_s, u"Xenos - Orks"_s, u"Chaos - Death Guard"_s,
                                            u"Imperium - Adepta Sororitas"_s, u"Xenos - T'au Empire"_s};
        ArmyList::Fields fields;
        // Zero-padding to two digits keeps ids such as "list-06" and "list-11" the same width.
        fields.id = u"list-%1"_s.arg(i, 2, 10, QLatin1Char('0'));
        fields.name = u"Roster %1"_s.arg(QChar(u'A' + (i * 7) % 26)) + QString::number(i);
        fields.gameSystemId = kTenthMain;
        fields.gameSystemName = kTenthMain;
        fields.catalogue = catalogues.at(i % catalogues.size());
        // Points always fall between 500 and 1999, since the remainder is below 1500.
        fields.points = 500 + (i * 137) % 1500;
        if (i % 6 == 0)
            fields.frozenAt = u"2026-11-02T10:00:00Z"_s;
        return std::make_shared<ArmyList>(std::move(fields));
    }

    AppController &populated(int count)
    {
        // Tests call this once per test, before any screen is built.
        AppController &app = makeController();
        for (int i = 0; i < count; ++i)
            EXPECT_TRUE(runTask(app.saveArmyList(makeList(i))));
        // Reloads so the saved lists appear in armyListMetadata.
        runTask(app.loadArmyLists(true));
        return app;
    }

    // Returns names in the order of ids; an id with no row adds nothing. The const_cast is needed
    // because armyListMetadata is called on a non-const controller.
    static QStringList namesOf(const AppController &app, const QStringList &ids)
    {
        QStringList names;
        for (const QString &id : ids) {
            for (const auto &row : const_cast<AppController &>(app).armyListMetadata().value()) {
                if (row.id == id)
                    names << row.name;
            }
        }
        return names;
    }

    static void settle() { QTest::qWait(50); }

    // Lets the reloads the dialogs started finish before the controller goes.
    void TearDown() override { QTest::qWait(300); }
};

TEST_F(HomeScreenTest, ListsSavedRostersWithFactionPointsAndFrozenBadge)
{
    // Checks list-06 from the worked example: "Orks - 10e", 1322 pts and a frozen badge. list-01
    // gets no badge because 1 % 6 != 0.
    AppController &app = populated(30);
    HomeScreen screen(app);
    screen.resize(420, 800);
    screen.show();
    screen.setSectionExpanded(HomeScreen::allListsKey, true);
    settle();
    const QStringList ids = screen.tileIds(HomeScreen::allListsKey);
    ASSERT_EQ(ids.size(), 30);
    auto *tile = screen.findChild<ListTile *>(u"list_list-06"_s);
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->findChild<QLabel *>(u"tileFaction"_s)->text(), u"Orks - 10e"_s);
    EXPECT_EQ(tile->findChild<QLabel *>(u"tilePoints"_s)->text(), u"1322 pts"_s);
    EXPECT_NE(tile->findChild<QLabel *>(u"tileFrozen"_s), nullptr);
    EXPECT_EQ(screen.findChild<ListTile *>(u"list_list-01"_s)->findChild<QLabel *>(u"tileFrozen"_s), nullptr);
    saveScreenshot(screen, u"home_narrow"_s);
    screen.resize(1300, 800);
    settle();
    saveScreenshot(screen, u"home_wide"_s);
}

TEST_F(HomeScreenTest, TheHomeRouteNeverLeavesAndDimsEditOnFrozenLists)
{
    AppController &app = populated(2);
    // The no-op deleter lets the service registry hold the fixture's controller without deleting
    // it.
    Services::add<AppController>(std::shared_ptr<AppController>(&app, [](AppController *) {}));
    // Resetting before registering starts the route table empty. Resetting again after the build
    // keeps these registrations out of later tests.
    RoutePages::reset();
    registerHomeRoutes();
    std::unique_ptr<QWidget> page(RoutePages::build(RouteRequest{routes::homeScreen, {}}));
    RoutePages::reset();
    auto *guard = qobject_cast<MobileNavigationGuard *>(page.get());
    ASSERT_NE(guard, nullptr);
    EXPECT_EQ(guard->routeName(), routes::homeScreen);
    // The home route refuses to be left and does not handle back.
    EXPECT_FALSE(guard->canLeave());
    EXPECT_FALSE(guard->handleBack());

    auto *screen = qobject_cast<HomeScreen *>(guard->page());
    ASSERT_NE(screen, nullptr);
    page->resize(420, 800);
    page->show();
    screen->setSectionExpanded(HomeScreen::allListsKey, true);
    settle();
    // Opens the tile's menu through its button and returns the "Edit" action, or nullptr when
    // there is no menu or no such entry.
    const auto editEntry = [&](const QString &id) -> QAction * {
        screen->findChild<ListTile *>(u"list_"_s + id)->findChild<QToolButton *>(u"tileMenuButton"_s)->click();
        auto *menu = screen->findChild<QMenu *>(u"tileMenu"_s);
        for (QAction *action : menu ? menu->actions() : QList<QAction *>{}) {
            if (action->text() == u"Edit")
                return action;
        }
        return nullptr;
    };
    QAction *open = editEntry(u"list-01"_s);
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(qobject_cast<DimmedMenuAction *>(open), nullptr);
    // The action's parent is the menu. Closing it keeps the next editEntry call from finding this
    // menu again.
    qobject_cast<QWidget *>(open->parent())->close();
    settle();

    // list-00 is frozen (0 % 6 == 0), so its Edit entry is a DimmedMenuAction drawn at 0.4
    // opacity.
    auto *frozen = qobject_cast<DimmedMenuAction *>(editEntry(u"list-00"_s));
    ASSERT_NE(frozen, nullptr);
    EXPECT_DOUBLE_EQ(frozen->opacity(), 0.4);
    const ArmyListPtr before = app.armyList().value();
    // Triggering it shows "List is Frozen" and leaves the controller's current list untouched.
    frozen->trigger();
    settle();
    EXPECT_TRUE(presenter.titles().contains(u"List is Frozen"_s));
    EXPECT_EQ(app.armyList().value(), before);
}

TEST_F(HomeScreenTest, SortsByEveryKeyInBothDirectionsAndSearches)
{
    AppController &app = populated(12);
    HomeScreen screen(app);
    screen.show();
    screen.setSectionExpanded(HomeScreen::allListsKey, true);
    // The expected order is the metadata stable-sorted with ArmyListSort::compare, so ties keep
    // their metadata order.
    for (const QString &key : {u"lastModified"_s, u"name"_s, u"detachment"_s, u"faction"_s, u"force"_s, u"gameSystem"_s,
                              u"points"_s}) {
        for (const bool ascending : {true, false}) {
            runTask(app.setAllListsSortBy(key));
            runTask(app.setAllListsSortAscending(ascending));
            settle();
            std::vector<ArmyListMetadata> expected = app.armyListMetadata().value();
            std::stable_sort(expected.begin(), expected.end(), [&](const auto &a, const auto &b) {
                return ArmyListSort::compare(a, b, ascending, key) < 0;
            });
            QStringList expectedIds;
            for (const auto &row : expected)
                expectedIds << row.id;
            EXPECT_EQ(screen.tileIds(HomeScreen::allListsKey), expectedIds) << key.toStdString() << ascending;
        }
    }
    runTask(app.setAllListsSortBy(u"points"_s));
    runTask(app.setAllListsSortAscending(true));
    settle();
    auto *direction = screen.findChild<QToolButton *>(u"directionButton"_s);
    EXPECT_EQ(direction->toolTip(), u"Ascending"_s);

    // Among indices 0 to 11, i % 5 == 1 gives 1, 6 and 11, the three Orks lists. The padded,
    // upper-case query still finds them.
    screen.searchField()->setText(u"  ORKS "_s);
    QStringList orks = screen.tileIds(HomeScreen::allListsKey);
    EXPECT_EQ(orks.size(), 3);
    for (const QString &id : orks)
        EXPECT_TRUE(id == u"list-01" || id == u"list-06" || id == u"list-11") << id.toStdString();
    // A query matching nothing leaves no tiles and shows the empty text label.
    screen.searchField()->setText(u"nothing like this"_s);
    EXPECT_TRUE(screen.tileIds(HomeScreen::allListsKey).isEmpty());
    EXPECT_NE(screen.findChild<QLabel *>(u"emptyText"_s), nullptr);
    screen.searchField()->clear();
    EXPECT_EQ(screen.tileIds(HomeScreen::allListsKey).size(), 12);
}

TEST_F(HomeScreenTest, UnreadableListFilesAreCountedAndLeftAsTheyAre)
{
    // Chopping the last 12 characters cuts the XML off before its end.
    QString truncated = ArmyListParser::generateXml(*makeList(90));
    truncated.chop(12);
    // 600 nested elements build a deeply nested but otherwise well-formed file.
    const QString deep = u"<roster id=\"deep\" name=\"Deep\">"_s + u"<a>"_s.repeated(600) + u"</a>"_s.repeated(600) +
                         u"</roster>"_s;
    ArmyListPtr unsafe = makeList(91);
    // An id with a parent-directory part is written into the XML unchanged.
    unsafe->id = u"../escape"_s;
    const QMap<QString, QString> broken{{u"cut"_s, truncated}, {u"deep"_s, deep},
                                        {u"unsafe"_s, ArmyListParser::generateXml(*unsafe)}};
    // The broken files are written before the controller loads, so the first load meets them.
    for (auto it = broken.begin(); it != broken.end(); ++it)
        writeListFile(it.key(), it.value());
    AppController &app = populated(2);
    HomeScreen screen(app);
    screen.resize(420, 760);
    screen.show();
    screen.setSectionExpanded(HomeScreen::allListsKey, true);
    settle();
    EXPECT_EQ(screen.tileIds(HomeScreen::allListsKey).size(), 2);
    auto *notice = screen.findChild<QLabel *>(u"unreadableFilesNotice"_s);
    ASSERT_NE(notice, nullptr);
    // The notice counts all three broken files and names the army_lists directory in native
    // separators.
    EXPECT_TRUE(notice->text().startsWith(u"3 lists could not be read."_s)) << notice->text().toStdString();
    EXPECT_TRUE(notice->text().contains(QDir::toNativeSeparators(dataDir.filePath(u"army_lists"_s))))
        << notice->text().toStdString();
    // The notice must not make the screen want more than the narrow width.
    EXPECT_LE(screen.sizeHint().width(), 420);
    saveScreenshot(screen, u"home_unreadable_lists"_s);
    // Reading leaves each broken file byte for byte as written.
    for (auto it = broken.begin(); it != broken.end(); ++it)
        EXPECT_EQ(QString::fromUtf8(readFileBytes(listPath(it.key()))), it.value()) << it.key().toStdString();
}

TEST_F(HomeScreenTest, ALongListNameIsCutInsteadOfWideningTheWindow)
{
    AppController &app = makeController();
    ArmyListPtr list = makeList(1);
    list->name = u"The Second Company of the Ultramarines on the Eastern Fringe campaign, autumn league finals"_s;
    EXPECT_TRUE(runTask(app.saveArmyList(list)));
    runTask(app.loadArmyLists(true));
    HomeScreen screen(app);
    screen.resize(420, 760);
    screen.show();
    screen.setSectionExpanded(HomeScreen::allListsKey, true);
    settle();
    ASSERT_EQ(screen.tileIds(HomeScreen::allListsKey).size(), 1);
    // The minimum size hint stays within 420 px, so the long name is cut instead of forcing the
    // window wider.
    EXPECT_LE(screen.minimumSizeHint().width(), 420);
    EXPECT_EQ(screen.width(), 420);
    saveScreenshot(screen, u"home_long_name"_s);
}

TEST_F(HomeScreenTest, ReturnInAPromptSubmitsOnce)
{
    AppController &app = populated(1);
    HomeScreen screen(app);
    screen.show();
    screen.showAddFolderDialog();
    auto *dialog = waitForChild<TextPromptDialog>(screen, u"addFolderDialog"_s);
    ASSERT_NE(dialog, nullptr);
    dialog->field()->setText(u"Tournament"_s);
    // Return in the field must accept the dialog only once; a second submission would create a
    // second folder.
    QTest::keyClick(dialog->field(), Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return screen.findChild<TextPromptDialog *>(u"addFolderDialog"_s) == nullptr; }, 3000));
    settle();
    EXPECT_EQ(app.folders().value()->size(), 1u);
}

TEST_F(HomeScreenTest, CreatesFoldersMovesListsAndReorders)
{
    AppController &app = populated(5);
    HomeScreen screen(app);
    screen.show();

    for (const QString &name : {u"Tournament"_s, u"Casual"_s}) {
        screen.showAddFolderDialog();
        auto *dialog = waitForChild<TextPromptDialog>(screen, u"addFolderDialog"_s);
        ASSERT_NE(dialog, nullptr);
        dialog->field()->setText(name);
        dialog->acceptButton()->click();
        EXPECT_TRUE(QTest::qWaitFor([&] { return screen.findChild<TextPromptDialog *>(u"addFolderDialog"_s) == nullptr; }, 3000));
    }
    ASSERT_EQ(app.folders().value()->size(), 2u);
    const Folder tournament = app.folders().value()->at(0);
    settle();
    // Sections run "All Lists" first, then folders in creation order.
    EXPECT_EQ(screen.sectionKeys(), (QStringList{HomeScreen::allListsKey, HomeScreen::folderKey(tournament.id),
                                                 HomeScreen::folderKey(app.folders().value()->at(1).id)}));

    // A blank name is refused and keeps the dialog open.
    screen.showAddFolderDialog();
    // A blank-only name is refused with "Invalid Name" and the dialog stays open until rejected.
    auto *blank = waitForChild<TextPromptDialog>(screen, u"addFolderDialog"_s);
    blank->field()->setText(u"   "_s);
    blank->acceptButton()->click();
    settle();
    EXPECT_TRUE(presenter.titles().contains(u"Invalid Name"_s));
    EXPECT_TRUE(blank->isVisible());
    blank->reject();

    for (const QString &id : {u"list-00"_s, u"list-01"_s, u"list-02"_s}) {
        const auto *row = this->row(id);
        ASSERT_NE(row, nullptr);
        // An empty Folder is the context because the lists are moved from no folder.
        screen.handleMenuSelection(u"move"_s, *row, Folder{});
        auto *dialog = waitForChild<QDialog>(screen, u"moveFolderDialog"_s);
        ASSERT_NE(dialog, nullptr);
        // The choice buttons are named "folderChoice_" + folder id.
        dialog->findChild<QPushButton *>(u"folderChoice_"_s + tournament.id)->click();
        EXPECT_TRUE(QTest::qWaitFor([&] { return screen.findChild<QDialog *>(u"moveFolderDialog"_s) == nullptr; }, 3000));
    }
    settle();
    const QString key = HomeScreen::folderKey(tournament.id);
    EXPECT_EQ(screen.tileIds(key), (QStringList{u"list-00"_s, u"list-01"_s, u"list-02"_s}));
    // Moves list-00 from index 0 to position 3, past the last of the three tiles, giving list-01,
    // list-02, list-00.
    screen.reorderInFolder(tournament.id, u"list-00"_s, 0, 3);
    settle();
    EXPECT_EQ(screen.tileIds(key), (QStringList{u"list-01"_s, u"list-02"_s, u"list-00"_s}));

    // Moving the first folder down puts its section last.
    runTask(screen.moveFolder(tournament, false));
    settle();
    EXPECT_EQ(screen.sectionKeys().last(), key);

    // Looks up the folder's current state, since the reorder changed its list ids.
    const Folder moved = *std::find(app.folders().value()->begin(), app.folders().value()->end(), tournament);
    screen.handleMenuSelection(u"remove_from_folder"_s, *row(u"list-02"_s), moved);
    EXPECT_TRUE(QTest::qWaitFor([&] { return screen.tileIds(key).size() == 2; }, 3000));
    EXPECT_EQ(screen.tileIds(key), (QStringList{u"list-01"_s, u"list-00"_s}));
    screen.setSectionExpanded(key, true);
    screen.resize(420, 700);
    settle();
    saveScreenshot(screen, u"home_folders"_s);
}

TEST_F(HomeScreenTest, DuplicatesRenamesAndDeletesThroughTheirDialogs)
{
    AppController &app = populated(3);
    HomeScreen screen(app);
    screen.show();
    const Folder all{u"all"_s, u"All Lists"_s, {}, {}, {}};

    const ArmyListMetadata source = *row(u"list-01"_s);
    screen.handleMenuSelection(u"duplicate"_s, source, all);
    auto *duplicate = waitForChild<TextPromptDialog>(screen, u"duplicateDialog"_s);
    ASSERT_NE(duplicate, nullptr);
    // makeList(1) names the list "Roster H1" ('A' + 7), so the suggested copy name is "Roster H2".
    EXPECT_EQ(duplicate->field()->text(), u"Roster H2"_s);
    duplicate->acceptButton()->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return app.armyListMetadata().value().size() == 4; }, 5000));
    ASSERT_EQ(app.armyListMetadata().value().size(), 4u);
    // Waits for the duplicate's reload to finish before renaming, so the two reloads do not
    // overlap.
    QTest::qWait(300);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !app.isLoadingArmyLists; }, 5000));

    // The pre-rename metadata is passed; the rename is still found by id.
    screen.handleMenuSelection(u"rename"_s, source, all);
    auto *rename = waitForChild<TextPromptDialog>(screen, u"renameListDialog"_s);
    ASSERT_NE(rename, nullptr);
    rename->field()->setText(u"Renamed Roster"_s);
    rename->acceptButton()->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return row(u"list-01"_s) && row(u"list-01"_s)->name == u"Renamed Roster"; }, 5000));
    EXPECT_EQ(row(u"list-01"_s)->name, u"Renamed Roster"_s);

    // The menu's delete uses its own "deleteListDialog", which holds a label with the question.
    screen.handleMenuSelection(u"delete"_s, *row(u"list-02"_s), all);
    auto *confirm = waitForChild<ConfirmDialog>(screen, u"deleteListDialog"_s);
    ASSERT_NE(confirm, nullptr);
    EXPECT_TRUE(confirm->findChild<QLabel *>() != nullptr);
    confirm->actionButton()->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return row(u"list-02"_s) == nullptr; }, 5000));
    EXPECT_EQ(row(u"list-02"_s), nullptr);
    // Confirming removes the file from disk, not only the metadata row.
    EXPECT_FALSE(QFile::exists(listPath(u"list-02"_s)));
}

TEST(HomeTileTextTest, FactionLinesAndDuplicateNames)
{
    ArmyListMetadata row;
    row.catalogue = u"Xenos - Orks"_s;
    row.gameSystemId = u"wh40k-10e_main"_s;
    row.detachments = u"Waaagh! Tribe"_s;
    // The catalogue's leading group is dropped, leaving "Orks". "10e" follows the detachment.
    EXPECT_EQ(HomeTileText::factionLine(row, false), u"Orks - Waaagh! Tribe - 10e"_s);
    row.gameSystemId = u"wh40k-10e_dev"_s;
    row.forceName = u"Crusade Force"_s;
    // A dev system adds "dev". The force name "Crusade Force" shows as "Crusade".
    EXPECT_EQ(HomeTileText::factionLine(row, false), u"Orks - Waaagh! Tribe - 10e - dev - Crusade"_s);
    row = ArmyListMetadata{};
    row.catalogue = u"Xenos - Orks"_s;
    row.gameSystemId = u"wh40k-11e_main"_s;
    row.detachment = u"Bully Boyz"_s;
    row.disposition = u"Vanguard"_s;
    // For the 11e system the disposition is shown. The detachment appears only when the second
    // argument is true.
    EXPECT_EQ(HomeTileText::factionLine(row, false), u"Orks - Vanguard - 11e"_s);
    EXPECT_EQ(HomeTileText::factionLine(row, true), u"Orks - Bully Boyz - Vanguard - 11e"_s);

    // A trailing number is replaced by the next free one above it: "Alpha 2" with 3 and 4 taken
    // gives 5. "Alpha 9" gives 10, so the numbers are compared as numbers.
    EXPECT_EQ(HomeTileText::suggestDuplicateName(u"Alpha"_s, {}), u"Alpha 2"_s);
    EXPECT_EQ(HomeTileText::suggestDuplicateName(u"Alpha 2"_s, {u"Alpha 3"_s, u"Alpha 4"_s}), u"Alpha 5"_s);
    EXPECT_EQ(HomeTileText::suggestDuplicateName(u"Alpha 9"_s, {}), u"Alpha 10"_s);
    // The middle part of a three-part catalogue is its group.
    EXPECT_EQ(HomeTileText::factionGroup(u"A - Middle - C"_s), u"Middle"_s);
}

TEST(HomeMenuTest, EntriesDependOnTheFolderAndTheFrozenState)
{
    ArmyListMetadata row;
    row.id = u"x"_s;
    row.gameSystemId = u"wh40k-10e_main"_s;
    const Folder all{u"all"_s, u"All Lists"_s, {}, {}, {}};
    const Folder user{u"f1"_s, u"Mine"_s, {}, {}, {}};
    const auto values = [](const QList<TileMenuEntry> &entries) {
        QStringList result;
        for (const auto &entry : entries)
            result << entry.value;
        return result;
    };
    // "remove_from_folder" is offered only when the context is a user folder, not "all".
    EXPECT_FALSE(values(HomeScreen::tileMenuEntries(row, all, false)).contains(u"remove_from_folder"_s));
    EXPECT_TRUE(values(HomeScreen::tileMenuEntries(row, user, false)).contains(u"remove_from_folder"_s));
    // With the third argument true, the "all" menu is reduced to exactly these five entries, in
    // this order.
    EXPECT_EQ(values(HomeScreen::tileMenuEntries(row, all, true)),
              (QStringList{u"view"_s, u"hobby_summary"_s, u"duplicate"_s, u"rename"_s, u"edit"_s}));
    row.frozenAt = u"2026-01-01"_s;
    // A frozen list offers "Unfreeze", which carries the value "freeze".
    EXPECT_TRUE(HomeScreen::tileMenuEntries(row, all, false).contains(TileMenuEntry{u"Unfreeze"_s, u"freeze"_s}));
}

} // namespace

namespace {

TEST_F(HomeScreenTest, UpdateButtonAsksFirstAndShowsTheSweepResult)
{
    AppController::Dependencies dependencies;
    int sweeps = 0;
    // The injected sweep counts its runs, reports one progress line and returns wh40k-10e_main as
    // already up to date.
    dependencies.updateCheck = [&sweeps](ProgressCallback progress, SweepContext) -> QCoro::Task<UpdateSweepResult> {
        ++sweeps;
        if (progress)
            progress(u"Updating wh40k-10e: Downloaded 1 of 2 files (50%)"_s);
        UpdateSweepResult result;
        result.alreadyUpToDate = {u"wh40k-10e_main"_s};
        co_return result;
    };
    AppController &app = makeController(std::move(dependencies));
    HomeScreen screen(app);
    screen.show();
    // The button only asks first; the sweep runs once the confirmation's action is clicked.
    screen.findChild<QToolButton *>(u"updateButton"_s)->click();
    auto *ask = waitForChild<ConfirmDialog>(screen, u"checkForUpdatesDialog"_s);
    ASSERT_NE(ask, nullptr);
    ask->actionButton()->click();
    QMessageBox *status = nullptr;
    EXPECT_TRUE(QTest::qWaitFor([&] { return (status = screen.findChild<QMessageBox *>(u"updateStatusDialog"_s)) != nullptr; }, 5000));
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(sweeps, 1);
    EXPECT_TRUE(status->text().contains(u"Already Up To Date"_s));
    // The trailing '<' makes the check match only an "Updated" heading followed directly by
    // markup, which must be absent here.
    EXPECT_FALSE(status->text().contains(u"Updated<"_s));
}

} // namespace
