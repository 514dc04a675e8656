/*
 * Drives the home screen's library end to end. It covers sorting by every key, searching, filing
 * lists into folders by drag and drop, reordering, moving versus copying, and duplicate, rename
 * and delete run while reloads are still rebuilding the screen. It also covers keyboard focus and
 * wheel swipes, and rendering in both themes. The helpers work together: addFolder goes through
 * the real prompt dialog, folderNamed reads the controller's current folders, pointBefore picks a
 * drop point, and settle gives reload-driven rebuilds a fixed time to land. Each test saves lists
 * through the controller and reloads them, then shows a HomeScreen and expands the sections it
 * inspects before reading tile ids.
 */
#include "home_fixture.h"

#include "app/ui/folder_drop_area.h"
#include "app/ui/text_prompt_dialog.h"

#include "gamedata/army_list_sort.h"
#include "support/screenshot.h"
#include "uikit/app_colors.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QWheelEvent>

using namespace kestrine;
using namespace kestrine::test;
using namespace Qt::StringLiterals;

namespace {

class HomeLibraryTest : public HomeFixture
{
protected:
    // Returns a pointer into the folder list current at the call, or nullptr when no name matches.
    // Callers look the folder up again after each change, and copy out the ids they need to keep.
    const Folder *folderNamed(AppController &app, const QString &name)
    {
        for (const Folder &folder : *app.folders().value()) {
            if (folder.name == name)
                return &folder;
        }
        return nullptr;
    }

    // An ASSERT failing here returns only from this helper, and the calling test carries on.
    void addFolder(HomeScreen &screen, const QString &name)
    {
        screen.showAddFolderDialog();
        auto *dialog = waitForChild<TextPromptDialog>(screen, u"addFolderDialog"_s);
        ASSERT_NE(dialog, nullptr);
        dialog->field()->setText(name);
        dialog->acceptButton()->click();
        // The dialog disappears only once it has accepted the name, so afterwards the folder can
        // be looked up.
        EXPECT_TRUE(QTest::qWaitFor([&] { return screen.findChild<TextPromptDialog *>(u"addFolderDialog"_s) == nullptr; }, 3000));
    }

    // A point of the folder's section on the top edge of the list's tile there.
    static QPoint pointBefore(FolderDropArea *target, const QString &listId)
    {
        // Tiles are named "list_" + id. The point is 20 px in and 2 px below the tile's top edge,
        // mapped into the drop area's coordinates. It is a null QPoint when the list has no tile
        // there.
        ListTile *before = target->findChild<ListTile *>(u"list_"_s + listId);
        return before ? before->mapTo(target, QPoint(20, 2)) : QPoint();
    }

    // A fixed pause, long enough for the rebuilds a reload triggers in these tests.
    static void settle() { QTest::qWait(80); }
};

TEST_F(HomeLibraryTest, ThirtyRealListsAreSortedSearchedFiledReorderedCopiedRenamedAndDeleted)
{
    AppController &app = withRealLists(30);
    ASSERT_EQ(app.armyListMetadata().value().size(), 30u);
    HomeScreen screen(app);
    screen.resize(420, 900);
    screen.show();
    screen.setSectionExpanded(HomeScreen::allListsKey, true);
    settle();

    // Every list with its faction and its evaluated points.
    ASSERT_EQ(screen.tileIds(HomeScreen::allListsKey).size(), 30);
    // Counts lists whose points evaluated above zero. Requiring more than 20 of the 30 shows that
    // points come from evaluating the real rosters.
    int withPoints = 0;
    for (const ArmyListMetadata &row : app.armyListMetadata().value()) {
        ListTile *shown = tile(screen, row.id);
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->findChild<QLabel *>(u"tilePoints"_s)->text(), QString::number(row.points) + u" pts"_s);
        EXPECT_TRUE(shown->findChild<QLabel *>(u"tileFaction"_s)->text().endsWith(u" - 10e"_s));
        withPoints += row.points > 0 ? 1 : 0;
    }
    EXPECT_GT(withPoints, 20);

