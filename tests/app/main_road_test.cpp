/*
 * Walks one list through its whole life in the app. It is created from a force entry, filled with
 * units, recalculated and saved, read back by a fresh controller, copied into a folder, renamed,
 * moved and deleted. Three helpers look up a force entry, a linked selection entry and a folder by
 * name. At each step the test checks the controller's points, rows, files and folders against each
 * other and against CostService and the constraints service, so a step that updates one of them
 * without the others fails.
 */
#include "app_fixture.h"

#include "rules/validation/cost_service.h"
#include "rules/picks/force_building.h"

namespace kestrine::test {
namespace {

class MainRoadTest : public AppFixture
{};

// Returns the first force entry of the loaded game system with this name; a miss adds a non-fatal
// failure and returns nullptr.
Shared<ForceEntry> forceEntryNamed(AppController &app, const QString &name)
{
    for (const auto &entry : app.gameSystem().value()->forceEntries) {
        if (entry->name == name)
            return entry;
    }
    ADD_FAILURE() << "no force entry " << name.toStdString();
    return nullptr;
}

Shared<SelectionEntry> linkedEntryNamed(AppController &app, const QString &name)
{
    // Searches selectionEntriesFromLinks by name; a miss adds a non-fatal failure and yields
    // nullptr.
    for (const auto &entry : app.selectionEntriesFromLinks) {
        if (entry->name == name)
            return entry;
    }
    ADD_FAILURE() << "no entry " << name.toStdString();
    return nullptr;
}

// Returns a pointer into currentFolders, or nullptr when no folder has the name; the test looks a
// folder up again after each folder change instead of keeping the pointer.
const Folder *folderNamed(AppController &app, const QString &name)
{
    for (const auto &folder : app.folderRepo().currentFolders()) {
        if (folder.name == name)
            return &folder;
    }
    return nullptr;
}

TEST_F(MainRoadTest, ListIsBuiltSavedReloadedDuplicatedRenamedFiledAndDeleted)
{
    AppController &app = makeLoadedController();
    runTask(app.loadArmyLists());
    // Rows and folders are loaded first, so later operations have state to update.
    runTask(app.loadFolders());

    // A new Space Marines list with real units, evaluated by the controller.
    const ArmyListPtr list = runTask(app.createRoster(u"Gladius"_qs, u"wh40k-10e"_qs, kSpaceMarines,
                                                      forceEntryNamed(app, u"Army Roster"_qs)));
    // Makes the new list the current one, so the update below sets currentPoints and
    // constraintViolations.
    app.loadArmyList(list);
    ASSERT_EQ(list->forces().size(), 1u);
    const ForcePtr force = list->forces().front();
    // Intercessor Squad is added twice, so the total counts two squads.
    for (const QString &unit : {u"Captain"_qs, u"Intercessor Squad"_qs, u"Intercessor Squad"_qs})
        runTask(addSelectionFromEntry(force, linkedEntryNamed(app, unit)));
    ArmyListUpdateOptions recalculate;
    recalculate.recalculate = true;
    // With recalculate set, the update evaluates points and violations and saves the list;
    // waitForSaves holds the test until that write has landed.
    app.updateArmyList(list, recalculate);
    waitForSaves(list->id);

    const qint64 points = app.currentPoints.value();
    EXPECT_GT(points, 0);
    // The points shown must equal a separate total from CostService, and also the list's points,
    // the row's points and the metadata parsed back from the saved file.
    EXPECT_EQ(points, CostService::instance().calculateTotalPoints(*list));
    EXPECT_EQ(list->points, points);
    EXPECT_EQ(app.constraintViolations.value(), app.constraintsService().validateArmyList(*list));
    ASSERT_NE(row(list->id), nullptr);
    EXPECT_EQ(row(list->id)->points, points);
    ASSERT_TRUE(QFileInfo::exists(listPath(list->id)));
    EXPECT_EQ(ArmyListParser::parseMetadataOnly(QString::fromUtf8(readFileBytes(listPath(list->id)))).points, points);

    // A new controller reads the same list back with the same points.
    const QString id = list->id;
    // A second controller must read the row and the points back from what the first one wrote.
    AppController &restarted = makeLoadedController();
    runTask(restarted.loadArmyLists());
    ASSERT_NE(row(id), nullptr);
    EXPECT_EQ(row(id)->points, points);
    const ArmyListPtr reloaded = runTask(restarted.loadFullArmyList(id));
    // Loading the full list already sets currentPoints to the saved total, before any
    // recalculation.
    EXPECT_EQ(restarted.currentPoints.value(), points);
    restarted.loadArmyList(reloaded);
    restarted.updateArmyList(reloaded, recalculate);
    waitForSaves(id);
    EXPECT_EQ(restarted.currentPoints.value(), points);

    // Duplicate into a folder, rename, move into another folder, delete.
    runTask(restarted.loadFolders());
    runTask(restarted.addFolder(u"Tournament"_qs));
    runTask(restarted.addFolder(u"Casual"_qs));
    const Folder *tournament = folderNamed(restarted, u"Tournament"_qs);
    ASSERT_NE(tournament, nullptr);
    // Duplicating with a folder id files the copy in that folder at once; the copy is the last row
    // and keeps the points.
    runTask(restarted.duplicateArmyList(id, u"Copy"_qs, tournament->id));
    ASSERT_EQ(restarted.armyListMetadata().value().size(), 2u);
    const ArmyListMetadata copyRow = restarted.armyListMetadata().value().back();
    EXPECT_EQ(copyRow.name, u"Copy");
    EXPECT_EQ(copyRow.points, points);
    EXPECT_TRUE(folderNamed(restarted, u"Tournament"_qs)->listIds().contains(copyRow.id));

    runTask(restarted.loadArmyLists());
    // The rows are rescanned before and after the rename, so both the file and the row are checked
    // against the new name.
    runTask(restarted.renameArmyList(copyRow.id, u"Renamed Copy"_qs));
    runTask(restarted.loadArmyLists());
    EXPECT_EQ(runTask(restarted.loadFullArmyList(copyRow.id))->name, u"Renamed Copy");
    EXPECT_EQ(row(copyRow.id)->name, u"Renamed Copy");

    runTask(restarted.moveArmyListToFolder(*row(copyRow.id), *folderNamed(restarted, u"Casual"_qs)));
    EXPECT_TRUE(folderNamed(restarted, u"Casual"_qs)->listIds().contains(copyRow.id));

    // Deleting the copy removes its file, its row and its place in both folders, while the
    // original's file stays.
    runTask(restarted.deleteArmyList(copyRow.id));
    EXPECT_FALSE(QFileInfo::exists(listPath(copyRow.id)));
    EXPECT_EQ(row(copyRow.id), nullptr);
    EXPECT_FALSE(folderNamed(restarted, u"Casual"_qs)->listIds().contains(copyRow.id));
    EXPECT_FALSE(folderNamed(restarted, u"Tournament"_qs)->listIds().contains(copyRow.id));
    EXPECT_TRUE(QFileInfo::exists(listPath(id)));
}

} // namespace
} // namespace kestrine::test
