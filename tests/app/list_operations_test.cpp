/*
 * Each test checks one list operation of the controller: name validation, import naming, copying,
 * renaming, quitting during a rename, deleting after the file is gone, creating rosters and
 * loading shares. A test builds a controller with the fixture's makeController or
 * makeLoadedController and drives its coroutines to the end with runTask. It then compares the
 * rows in armyListMetadata, the files at listPath and the folders in folderRepo. Only the name
 * validation test calls a static check, so it needs no fixture.
 */
#include "app_fixture.h"

#include "foundation/background_task.h"
#include "foundation/pending_writes.h"

namespace kestrine::test {
namespace {

// An empty subclass, so these tests use AppFixture's helpers and fakes under their own suite name.
class ListOperationsTest : public AppFixture
{};

// Each case pairs a name with the exact message expected, or nullopt when the name is accepted. A
// name of only spaces counts as empty, and a single listed character such as / or ? is enough to
// refuse a name, while spaces, digits and parentheses pass.
TEST(ListNameValidationTest, RefusesEmptyNamesAndFileNameCharacters)
{
    const struct
    {
        QString name;
        std::optional<QString> error;
    } cases[] = {
        {u"   "_qs, u"List name cannot be empty"_qs},
        {u"A/B"_qs, u"List name cannot contain: < > : \" / \\ | ? *"_qs},
        {u"Why?"_qs, u"List name cannot contain: < > : \" / \\ | ? *"_qs},
        {u"Gladius 2000 (v2)"_qs, std::nullopt},
    };
    // Streaming the name labels a failing case in the test output.
    for (const auto &c : cases)
        EXPECT_EQ(AppController::getListNameValidationError(c.name), c.error) << c.name.toStdString();
}

TEST_F(ListOperationsTest, ImportNamesNamelessListsAndTrimsNames)
{
    AppController &app = makeController();
    runTask(app.loadArmyLists());
    // A list already named Imported List 1 is saved, and the forced rescan below puts it into the
    // rows, so default names for imports must count on from 1.
    ASSERT_TRUE(runTask(app.saveArmyList(plainList(u"one"_qs, u"Imported List 1"_qs))));
    runTask(app.loadArmyLists(true));

    // Empty and whitespace-only names both get the next numbered default, 2 and then 3, so each
    // import sees the row added by the import before it.
    const ArmyListPtr first = runTask(app.importArmyList(plainList(u"a"_qs, u""_qs)));
    const ArmyListPtr second = runTask(app.importArmyList(plainList(u"b"_qs, u"  "_qs)));
    const ArmyListPtr trimmed = runTask(app.importArmyList(plainList(u"c"_qs, u"  Gladius  "_qs)));

    EXPECT_EQ(first->name, u"Imported List 2");
    EXPECT_EQ(second->name, u"Imported List 3");
    EXPECT_EQ(trimmed->name, u"Gladius");
    // The import gets a new id instead of the one it carried.
    EXPECT_NE(first->id, u"a");
    // The imported list is in the rows with no further scan.
    EXPECT_NE(row(trimmed->id), nullptr);
}

TEST_F(ListOperationsTest, CopiesArriveUnfrozenAndOutsideUnknownFolders)
{
    AppController &app = makeController();
    runTask(app.loadFolders());
    ArmyListPtr frozen = plainList(u"frozen"_qs, u"Frozen"_qs);
    // The source is frozen and has a qvForce value, and the copy must drop both.
    frozen->frozenAt = u"2026-01-01T00:00:00.000Z"_qs;
    frozen->qvForce = u"force"_qs;
    ASSERT_TRUE(runTask(app.saveArmyList(frozen)));

    // No folder is loaded, so this folder id names no known folder and the copy must not be filed
    // anywhere.
    runTask(app.duplicateArmyList(u"frozen"_qs, u"Thawed"_qs, u"faction_space_marines"_qs));

    const auto &rows = app.armyListMetadata().value();
    // Only the copy is a row: the source was saved, but no scan ran after the save.
    ASSERT_EQ(rows.size(), 1u);
    const ArmyListPtr copy = runTask(app.loadFullArmyList(rows.front().id));
    EXPECT_FALSE(copy->isFrozen());
    EXPECT_FALSE(copy->qvForce.has_value());
    for (const auto &folder : app.folderRepo().currentFolders())
        EXPECT_FALSE(folder.listIds().contains(copy->id));
}

TEST_F(ListOperationsTest, RenamingAListWithoutARowChangesNothing)
{
    AppController &app = makeController();
    // Saved with no scan, so the list has a file but no row; the rename must leave the file byte
    // for byte as it was.
    ASSERT_TRUE(runTask(app.saveArmyList(plainList(u"unlisted"_qs, u"Old"_qs))));
    const QByteArray before = readFileBytes(listPath(u"unlisted"_qs));
    runTask(app.renameArmyList(u"unlisted"_qs, u"New"_qs));
    EXPECT_EQ(readFileBytes(listPath(u"unlisted"_qs)), before);
}

TEST_F(ListOperationsTest, QuittingLetsARenameThatIsStillRunningFinish)
{
    AppController &app = makeController();
    ASSERT_TRUE(runTask(app.saveArmyList(plainList(u"quit"_qs, u"Old"_qs))));
    runTask(app.loadArmyLists());

    // The rename starts without being awaited, so it is still running when the pending-write count
    // and finishPendingWrites are checked.
    startInBackground(app.renameArmyList(u"quit"_qs, u"Renamed"_qs), u"test"_qs);
    EXPECT_GT(PendingWrite::running(), 0);
    // finishPendingWrites returns true within ten seconds and the file then holds the new name, so
    // quitting waits for the running write.
    EXPECT_TRUE(finishPendingWrites(std::chrono::seconds(10)));
    EXPECT_TRUE(QString::fromUtf8(readFileBytes(listPath(u"quit"_qs))).contains(u"Renamed"_qs));
}

TEST_F(ListOperationsTest, DeletingAListWhoseFileIsGoneStillDropsItsRowAndFolders)
{
    AppController &app = makeController();
    runTask(app.loadFolders());
    ASSERT_TRUE(runTask(app.saveArmyList(plainList(u"doomed"_qs, u"Doomed"_qs))));
    runTask(app.loadArmyLists());
    runTask(app.addFolder(u"Keep"_qs));
    const Folder keep = app.folderRepo().currentFolders().back();
    runTask(app.moveArmyListToFolder(*row(u"doomed"_qs), keep));
    // The list is filed in a folder, and then its file is removed behind the controller's back
    // before the delete.
    QFile::remove(listPath(u"doomed"_qs));

    runTask(app.deleteArmyList(u"doomed"_qs));

    EXPECT_EQ(row(u"doomed"_qs), nullptr);
    EXPECT_FALSE(app.folderRepo().currentFolders().back().listIds().contains(u"doomed"_qs));
    // A delete whose file is already missing must not report a failure.
    EXPECT_FALSE(app.errorMessage().value().value_or(QString()).startsWith(u"Failed to delete"_qs));
}

TEST_F(ListOperationsTest, NewRostersCarryTheInstalledIdAndAMainBranchSystemId)
{
    AppController &app = makeLoadedController();
    const Shared<ForceEntry> entry = app.gameSystem().value()->forceEntries.front();
    // The bare system name and the name already ending in _main both give the _main gameSystemId,
    // while gameSystemName keeps the value that was passed.
    for (const auto &[system, expectedId] : {std::pair{u"wh40k-10e"_qs, u"wh40k-10e_main"_qs},
                                             std::pair{u"wh40k-10e_main"_qs, u"wh40k-10e_main"_qs}}) {
        const ArmyListPtr list = runTask(app.createRoster(u"New"_qs, system, kSpaceMarines, entry));
        EXPECT_EQ(list->gameSystemId, expectedId);
        EXPECT_EQ(list->gameSystemName, system);
        ASSERT_NE(row(list->id), nullptr);
        // createRoster both adds a row and writes the file.
        EXPECT_TRUE(QFileInfo::exists(listPath(list->id)));
    }
}

TEST_F(ListOperationsTest, UnknownSharesGiveNothing)
{
    AppController &app = makeController();
    // Only the key known holds a roster, so looking up missing must give nullptr.
    account->shares.insert(u"known"_qs, ArmyListParser::generateXml(*plainList(u"s"_qs, u"Shared"_qs)));
    EXPECT_EQ(runTask(app.loadSharedList(u"missing"_qs)), nullptr);
    // isLoading is cleared even after a failed lookup.
    EXPECT_FALSE(app.isLoading.value());
    const ArmyListPtr shared = runTask(app.loadSharedList(u"known"_qs));
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->name, u"Shared");
    // A loaded share is not written into the local library.
    EXPECT_FALSE(QFileInfo::exists(listPath(u"s"_qs)));
}

} // namespace
} // namespace kestrine::test