    // For each key and direction, the expected order is the metadata stable-sorted with
    // ArmyListSort::compare (negative means a comes first). Tied rows must therefore keep their
    // metadata order on screen too.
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
    runTask(app.setAllListsSortBy(u"name"_s));
    runTask(app.setAllListsSortAscending(true));
    settle();

    // Surrounding spaces and mixed case still match exactly the 10 lists of that catalogue, so the
    // query is trimmed and compared without case.
    screen.searchField()->setText(u"  AGENTS of "_s);
    const QStringList agents = screen.tileIds(HomeScreen::allListsKey);
    EXPECT_EQ(agents.size(), 10);
    for (const QString &id : agents)
        EXPECT_EQ(row(id)->catalogue, u"Imperium - Agents of the Imperium"_s);
    screen.searchField()->clear();

    addFolder(screen, u"Tournament"_s);
    addFolder(screen, u"Casual"_s);
    const Folder *tournament = folderNamed(app, u"Tournament"_s);
    const Folder *casual = folderNamed(app, u"Casual"_s);
    ASSERT_NE(tournament, nullptr);
    ASSERT_NE(casual, nullptr);
    // Ids are copied at once because the Folder pointers refer into a list that later reloads
    // replace.
    const QString tournamentId = tournament->id;
    const QString casualId = casual->id;
    settle();
    screen.setSectionExpanded(HomeScreen::folderKey(tournamentId), true);
    screen.setSectionExpanded(HomeScreen::folderKey(casualId), true);
    settle();

    // Drags from "All Lists" file three lists, in the order dropped.
    const QStringList all = screen.tileIds(HomeScreen::allListsKey);
    // Taken after the name-ascending sort above, so these are the first three names.
    const QStringList picked{all[0], all[1], all[2]};
    const QString tournamentKey = HomeScreen::folderKey(tournamentId);
    const QString casualKey = HomeScreen::folderKey(casualId);
    for (const QString &id : picked) {
        // The arguments are the target folder id, the list id and the source section ("all").
        // Waiting after each drop makes the drop order become the folder order.
        dropOn(screen, tournamentId, id, u"all"_s);
        EXPECT_TRUE(QTest::qWaitFor([&] { return screen.tileIds(tournamentKey).contains(id); }, 3000));
    }
    EXPECT_EQ(screen.tileIds(tournamentKey), picked);
    // Filing does not remove a list from "All Lists", which still shows 30.
    EXPECT_EQ(screen.tileIds(HomeScreen::allListsKey).size(), 30);

    // Dropping the first tile of the folder below the last one moves it to the end, and dropping
    // it on the top edge of the first one brings it back.
    dropOn(screen, tournamentId, picked[0], tournamentId);
    settle();
    EXPECT_EQ(screen.tileIds(tournamentKey), (QStringList{picked[1], picked[2], picked[0]}));
    EXPECT_EQ(folderNamed(app, u"Tournament"_s)->listIds(), (QStringList{picked[1], picked[2], picked[0]}));
    // picked[1] is now first, so dropping on its top edge puts picked[0] back in front.
    dropOn(screen, tournamentId, picked[0], tournamentId, [&](FolderDropArea &target) {
        return pointBefore(&target, picked[1]);
    });
    settle();
    EXPECT_EQ(screen.tileIds(tournamentKey), picked);

