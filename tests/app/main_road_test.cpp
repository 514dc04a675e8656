#include "app_fixture.h"

namespace kestrine::test {
namespace {

class MainRoadTest : public AppFixture
{};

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

    // A Space Marines list arrives and is evaluated by the controller.
    const ArmyListPtr stored = runTask(app.importArmyList(fixtureList(u"rules/space_marines_passes.ros"_qs)));
    app.loadArmyList(stored);
    ArmyListUpdateOptions recalculate;
    recalculate.recalculate = true;
    app.updateArmyList(stored, recalculate);
    waitForSaves(stored->id);
    EXPECT_EQ(app.currentPoints.value(), 320);
    EXPECT_EQ(stored->points, 320);
    EXPECT_TRUE(app.constraintViolations.value().empty());
    ASSERT_NE(row(stored->id), nullptr);
    EXPECT_EQ(row(stored->id)->points, 320);
    EXPECT_TRUE(QFileInfo::exists(listPath(stored->id)));

    // A new controller reads the same list back with the same points.
    const QString id = stored->id;
    AppController &restarted = makeLoadedController();
    runTask(restarted.loadArmyLists());
    ASSERT_NE(row(id), nullptr);
    EXPECT_EQ(row(id)->points, 320);
    const ArmyListPtr reloaded = runTask(restarted.loadFullArmyList(id));
    EXPECT_EQ(restarted.currentPoints.value(), 320);
    restarted.updateArmyList(reloaded, recalculate);
    EXPECT_EQ(restarted.currentPoints.value(), 320);

    // Duplicate into a folder, rename, move into another folder, delete.
    runTask(restarted.loadFolders());
    runTask(restarted.addFolder(u"Tournament"_qs));
    runTask(restarted.addFolder(u"Casual"_qs));
    const Folder *tournament = folderNamed(restarted, u"Tournament"_qs);
    ASSERT_NE(tournament, nullptr);
    runTask(restarted.duplicateArmyList(id, u"Copy"_qs, tournament->id));
    ASSERT_EQ(restarted.armyListMetadata().value().size(), 2u);
    const ArmyListMetadata copyRow = restarted.armyListMetadata().value().back();
    EXPECT_EQ(copyRow.name, u"Copy");
    EXPECT_EQ(copyRow.points, 320);
    EXPECT_TRUE(folderNamed(restarted, u"Tournament"_qs)->listIds().contains(copyRow.id));

    runTask(restarted.renameArmyList(copyRow.id, u"Renamed Copy"_qs));
    EXPECT_EQ(runTask(restarted.loadFullArmyList(copyRow.id))->name, u"Renamed Copy");

    runTask(restarted.moveArmyListToFolder(*row(copyRow.id), *folderNamed(restarted, u"Casual"_qs)));
    EXPECT_TRUE(folderNamed(restarted, u"Casual"_qs)->listIds().contains(copyRow.id));

    runTask(restarted.deleteArmyList(copyRow.id));
    EXPECT_FALSE(QFileInfo::exists(listPath(copyRow.id)));
    EXPECT_EQ(row(copyRow.id), nullptr);
    EXPECT_FALSE(folderNamed(restarted, u"Casual"_qs)->listIds().contains(copyRow.id));
    EXPECT_FALSE(folderNamed(restarted, u"Tournament"_qs)->listIds().contains(copyRow.id));
    EXPECT_TRUE(QFileInfo::exists(listPath(id)));
}

} // namespace
} // namespace kestrine::test
