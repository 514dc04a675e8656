/*
 * Tests how the reference tab chooses its source and how the user's game pick is kept. Each
 * fixture test registers an in-memory preference store and a ReferenceGamePick as the game
 * selection service. The resolver combines that pick with the controller's active and installed
 * systems into a cache key of the form source:system. ReferenceGameChoices lists one choice per
 * cache key for the picker. The last tests check that the pick writes only changes and that it
 * survives a reload from a data directory.
 */
#include "reference/edition_reference_source.h"
#include "reference/reference_game_pick.h"

#include "app/app_controller.h"
#include "foundation/preference_store.h"
#include "foundation/prefs.h"
#include "foundation/services.h"

#include "controller_fixture.h"
#include "reference_fixture.h"

#include <QElapsedTimer>

namespace kestrine::test {
namespace {

using namespace Qt::StringLiterals;

// Registers the preference store and the pick that the resolver reads, for the lifetime of each
// test.
class ReferenceTabTest : public ::testing::Test
{
protected:
    ReferenceTabTest()
    {
        Services::add<PreferenceStore>(PreferenceStore::memory());
        Services::add<ReferenceGameSelection>(pick);
    }

    // Registers a controller with the given active and installed systems and keeps it alive in
    // app. The cases remove it from Services before registering the next one.
    AppController &controller(const QString &active, const QStringList &installed)
    {
        app = registerController(active, installed);
        return *app;
    }