    // A drag from one folder to another moves the list; with Ctrl held it copies it.
    dropOn(screen, casualId, picked[1], tournamentId);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !screen.tileIds(tournamentKey).contains(picked[1]); }, 3000));
    settle();
    EXPECT_EQ(screen.tileIds(casualKey), QStringList{picked[1]});
    EXPECT_EQ(screen.tileIds(tournamentKey), (QStringList{picked[0], picked[2]}));
    // With Ctrl held the list is copied: it joins "Casual" and stays in "Tournament".
    dropOn(screen, casualId, picked[2], tournamentId, {}, Qt::ControlModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return screen.tileIds(casualKey).contains(picked[2]); }, 3000));
    settle();
    EXPECT_EQ(screen.tileIds(tournamentKey), (QStringList{picked[0], picked[2]}));
    EXPECT_EQ(screen.tileIds(casualKey), (QStringList{picked[1], picked[2]}));
    // Waits for loading to end so the screenshots show a settled screen.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !app.isLoadingArmyLists; }, 5000));
    saveScreenshot(screen, u"home_library_narrow"_s);
    screen.resize(1400, 900);
    settle();
    saveScreenshot(screen, u"home_library_wide"_s);
    screen.resize(420, 900);

    // Duplicate, rename and delete, each followed at once by further actions while the reloads
    // they started rebuild the screen.
    const Folder folderAll{u"all"_s, u"All Lists"_s, {}, {}, {}};
    const ArmyListMetadata source = *row(picked[0]);
    // Duplicating with "Tournament" as the context; the copy is later found filed in that folder.
    screen.handleMenuSelection(u"duplicate"_s, source, *folderNamed(app, u"Tournament"_s));
    auto *duplicate = waitForChild<TextPromptDialog>(screen, u"duplicateDialog"_s);
    ASSERT_NE(duplicate, nullptr);
    const QString copyName = duplicate->field()->text();
    EXPECT_NE(copyName, source.name);
    duplicate->acceptButton()->click();
    // Collapsing and expanding at once forces a rebuild while the duplicate's reload is still
    // running.
    screen.setSectionExpanded(HomeScreen::allListsKey, false);
    screen.setSectionExpanded(HomeScreen::allListsKey, true);
    screen.handleMenuSelection(u"rename"_s, *row(picked[1]), folderAll);
    auto *rename = waitForChild<TextPromptDialog>(screen, u"renameListDialog"_s);
    ASSERT_NE(rename, nullptr);
    rename->field()->setText(u"Renamed Host"_s);
    rename->acceptButton()->click();
    // all[5] lies outside the picked indices 0 to 2, so deleting it does not disturb the renamed
    // or duplicated lists.
    ListTile *doomed = tile(screen, all[5]);
    ASSERT_NE(doomed, nullptr);
    doomed->setFocus();
    // The Delete key stands in for the leftward swipe and opens the swipe delete confirmation.
    QTest::keyClick(doomed, Qt::Key_Delete);
    auto *confirm = waitForChild<ConfirmDialog>(screen, u"swipeDeleteDialog"_s);
    ASSERT_NE(confirm, nullptr);
    confirm->actionButton()->click();
    // Changing the search and game filter while the reloads run checks that the rebuilds survive
    // interleaved state changes.
    screen.searchField()->setText(u"host"_s);
    screen.setGameFilter(QString());

    // The count returns to 30 because one copy was added and one list deleted: 30 + 1 - 1.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return app.armyListMetadata().value().size() == 30 && row(picked[1]) && row(picked[1])->name == u"Renamed Host"
               && !row(all[5]);
    }, 8000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !app.isLoadingArmyLists; }, 5000));
    settle();
    ASSERT_EQ(app.armyListMetadata().value().size(), 30u);
    EXPECT_EQ(row(picked[1])->name, u"Renamed Host"_s);
    EXPECT_EQ(row(all[5]), nullptr);
    // Deleting removes the roster file from disk, not only the row.
    EXPECT_FALSE(QFile::exists(listPath(all[5])));
    QString copyId;
    // The copy has a new id, so it is found by the suggested name read from the dialog.
    for (const ArmyListMetadata &candidate : app.armyListMetadata().value()) {
        if (candidate.name == copyName)
            copyId = candidate.id;
    }
    ASSERT_FALSE(copyId.isEmpty());
    // A copy keeps the source's evaluated points.
    EXPECT_EQ(row(copyId)->points, source.points);
    EXPECT_TRUE(folderNamed(app, u"Tournament"_s)->listIds().contains(copyId));
    const QStringList shown = screen.tileIds(HomeScreen::allListsKey);
    EXPECT_EQ(shown.size(), 30);
    EXPECT_FALSE(shown.contains(all[5]));
    EXPECT_TRUE(shown.contains(copyId));
}

