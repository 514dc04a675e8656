/*
 * Tests the controller's game-system data: name formatting, switching the active system, loading
 * systems and catalogues, recalculating saved lists after an update, and dropping removed branches
 * after an update check. Most tests use the fixture's linked tenth-edition data. The update check
 * is replaced through the controller's dependencies.
 */
#include "app_fixture.h"

#include "support/log_capture.h"

namespace kestrine::test {
namespace {

// Counts clear and cache-clear calls; one object stands in for both services.
class CountingReferencePicks final : public ReferenceGameSelection, public ReferenceSearchService
{
public:
    void restore(const Json &) override {}
    void clear() override { ++clears; }
    void clearCache() override { ++cacheClears; }
    int clears = 0;
    int cacheClears = 0;
};

class GameDataTest : public AppFixture
{};

// The main branch and the bare id give the profile name. Another branch adds its first part in
// brackets, beta for wh40k-10e_beta_x, and an empty id gives an empty name.
TEST(GameSystemNameTest, NamesComeFromTheProfileWithTheBranchWhenNotMain)
{
    const QString tenth = GameProfiles::wh40k10e().name;
    EXPECT_EQ(AppController::formatGameSystemName(u"wh40k-10e_main"_qs), tenth);
    EXPECT_EQ(AppController::formatGameSystemName(u"wh40k-10e"_qs), tenth);
    EXPECT_EQ(AppController::formatGameSystemName(u"wh40k-10e_beta_x"_qs), tenth + u" (beta)"_qs);
    EXPECT_EQ(AppController::formatGameSystemName(QString()), QString());
}

TEST_F(GameDataTest, ActivatingASystemClearsTheReferencePickAndTheCacheOnlyAcrossProfiles)
{
    auto picks = std::make_shared<CountingReferencePicks>();
    Services::add<ReferenceGameSelection>(picks);
    // The aliasing constructor shares ownership with picks, so both registrations keep the same
    // object alive.
    Services::add<ReferenceSearchService>(std::shared_ptr<ReferenceSearchService>(picks, picks.get()));
    AppController &app = makeController();

    // The pick is cleared once; the preference reads back as wh40k-10e while the store holds no
    // entry under its key.
    app.setActiveGameSystem(u"wh40k-10e"_qs);
    EXPECT_EQ(picks->clears, 1);
    EXPECT_EQ(PreferenceStore::to().get(Prefs::activeGameSystemId), u"wh40k-10e");
    EXPECT_FALSE(PreferenceStore::to().entries().contains(u"activeGameSystemId"_qs));

    // Moving within the same profile keeps the search cache, and moving to eleventh edition clears
    // it once, after queued events run. An empty id is ignored.
    app.setActiveGameSystem(u"wh40k-10e_main"_qs);
    EXPECT_EQ(picks->cacheClears, 0);
    app.setActiveGameSystem(u"wh40k-11e_main"_qs);
    processEvents();
    EXPECT_EQ(picks->cacheClears, 1);
    EXPECT_EQ(PreferenceStore::to().get(Prefs::activeGameSystemId), u"wh40k-11e_main");
    app.setActiveGameSystem(QString());
    EXPECT_EQ(app.activeGameSystemId.value(), u"wh40k-11e_main");
}

TEST_F(GameDataTest, LoadsFillTheCellsAndAMissingHomebrewCatalogueExplainsItself)
{
    AppController &app = makeController();
    runTask(app.loadGameSystems());
    EXPECT_EQ(app.gameSystemIds.value(), QStringList{kTenthMain});
    runTask(app.selectGameSystem(kTenthMain));
    processEvents(10);
    EXPECT_TRUE(app.gameSystem().value());
    EXPECT_TRUE(app.catalogueNames.value().contains(kSpaceMarines));

    runTask(app.loadCatalogue(kTenthMain, kSpaceMarines));
    EXPECT_FALSE(app.catalogueLoadFailed());
    EXPECT_EQ(app.catalogue().value()->name, u"Imperium - Adeptus Astartes - Space Marines");
    EXPECT_FALSE(app.libraries().value()->empty());

    // A homebrew catalogue missing from the data sets the failure flag and an explaining message,
    // and loading ends.
    runTask(app.loadCatalogue(kTenthMain, u"Orks [Homebrew]"_qs));
    EXPECT_TRUE(app.catalogueLoadFailed());
    EXPECT_TRUE(app.errorMessage().value()->startsWith(u"This list uses a homebrew pack"_qs));
    EXPECT_FALSE(app.isLoading.value());

    // An id reaching outside the data directory throws.
    EXPECT_THROW(runTask(app.loadGameSystem(u"../escape"_qs)), std::exception);
}

TEST_F(GameDataTest, RefreshAfterAnUpdateRecalculatesUnfrozenListsAndRestoresTheEditedOne)
{
    AppController &app = makeLoadedController();
    ArmyListPtr imported = fixtureList(u"rules/space_marines_passes.ros"_qs);
    imported->gameSystemId = kTenthMain;
    imported->gameSystemName = kTenthMain;
    imported->catalogue = kSpaceMarines;
    // Starting from 1 point shows whether a refresh recalculated the list.
    imported->points = 1;
    ArmyListPtr frozen = std::make_shared<ArmyList>(*imported);
    frozen->id = u"frozen"_qs;
    frozen->frozenAt = u"2026-01-01T00:00:00.000Z"_qs;
    imported->id = u"open"_qs;
    ASSERT_TRUE(runTask(app.saveArmyList(imported)));
    ASSERT_TRUE(runTask(app.saveArmyList(frozen)));
    runTask(app.loadArmyLists());
    const ArmyListPtr edited = plainList(u"edited"_qs, u"Edited"_qs);
    app.armyList().setValue(edited);
    app.currentPoints.setValue(42);

    // Only the unfrozen list is recalculated, to 320 points; the frozen copy keeps 1, and the
    // edited list and its points are put back.
    runTask(app.refreshGameSystemArmyLists(u"wh40k-10e"_qs));

    EXPECT_EQ(row(u"open"_qs)->points, 320);
    EXPECT_EQ(row(u"frozen"_qs)->points, 1);
    EXPECT_EQ(app.armyList().value(), edited);
    EXPECT_EQ(app.currentPoints.value(), 42);
}

TEST_F(GameDataTest, UpdateCheckDropsRemovedBranchesNobodyUses)
{
    AppController::Dependencies dependencies;
    // The fake sweep reports the beta branch as removed.
    dependencies.updateCheck = [](ProgressCallback, SweepContext) -> QCoro::Task<UpdateSweepResult> {
        UpdateSweepResult result;
        result.removedBranches = QStringList{u"wh40k-10e_beta"_qs};
        co_return result;
    };
    AppController &app = makeController(std::move(dependencies));
    app.gameSystemIds.setValue({kTenthMain, u"wh40k-10e_beta"_qs});
    QStringList progress;
    const UpdateSweepResult result =
        runTask(app.checkAllGameSystemsForUpdates([&progress](const QString &text) { progress << text; }));
    EXPECT_EQ(result.removedBranches, QStringList{u"wh40k-10e_beta"_qs});
    // With no list using it, the branch is dropped from the ids without any message bar, and the
    // first progress text is the cleanup step.
    EXPECT_EQ(app.gameSystemIds.value(), QStringList{kTenthMain});
    EXPECT_TRUE(presenter.bars.empty());
    EXPECT_EQ(progress.value(0), u"Cleaning up duplicate game systems...");
    EXPECT_FALSE(app.isLoading.value());
}

} // namespace
} // namespace kestrine::test