    ScopedServices services;
    std::shared_ptr<ReferenceGamePick> pick = std::make_shared<ReferenceGamePick>();
    std::shared_ptr<AppController> app;
};

TEST_F(ReferenceTabTest, SourceOfTheTabFromThePickTheActiveAndTheInstalledSystems)
{
    struct Case
    {
        const char *name;
        QString picked;
        QString active;
        QStringList installed;
        QString cacheKey;
    };
    // An empty pick follows the active system. A pick counts only while installed, and an empty
    // install list counts as everything installed. When the active system is not installed,
    // another installed reference system is chosen, 11th edition ahead of others. An active system
    // without reference gives none.
    const QList<Case> cases{
        {"follows the active system", u""_s, u"wh40k-10e"_s, {u"wh40k-10e"_s}, u"ostrel:wh40k-10e"_s},
        {"an installed pick", u"quorvane"_s, u"wh40k-10e"_s, {u"wh40k-10e"_s, u"quorvane"_s}, u"catalogueDerived:quorvane"_s},
        {"nothing installed counts as installed", u"quorvane"_s, u"wh40k-10e"_s, {}, u"catalogueDerived:quorvane"_s},
        {"a pick no longer installed", u"quorvane_old"_s, u"wh40k-10e"_s, {u"wh40k-10e_main"_s, u"quorvane"_s},
         u"ostrel:wh40k-10e"_s},
        {"40k preferred instead of the active", u""_s, u"wh40k-10e"_s, {u"quorvane"_s, u"wh40k-11e"_s},
         u"dump40k:wh40k-11e"_s},
        {"the only installed reference", u""_s, u"wh40k-10e"_s, {u"quorvane"_s}, u"catalogueDerived:quorvane"_s},
        {"no installed reference keeps the active", u""_s, u"wh40k-10e"_s, {u"acme-skirmish"_s}, u"ostrel:wh40k-10e"_s},
        {"an active system without reference", u""_s, u"acme-skirmish"_s, {u"acme-skirmish"_s, u"quorvane"_s},
         u"none:"_s},
    };
    for (const Case &c : cases) {
        controller(c.active, c.installed);
        // restore sets the pick from JSON text without writing preferences, so each case can set
        // it directly.
        pick->restore(Json(c.picked));
        EXPECT_EQ(ReferenceSourceResolver::forReferenceTab().cacheKey(), c.cacheKey) << c.name;
        // Removing the controller lets the next case register a fresh one.
        Services::remove<AppController>();
    }
    // With no controller the pick is taken as it stands, and an empty pick falls back to the
    // 10th-edition ostrel source.
    pick->restore(Json("quorvane"));
    EXPECT_EQ(ReferenceSourceResolver::forReferenceTab().cacheKey(), u"catalogueDerived:quorvane"_s)
        << "no controller: the pick counts as installed";
    pick->restore(Json(""));
    EXPECT_EQ(ReferenceSourceResolver::forReferenceTab().cacheKey(), u"ostrel:wh40k-10e"_s);
}

TEST(ReferenceGameChoices, OnePerCacheKeyMainBranchFirst40kFirstAndOnlyForTwoGames)
{
    const QString tenth = GameProfiles::wh40k10e().name;
    const QString eleventh = GameProfiles::wh40k11e().name;
    const QString quorvane = GameProfiles::quorvane().name;
    struct Case
    {
        const char *name;
        QStringList installed;
        QList<std::pair<QString, QString>> choices; // system id, label
    };
    // With only one game, no choices are offered. A released id and its branches collapse into one
    // choice under the released id, whatever their order. Branches stand alone keep their ids, and
    // only the beta branch gets a label suffix. Games without reference do not count toward the
    // two.
    const QList<Case> cases{
        {"one game", {u"wh40k-10e"_s, u"wh40k-11e"_s}, {}},
        {"a released id replaces a branch", {u"quorvane"_s, u"wh40k-11e_dev"_s, u"wh40k-11e"_s},
         {{u"wh40k-11e"_s, eleventh}, {u"quorvane"_s, quorvane}}},
        {"a later branch keeps the released id", {u"wh40k-11e"_s, u"wh40k-11e_dev"_s, u"quorvane"_s},
         {{u"wh40k-11e"_s, eleventh}, {u"quorvane"_s, quorvane}}},
        {"branch labels", {u"quorvane_beta"_s, u"wh40k-10e_dev"_s},
         {{u"wh40k-10e_dev"_s, tenth}, {u"quorvane_beta"_s, quorvane + u" (beta)"_s}}},
        {"games without reference do not count", {u"quorvane"_s, u"acme-skirmish"_s}, {}},
    };
    for (const Case &c : cases) {
        QList<std::pair<QString, QString>> found;
        for (const ReferenceGameChoice &choice : ReferenceGameChoices::choices(c.installed)) {
            found.append({choice.systemId, choice.label});
            // Each choice's cache key must agree with the source built from its system id.
            EXPECT_EQ(choice.cacheKey, EditionReferenceSource::forSystemId(choice.systemId).cacheKey());
        }
        EXPECT_EQ(found, c.choices) << c.name;
    }
    // branchOf returns the text after the last underscore.
    EXPECT_EQ(ReferenceGameChoices::branchOf(u"a_b_c"_s), u"c"_s);
    EXPECT_TRUE(ReferenceGameChoices::isReleased(u"quorvane"_s));
}

TEST_F(ReferenceTabTest, PickWritesOnlyChangesAndRestoreTakesTextOnly)
{
    PreferenceStore &store = PreferenceStore::to();
    pick->pick(u"quorvane"_s);
    // Events are processed so that the store holds the written pick before it is read.
    processEvents();
    EXPECT_EQ(pick->picked().value(), u"quorvane"_s);
    EXPECT_EQ(store.get(Prefs::referenceGamePick), u"quorvane"_s);

    int changes = 0;
    QObject context;
    const RxSubscription subscription = pick->picked().subscribe(&context, [&changes](const QString &) { ++changes; });
    // Reset after subscribing, since subscribing may deliver the current value at once.
    changes = 0;
    pick->pick(u"quorvane"_s);
    EXPECT_EQ(changes, 0);
    // A non-text JSON value is ignored and the pick stays unchanged.
    pick->restore(Json(3));
    EXPECT_EQ(pick->picked().value(), u"quorvane"_s);
    pick->restore(Json("wh40k-11e"));
    EXPECT_EQ(pick->picked().value(), u"wh40k-11e"_s);
    EXPECT_EQ(store.get(Prefs::referenceGamePick), u"quorvane"_s) << "restore writes nothing";
    // clear stores an empty pick, which reaches the store after events are processed.
    pick->clear();
    processEvents();
    EXPECT_EQ(store.get(Prefs::referenceGamePick), u""_s);
}

TEST(ReferenceGamePickRestart, ThePickSurvivesARestart)
{
    // The temporary data directory holds the preferences file that both halves share.
    TempDataDir data;
    {
        ScopedServices services;
        auto store = std::make_shared<PreferenceStore>();
        runTask(store->load());
        Services::add(store);
        auto pick = std::make_shared<ReferenceGamePick>();
        Services::add<ReferenceGameSelection>(pick);
        pick->pick(u"quorvane_beta"_s);
        QElapsedTimer waited;
        waited.start();
        // Waits up to ten seconds for the pick to reach the preferences file before the first
        // half's services go away.
        while (!readFileBytes(data.filePath(u"preferences/preferences.json"_s)).contains("quorvane_beta") && waited.elapsed() < 10000)
            processEvents();
    }
    // A second store and pick load from the same file; the pick comes back once the controller
    // loads all preferences.
    ScopedServices services;
    auto store = std::make_shared<PreferenceStore>();
    runTask(store->load());
    Services::add(store);
    auto pick = std::make_shared<ReferenceGamePick>();
    Services::add<ReferenceGameSelection>(pick);
    const auto app = registerController(u"wh40k-10e"_s);
    runTask(app->loadAllPreferences());
    EXPECT_EQ(pick->picked().value(), u"quorvane_beta"_s);
}

} // namespace
} // namespace kestrine::test