// The lists are sorted by name ascending, so the tile order is Alpha, Bravo, Charlie.
TEST_F(HomeLibraryTest, ArrowKeysStepThroughTheTilesAndKeysStandInForSwipes)
{
    AppController &app = makeController();
    for (const auto &[id, name] : {std::pair{u"a"_s, u"Alpha"_s}, {u"b"_s, u"Bravo"_s}, {u"c"_s, u"Charlie"_s}})
        EXPECT_TRUE(runTask(app.saveArmyList(plainList(id, name))));
    runTask(app.loadArmyLists(true));
    runTask(app.setAllListsSortBy(u"name"_s));
    runTask(app.setAllListsSortAscending(true));
    HomeScreen screen(app);
    screen.resize(420, 800);
    screen.show();
    // Waiting for activation ensures focus and key clicks reach the screen's widgets.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&screen));
    screen.setSectionExpanded(HomeScreen::allListsKey, true);
    settle();

    tile(screen, u"a"_s)->setFocus();
    // Down moves focus to the next tile, End to the last tile and Up to the previous one.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), tile(screen, u"b"_s));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
    EXPECT_EQ(QApplication::focusWidget(), tile(screen, u"c"_s));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    EXPECT_EQ(QApplication::focusWidget(), tile(screen, u"b"_s));

    // In a folder, Ctrl+Down and Ctrl+Up move the focused tile, which keeps the focus.
    runTask(app.loadFolders());
    runTask(app.addFolder(u"Mine"_s));
    const Folder mine = app.folders().value()->front();
    for (const QString &id : {u"a"_s, u"b"_s, u"c"_s}) {
        // Fetches the folder's current state before each move instead of reusing the snapshot in
        // `mine`.
        const Folder current = *std::find(app.folders().value()->begin(), app.folders().value()->end(), mine);
        runTask(app.moveArmyListToFolder(*row(id), current));
    }
    const QString mineKey = HomeScreen::folderKey(mine.id);
    screen.setSectionExpanded(mineKey, true);
    settle();
    // A list filed in a folder also has a tile in "All Lists" with the same object name, so the
    // search starts from the folder's section.
    const auto folderTile = [&](const QString &id) {
        auto *section = screen.findChild<QFrame *>(mineKey);
        return section ? section->findChild<ListTile *>(u"list_"_s + id) : nullptr;
    };
    ASSERT_NE(folderTile(u"a"_s), nullptr);
    folderTile(u"a"_s)->setFocus();
    // Ctrl+Down moves "a" from index 0 to 1, and the focus follows the tile.
    QTest::keyClick(folderTile(u"a"_s), Qt::Key_Down, Qt::ControlModifier);
    settle();
    EXPECT_EQ(screen.tileIds(mineKey), (QStringList{u"b"_s, u"a"_s, u"c"_s}));
    EXPECT_EQ(QApplication::focusWidget(), folderTile(u"a"_s));
    QTest::keyClick(folderTile(u"a"_s), Qt::Key_Up, Qt::ControlModifier);
    settle();
    EXPECT_EQ(screen.tileIds(mineKey), (QStringList{u"a"_s, u"b"_s, u"c"_s}));
    // Ctrl+Up on the first tile leaves the order unchanged.
    QTest::keyClick(folderTile(u"a"_s), Qt::Key_Up, Qt::ControlModifier);
    settle();
    EXPECT_EQ(screen.tileIds(mineKey), (QStringList{u"a"_s, u"b"_s, u"c"_s}));
    tile(screen, u"b"_s)->setFocus();

    // Shift+Return views the list (the rightward swipe).
    QTest::keyClick(tile(screen, u"b"_s), Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !navigator.pushes.isEmpty(); }, 3000));
    ASSERT_EQ(navigator.pushes.size(), 1);
    EXPECT_EQ(navigator.pushes[0].first, u"/view-roster"_s);

    // Delete asks first (the leftward swipe); "Cancel" keeps the list.
    QTest::keyClick(tile(screen, u"b"_s), Qt::Key_Delete);
    auto *confirm = waitForChild<ConfirmDialog>(screen, u"swipeDeleteDialog"_s);
    ASSERT_NE(confirm, nullptr);
    confirm->reject();
    settle();
    EXPECT_NE(row(u"b"_s), nullptr);
    EXPECT_TRUE(tile(screen, u"b"_s)->isVisible());

    // A sideways touchpad swipe does the same: rightwards views, leftwards asks to delete.
    const auto swipe = [&](int dx) {
        ListTile *target = tile(screen, u"c"_s);
        for (int i = 0; i < 3; ++i) {
            QWheelEvent wheel(QPointF(10, 10), target->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(dx, 0),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(target, &wheel);
        }
    };
    swipe(120);
    EXPECT_TRUE(QTest::qWaitFor([&] { return navigator.pushes.size() == 2; }, 3000));
    ASSERT_EQ(navigator.pushes.size(), 2);
    // The rightward swipe opened list "c", the tile it was sent to.
    EXPECT_EQ(navigator.pushes[1].second.toMap().value(u"armyList"_s).value<ArmyListPtr>()->id, u"c"_s);
    swipe(-120);
    EXPECT_NE(waitForChild<ConfirmDialog>(screen, u"swipeDeleteDialog"_s), nullptr);
}

