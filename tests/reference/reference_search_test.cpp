/*
 * Tests ReferenceSearch over scripted providers, one per edition. Cases cover ranking, per-kind
 * caps, lookup of a remembered result, and a cache kept per key that reloads after a game-system
 * change or a clear. Failed loads keep the previous cache, and searches made during a load answer
 * from the cache as it stands. The fixture registers a PreferenceStore, a ScriptedEngines map from
 * edition id to provider, and an AppController whose activeGameSystemId selects which provider
 * loads. The last test swaps in the real StratagemService tables and the catalogue-derived
 * provider, chosen through ReferenceGamePick.
 */
#include "reference/catalogue_reference_provider.h"
#include "reference/reference_game_pick.h"
#include "reference/reference_search.h"

#include "app/app_controller.h"
#include "foundation/preference_store.h"
#include "foundation/services.h"

#include "catalogue_fixture.h"
#include "controller_fixture.h"
#include "reference_units_fixture.h"
#include "scripted_provider.h"

namespace kestrine::test {
namespace {

using namespace Qt::StringLiterals;

// Same "type:name@faction" form as the recent-results tests, so a faction-less result prints "@-".
QString describe(const ReferenceSearchResult &result)
{
    return referenceItemTypeName(result.type) + u':' + result.name + u'@' + result.factionName.value_or(u"-"_s);
}

QStringList described(const QList<ReferenceSearchResult> &results)
{
    QStringList lines;
    for (const ReferenceSearchResult &result : results)
        lines.append(describe(result));
    return lines;
}

class ReferenceSearchTest : public ::testing::Test
{
protected:
    ReferenceSearchTest()
    {
        Services::add<PreferenceStore>(PreferenceStore::memory());
        Services::add<ReferenceProviders>(engines);
        engines->byEdition.insert(u"wh40k-10e"_s, tenth);
        engines->byEdition.insert(u"wh40k-11e"_s, eleventh);
        // The controller starts on wh40k-10e, so the first load uses tenth and yields the key
        // "ostrel:wh40k-10e".
        app = registerController(u"wh40k-10e"_s);

        // Nine clans plus "Orks" and "Ork" give eleven factions matching "Ork", one more than the
        // ten-faction cap.
        QStringList clans;
        for (int i = 1; i <= 9; ++i)
            clans.append(u"Ork Clan "_s + QString::number(i));
        // The curly apostrophe in this name is matched by both "t'au" and "tau".
        tenth->factions = QStringList{u"Orks"_s, u"Ork"_s} + clans + QStringList{u"T\u2019au Empire"_s};
        tenth->detachments = {{u"Gladius Task Force"_s, u"Space Marines"_s}};
        // "Captain" appears as a legends unit (third argument true) and as a regular unit in two
        // factions, so a single search returns both. "Drop Pod" and "Drop pod" differ only in
        // case, and "A & B" tests a dropped symbol.
        tenth->units = {
            {scriptedUnit(u"cap-l"_s, u"Captain"_s, true), {u"Space Marines"_s}},
            {scriptedUnit(u"cap"_s, u"Captain"_s), {u"Space Marines"_s, u"Dark Angels"_s}},
            {scriptedUnit(u"lt"_s, u"Lieutenant"_s), {u"Space Marines"_s}},
            {scriptedUnit(u"pod-a"_s, u"Drop Pod"_s), {u"Space Marines"_s}},
            {scriptedUnit(u"pod-b"_s, u"Drop pod"_s), {u"Space Marines"_s}},
            {scriptedUnit(u"amp"_s, u"A & B"_s), {u"Space Marines"_s}},
        };
        // Giving Lieutenant a keyword containing "Captain" lets a keyword match, scored 1, rank it
        // below the name matches.
        tenth->keywords = {{u"lt"_s, {u"Captain-General"_s}}};
        Stratagem contempt;
        contempt.name = u"Armour of Contempt"_s;
        // One stratagem under two detachments yields one result per row.
        tenth->stratagems = {{contempt, u"Gladius Task Force"_s}, {contempt, u"Ironstorm Spearhead"_s}};
        Enhancement loose;
        loose.name = u"Adept of the Codex"_s;
        loose.data = Json{{"factionName", "Space Marines"}};
        // An enhancement with an empty detachment takes its faction from the "factionName" in its
        // data.
        tenth->enhancements = {{loose, u""_s}};
        tenth->coreRules = {{u"Core Concepts"_s, u"core concepts all about rules"_s, u"s1"_s, u"Basics"_s, u"Rules"_s}};
        // With core rules offered, a "Core Rules" pseudo-detachment also becomes searchable.
        tenth->offersCoreRules = true;
        eleventh->factions = {u"Necrons"_s};
    }