// The screen read in both the dark and the light theme, narrow and wide.
TEST_F(HomeLibraryTest, ReadsWellInTheLightAndDarkThemes)
{
    // Six lists are saved, and only "l2" is frozen. "l1" and "l2" are filed in the new folder, and
    // "l1" is marked for attention with a match record.
    AppController &app = makeController();
    for (int i = 0; i < 6; ++i) {
        ArmyListPtr list = plainList(u"l%1"_s.arg(i), u"Strike Force %1"_s.arg(i + 1));
        if (i == 2)
            list->frozenAt = u"2026-11-02T10:00:00Z"_s;
        EXPECT_TRUE(runTask(app.saveArmyList(list)));
    }
    runTask(app.loadArmyLists(true));
    runTask(app.loadFolders());
    runTask(app.addFolder(u"Tournament"_s));
    runTask(app.moveArmyListToFolder(*row(u"l1"_s), app.folders().value()->front()));
    runTask(app.moveArmyListToFolder(*row(u"l2"_s), app.folders().value()->front()));
    auto qv = std::make_shared<FakeQvStatus>();
    qv->attention = {u"l1"_s};
    qv->records = {{u"l1"_s, u"3-1-0"_s}};
    Services::add<QvListStatus>(qv);
    // The screen is built inside the loop, after the theme is set, so each screen picks up the
    // current theme's colours.
    for (const QString &theme : {u"cream"_s, u"dark"_s}) {
        if (theme == u"cream")
            AppColors::setCreamTheme();
        else
            AppColors::setDarkTheme();
        HomeScreen screen(app);
        screen.resize(420, 820);
        screen.show();
        screen.setSectionExpanded(HomeScreen::allListsKey, true);
        screen.setSectionExpanded(HomeScreen::folderKey(app.folders().value()->front().id), true);
        settle();
        ASSERT_NE(tile(screen, u"l1"_s), nullptr);
        // "l1" shows the force sync badge and its record "3-1-0" in both themes.
        EXPECT_NE(tile(screen, u"l1"_s)->findChild<QLabel *>(u"forceSyncBadge"_s), nullptr);
        EXPECT_EQ(tile(screen, u"l1"_s)->findChild<QLabel *>(u"matchRecordBadge"_s)->text(), u"3-1-0"_s);
        saveScreenshot(screen, u"home_theme_%1_narrow"_s.arg(theme));
        screen.resize(1300, 820);
        settle();
        saveScreenshot(screen, u"home_theme_%1_wide"_s.arg(theme));
    }
    // AppColors holds a global theme, so the dark theme is restored for later tests.
    AppColors::setDarkTheme();
}

} // namespace