    QList<ReferenceSearchResult> search(const QString &query, std::optional<QString> priority = {})
    {
        return runTask(service.search(query, std::move(priority)));
    }

    ScopedServices services;
    std::shared_ptr<ScriptedEngines> engines = std::make_shared<ScriptedEngines>();
    std::shared_ptr<ScriptedProvider> tenth = std::make_shared<ScriptedProvider>();
    std::shared_ptr<ScriptedProvider> eleventh = std::make_shared<ScriptedProvider>();
    std::shared_ptr<AppController> app;
    ReferenceSearch service;
};

TEST_F(ReferenceSearchTest, RanksByScoreLegendsLastPriorityFactionThenName)
{
    struct Case
    {
        const char *name;
        QString query;
        std::optional<QString> priority;
        QStringList expected;
    };
    // In the first case "Orks" sorts after all eight clans, so it scores below them; the
    // ten-result cap then cuts "Ork Clan 9". In the "a b" case, dropping "&" leaves two blanks, so
    // "A & B" does not match. "Dark-Angels" as priority still matches "Dark Angels".
    const QList<Case> cases{
        {"score, then names; ten factions at most", u"Ork"_s, {},
         {u"faction:Ork@-"_s, u"faction:Ork Clan 1@-"_s, u"faction:Ork Clan 2@-"_s, u"faction:Ork Clan 3@-"_s,
          u"faction:Ork Clan 4@-"_s, u"faction:Ork Clan 5@-"_s, u"faction:Ork Clan 6@-"_s, u"faction:Ork Clan 7@-"_s,
          u"faction:Ork Clan 8@-"_s, u"faction:Orks@-"_s}},
        {"apostrophes of every kind dropped", u"t'au"_s, {}, {u"faction:T\u2019au Empire@-"_s}},
        {"without apostrophe", u"tau"_s, {}, {u"faction:T\u2019au Empire@-"_s}},
        {"dashes and blanks alike", u"drop-pod"_s, {}, {u"unit:Drop Pod@Space Marines"_s, u"unit:Drop pod@Space Marines"_s}},
        {"priority faction first among equals, a keyword match scores 1, legends last", u"captain"_s,
         u"Dark-Angels"_s,
         {u"unit:Captain@Dark Angels"_s, u"unit:Captain@Space Marines"_s, u"unit:Lieutenant@Space Marines"_s,
          u"legendsUnit:Captain@Space Marines"_s}},
        {"a dropped symbol leaves two blanks", u"a b"_s, {}, {}},
        {"the faction of a detachment-less enhancement", u"adept"_s, {}, {u"enhancement:Adept of the Codex@Space Marines"_s}},
        {"the pseudo-detachment and core rules by text", u"core"_s, {},
         {u"coreRule:Core Concepts@Rules"_s, u"detachment:Core Rules@Core Rules"_s}},
        {"one result per stratagem row", u"contempt"_s, {},
         {u"stratagem:Armour of Contempt@Gladius Task Force"_s, u"stratagem:Armour of Contempt@Ironstorm Spearhead"_s}},
        {"blank query", u"   "_s, {}, {}},
    };
    // Each case is a separate search, and its name is printed on failure.
    for (const Case &c : cases)
        EXPECT_EQ(described(search(c.query, c.priority)), c.expected) << c.name;
}

TEST_F(ReferenceSearchTest, CapsEachKindBeforeSorting)
{
    tenth->units.clear();
    // 25 regular troopers and 12 legends troopers all match "trooper".
    for (int i = 0; i < 25; ++i)
        tenth->units.append({scriptedUnit(u"u"_s + QString::number(i), u"Trooper "_s + QString::number(i)), {u"A"_s}});
    for (int i = 0; i < 12; ++i)
        tenth->units.append({scriptedUnit(u"l"_s + QString::number(i), u"Trooper Old "_s + QString::number(i), true), {u"A"_s}});
    const QList<ReferenceSearchResult> results = search(u"trooper"_s);
    // 30 results with the unit/legends boundary between index 19 and 20: regular units capped at
    // 20, legends at 10, legends after all regular units.
    ASSERT_EQ(results.size(), 30);
    EXPECT_EQ(results[19].type, ReferenceItemType::unit);
    EXPECT_EQ(results[20].type, ReferenceItemType::legendsUnit);
    EXPECT_EQ(std::get<Unit>(results[0].data).id, u"u0"_s);
}

TEST_F(ReferenceSearchTest, LooksUpARememberedResultByItsFaction)
{
    // With a faction, lookup picks the row whose faction matches; with an unknown faction it falls
    // back to the first row, Gladius Task Force.
    const auto found = runTask(service.lookup(ReferenceItemType::stratagem, u"Armour of Contempt"_s, u"Ironstorm Spearhead"_s));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->factionName, u"Ironstorm Spearhead"_s);
    EXPECT_EQ(runTask(service.lookup(ReferenceItemType::stratagem, u"Armour of Contempt"_s, u"Elsewhere"_s))->factionName,
              u"Gladius Task Force"_s);
    // Only the legends Captain is found as legendsUnit; a regular unit under that type is not.
    EXPECT_FALSE(runTask(service.lookup(ReferenceItemType::legendsUnit, u"Lieutenant"_s, std::nullopt)));
    const auto legends = runTask(service.lookup(ReferenceItemType::legendsUnit, u"Captain"_s, u"Space Marines"_s));
    ASSERT_TRUE(legends);
    EXPECT_EQ(std::get<Unit>(legends->data).id, u"cap-l"_s);
    // Lookup compares names exactly, unlike search, so lowercase "orks" finds nothing.
    EXPECT_FALSE(runTask(service.lookup(ReferenceItemType::faction, u"orks"_s, std::nullopt))) << "names match exactly";
    EXPECT_TRUE(runTask(service.lookup(ReferenceItemType::detachment, u"Core Rules"_s, u"Core Rules"_s)));
}

TEST_F(ReferenceSearchTest, KeepsTheCachePerKeyAndReloadsAfterAChangeOrAClear)
{
    // The second search reuses the first load.
    search(u"ork"_s);
    search(u"orks"_s);
    EXPECT_EQ(tenth->loads, 1);
    EXPECT_EQ(service.cacheKey(), u"ostrel:wh40k-10e"_s);

    // Changing the game system moves the next search to eleventh and its key.
    app->activeGameSystemId.setValue(u"wh40k-11e"_s);
    EXPECT_EQ(described(search(u"necron"_s)), QStringList{u"faction:Necrons@-"_s});
    EXPECT_EQ(service.cacheKey(), u"dump40k:wh40k-11e"_s);

    // clearCache empties the key, so the next search loads eleventh a second time.
    service.clearCache();
    EXPECT_FALSE(service.cacheKey());
    search(u"necron"_s);
    EXPECT_EQ(eleventh->loads, 2);
}

TEST_F(ReferenceSearchTest, AFailedLoadKeepsThePreviousCacheAndKey)
{
    search(u"ork"_s);
    // The switch to a failing provider leaves the old cache and key in place, ends loading and
    // logs the error once.
    eleventh->failing = true;
    app->activeGameSystemId.setValue(u"wh40k-11e"_s);
    LogCapture log;
    EXPECT_EQ(described(search(u"orks"_s)), QStringList{u"faction:Orks@-"_s}) << "answered from the previous cache";
    EXPECT_EQ(service.cacheKey(), u"ostrel:wh40k-10e"_s);
    EXPECT_FALSE(service.isLoading());
    EXPECT_EQ(linesContaining(log, u"[ReferenceSearchService] Error loading search cache: scripted failure"_s).size(), 1);
}

TEST_F(ReferenceSearchTest, ASearchDuringALoadAnswersFromTheCacheAsItStands)
{
    // The hold keeps eleventh's load pending until release, so isLoading stays true.
    eleventh->hold = std::make_shared<detail::CompletionSignal>();
    app->activeGameSystemId.setValue(u"wh40k-11e"_s);
    auto loading = service.loadSearchCache();
    ASSERT_TRUE(service.isLoading());
    LogCapture log;
    // No cache has been built yet in this test, so the search during the load returns nothing and
    // logs once.
    EXPECT_TRUE(search(u"necron"_s).isEmpty()) << "no complete cache yet";
    EXPECT_EQ(linesContaining(log, u"Search cache not available"_s).size(), 1);
    eleventh->release();
    runTask(std::move(loading));
    // After the held load completes, the search answers from it without starting another load.
    EXPECT_EQ(search(u"necron"_s).size(), 1);
    EXPECT_EQ(eleventh->loads, 1);
}

// The real engines: the 10th-edition fixture tables and the catalogue-derived fixture system.
TEST(ReferenceSearchSources, SearchesTheFixtureTablesAndTheCatalogueSystem)
{
    // Registers the catalogue fixture system and the 10th-edition tables as real sources, with a
    // ReferenceGamePick to choose between them.
    ScopedServices services;
    ReferenceDataDir data;
    installCatalogueSystem(data.dir);
    Services::add<PreferenceStore>(PreferenceStore::memory());
    auto tenth = std::make_shared<StratagemService>();
    tenth->setCachedData(referenceTables(u"units_10e/processed_data.json"_s));
    auto engines = std::make_shared<ScriptedEngines>();
    engines->byEdition.insert(u"wh40k-10e"_s, tenth);
    Services::add<ReferenceProviders>(engines);
    Services::add<CatalogueReferenceProviderFactory>(std::make_shared<CatalogueReferenceProviders>());
    auto pick = std::make_shared<ReferenceGamePick>();
    Services::add<ReferenceGameSelection>(pick);
    ReferenceSearch service;

    const QList<ReferenceSearchResult> tables = runTask(service.search(u"intercessor"_s));
    ASSERT_FALSE(tables.isEmpty());
    EXPECT_EQ(tables.first().name, u"Intercessor Squad"_s);

    // Restoring the pick to "quorvane" moves searches to the catalogue-derived source, keyed
    // "catalogueDerived:quorvane".
    pick->restore(Json("quorvane"));
    EXPECT_EQ(described(runTask(service.search(u"ember"_s))), QStringList{u"enhancement:Ember Blade@Iron Circle"_s});
    const QList<ReferenceSearchResult> rules = runTask(service.search(u"fly"_s));
    ASSERT_EQ(rules.size(), 1);
    EXPECT_EQ(describe(rules[0]), u"coreRule:Fly@Keywords"_s);
    // Core-rule results from the catalogue carry a section target as their data rather than a
    // unit.
    EXPECT_EQ(std::get<ReferenceSectionTarget>(rules[0].data).sectionId, u"stats-keywords"_s);
    EXPECT_EQ(described(runTask(service.search(u"iron"_s))), QStringList{u"detachment:Iron Circle@Wardens"_s})
        << "no Core Rules detachment outside 40k";
    EXPECT_EQ(service.cacheKey(), u"catalogueDerived:quorvane"_s);
}

} // namespace
} // namespace kestrine::test
