/*
 * Exercises CatalogueReferenceProvider against a fixture game system that is copied into a
 * temporary data directory under the id quorvane. The tests cover factions, detachments, army
 * rules, units and their pages, upgrades, side texts, core rule sections and containers, the
 * search index, term lookup and cached term summaries, reading each answer through runTask.
 * Further cases check that a path-like or absent system id gives empty answers, and that
 * CatalogueReferenceProviders keeps one provider per system until an invalidation for that system,
 * or for all downloaded systems, drops it. The last test checks that catalogueProfilesFrom skips
 * malformed profile entries.
 */
#include "reference/catalogue_profiles.h"
#include "reference/catalogue_reference_invalidation.h"
#include "reference/catalogue_reference_provider.h"

#include "data_updates/game_system_service.h"
#include "foundation/services.h"

#include "catalogue_fixture.h"


namespace kestrine::test {
namespace {

using namespace Qt::StringLiterals;

// Collects the name field of any record type, keeping order and duplicates, so results can be
// compared by name.
template <typename Record> QStringList namesOf(const QList<Record> &records)
{
    QStringList names;
    for (const Record &record : records)
        names.append(record.name);
    return names;
}

class CatalogueProviderTest : public ::testing::Test
{
protected:
    // The provider member is built before SetUp copies the files; the tests rely on it reading
    // nothing until first queried, which the first test shows through hasCoreRules.
    void SetUp() override { systemDirectory = installCatalogueSystem(data); }

    // Parses an expected JSON literal; a malformed literal would throw inside the test.
    Json json(const char *text) { return Json::parse(text); }

    TempDataDir data;
    QString systemDirectory;
    CatalogueReferenceProvider provider{QStringLiteral("quorvane")};
};

TEST_F(CatalogueProviderTest, ListsFactionCataloguesAndTheirSubfactionsAndHostRules)
{
    // Core rules load lazily: the flag is false before any query and true after getAllFactions.
    EXPECT_FALSE(provider.hasCoreRules());
    EXPECT_EQ(runTask(provider.getAllFactions()), QStringList({u"Raiders"_s, u"Wardens"_s}));
    EXPECT_TRUE(provider.hasCoreRules());

    EXPECT_EQ(runTask(provider.getDetachmentsByFaction(u"Wardens"_s)), QStringList({u"Iron Circle"_s, u"Ash Wake"_s}));
    // A faction with no detachments answers with an empty list.
    EXPECT_TRUE(runTask(provider.getDetachmentsByFaction(u"Raiders"_s)).isEmpty());
    EXPECT_EQ(runTask(provider.getAllDetachments()), QStringList({u"Iron Circle"_s, u"Ash Wake"_s}));
    const QHash<QString, QString> owners = runTask(provider.getDetachmentsWithFactions());
    EXPECT_EQ(owners, (QHash<QString, QString>{{u"Iron Circle"_s, u"Wardens"_s}, {u"Ash Wake"_s, u"Wardens"_s}}));
    EXPECT_EQ(runTask(provider.getSubfactionFaction(u"Ash Wake"_s)), u"Wardens"_s);
    EXPECT_EQ(runTask(provider.getSubfactionFaction(u"Nowhere"_s)), std::nullopt);

    const QList<ArmyRule> army = runTask(provider.getArmyRulesByFaction(u"Wardens"_s));
    ASSERT_EQ(army.size(), 1);
    EXPECT_EQ(army[0].id, u"pr-oath"_s);
    EXPECT_EQ(army[0].name, u"Warden's Oath"_s);
    EXPECT_EQ(army[0].description, u"Wardens never retreat."_s);
    // The rule follows Iron Circle's owner, Wardens, rather than the Raiders faction passed in.
    EXPECT_EQ(namesOf(runTask(provider.getArmyRules(u"Iron Circle"_s, {u"Raiders"_s}, {}, true))),
              QStringList{u"Warden's Oath"_s});
    // An unknown detachment gives no rules, even when the faction and detachment list name real
    // ones.
    EXPECT_TRUE(runTask(provider.getArmyRules(u"Nowhere"_s, {u"Wardens"_s}, {u"Iron Circle"_s}, true)).isEmpty());

    const QList<DetachmentRule> rules = runTask(provider.getDetachmentRules(u"Iron Circle"_s));
    ASSERT_EQ(rules.size(), 1);
    EXPECT_EQ(rules[0].description, u"Range: 6.\nAllies hold fast."_s);
    ASSERT_EQ(runTask(provider.getSubfactionProfiles(u"Iron Circle"_s)).size(), 1u);
    ASSERT_EQ(runTask(provider.getFactionAbilityProfiles(u"Wardens"_s)).size(), 1u);
}

TEST_F(CatalogueProviderTest, ReadsUnitsWithTheirCategoriesKeywordsAndPoints)
{
    const QList<Unit> units = runTask(provider.getUnitsByFaction(u"Wardens"_s, false));
    // The faction's own Warden Guard shadows the library's entry of the same id; the relic cache
    // (an upgrade root) and the link to a missing entry are no units.
    ASSERT_EQ(namesOf(units), QStringList({u"Warden Captain"_s, u"Warden Guard"_s, u"Ash Hound"_s, u"Warden Scout"_s}));
    // Whole data objects are compared, so any extra key written into a unit record breaks this.
    EXPECT_EQ(units[0].data, json(R"({"id":"se-captain","name":"Warden Captain","factionName":"Wardens",
        "category":"Hero","points":90,"keywords":["Infantry","Warden"]})"));
    // The link's own category links and cost win over the entry's.
    EXPECT_EQ(units[1].data, json(R"({"id":"se-guard","name":"Warden Guard","factionName":"Wardens",
        "category":"Troop","points":110,"keywords":["Shieldwall"]})"));
    EXPECT_EQ(units[2].data.at("points"), 13);
    // A unit with no category link gets an empty category string.
    EXPECT_EQ(units[2].data.at("category"), "");
    // The empty category is kept as its own entry in the category list rather than dropped.
    EXPECT_EQ(runTask(provider.getUnitCategories(u"Wardens"_s)), QStringList({u"Troop"_s, u"Hero"_s, u""_s}));

    // The count covers the units of both factions, Raiders included.
    EXPECT_EQ(runTask(provider.getAllUnits()).size(), 6);
    const QHash<QString, QStringList> keywords = runTask(provider.getUnitKeywordsIndex());
    EXPECT_EQ(keywords.value(u"se-skiff"_s), QStringList{u"Fast"_s});
    const RecordPairs<Unit, QStringList> owned = runTask(provider.getUnitsWithFactions());
    ASSERT_EQ(owned.size(), 6);
    // Each pair holds a unit and the factions that own it; the first unit belongs to Raiders.
    EXPECT_EQ(owned[0].second, QStringList{u"Raiders"_s});

    // The faction argument does not filter: the captain is found when asked under Raiders, yet
    // still reports Wardens as its faction.
    const std::optional<Unit> byId = runTask(provider.getUnitById(u"se-captain"_s, u"Raiders"_s));
    ASSERT_TRUE(byId);
    EXPECT_EQ(byId->data.at("factionName"), "Wardens");
    // An empty id yields no unit.
    EXPECT_FALSE(runTask(provider.getUnitById(QString(), u"Wardens"_s)));
}

TEST_F(CatalogueProviderTest, UnitPageHoldsLoreProfilesAndOptionGroups)
{
    // The page extends the unit record with tagline, lore, profiles and option groups; a group
    // with no id or name gets empty strings, and an absent max or default option comes out as
    // null.
    const Json page = runTask(provider.getUnitDetails(u"se-captain"_s));
    const Json expected = json(R"({
        "id":"se-captain","name":"Warden Captain","factionName":"Wardens","category":"Hero","points":90,
        "keywords":["Infantry","Warden"],
        "tagline":"Leads the watch.","lore":"Chosen by the circle.",
        "profiles":[{"name":"Warden Captain","typeName":"Unit",
                     "characteristics":[{"name":"Move","value":"5"},{"name":"Wounds","value":"4"}]}],
        "optionGroups":[
          {"id":"","name":"","min":0,"max":null,"defaultOptionId":null,
           "options":[{"id":"se-horn","name":"Signal Horn","points":5,"profiles":[]}]},
          {"id":"g-captain-upgrades","name":"Upgrade","min":0,"max":null,"defaultOptionId":null,
           "options":[
             {"id":"se-blade","name":"Ember Blade","points":15,
              "profiles":[{"name":"Ember Blade","typeName":"Relic",
                           "characteristics":[{"name":"Description","value":"Burns through armour."}]}],
              "restriction":"Iron Circle only. Not for Warden Guard"},
             {"id":"se-sigil","name":"Ward Sigil","points":10,
              "profiles":[{"name":"Ward","typeName":"Relic","characteristics":[{"name":"Description","value":"Turns a blow."}]},
                          {"name":"Glow","typeName":"Relic","characteristics":[{"name":"Range","value":"3"}]}],
              "restriction":"Not for Ash Hound"}]},
          {"id":"g-weapons","name":"Weapons","min":1,"max":null,"defaultOptionId":"se-spear",
           "options":[{"id":"se-sword","name":"Sword","points":0,"profiles":[]}]}]
    })");
    EXPECT_EQ(page, expected) << page.dump(2);
    // An unknown unit id gives an empty JSON object.
    EXPECT_EQ(runTask(provider.getUnitDetails(u"se-nothing"_s)), Json::object());
}

TEST_F(CatalogueProviderTest, UpgradesCarryPointsSubfactionsAndWhoMayTakeThem)
{
    struct Case
    {
        QString name;
        int points;
        QString detachmentId;
        QString restriction;
        QString description;
        bool oncePerForce;
    };
    // The cases follow the order the provider returns; the sigil's two profiles are joined as name
    // line then text, separated by a blank line, and its Range 3 characteristic becomes "Range:
    // 3.".
    const Case cases[] = {
        {u"Ember Blade"_s, 15, u"se-iron"_s, u"Iron Circle only. Not for Warden Guard"_s, u"Burns through armour."_s, true},
        {u"Ward Sigil"_s, 10, u""_s, u"Not for Ash Hound"_s, u"Ward\nTurns a blow.\n\nGlow\nRange: 3."_s, false},
        {u"Ash Fang"_s, 5, u""_s, u"Ash Hound only"_s, u""_s, false},
    };
    const QList<Enhancement> upgrades = runTask(provider.getUpgradesByFaction(u"Wardens"_s));
    // The size is checked first so the indexed loop cannot run past cases.
    ASSERT_EQ(upgrades.size(), std::size(cases));
    for (qsizetype i = 0; i < upgrades.size(); ++i) {
        const Case &expected = cases[i];
        SCOPED_TRACE(expected.name.toStdString());
        EXPECT_EQ(upgrades[i].name, expected.name);
        EXPECT_EQ(upgrades[i].basePointsCost, expected.points);
        EXPECT_EQ(upgrades[i].detachmentId, expected.detachmentId);
        EXPECT_EQ(jsonString(upgrades[i].data, "restriction"), expected.restriction);
        EXPECT_EQ(upgrades[i].description, expected.description);
        EXPECT_EQ(upgrades[i].data.at("oncePerForce"), expected.oncePerForce);
        EXPECT_EQ(upgrades[i].data.at("factionName"), "Wardens");
    }
    EXPECT_EQ(upgrades[0].data.at("subfaction"), "Iron Circle");
    // An upgrade with no detachment has a null subfaction alongside its empty detachmentId.
    EXPECT_TRUE(upgrades[1].data.at("subfaction").is_null());
    EXPECT_EQ(upgrades[0].data.at("units"), json(R"(["Warden Captain","Ash Hound"])"));

    EXPECT_EQ(namesOf(runTask(provider.getEnhancementsByDetachment(u"Iron Circle"_s))),
              QStringList{u"Ember Blade"_s});
    // Ash Wake owns no upgrade, so it answers empty.
    EXPECT_TRUE(runTask(provider.getEnhancementsByDetachment(u"Ash Wake"_s)).isEmpty());
    const RecordPairs<Enhancement> all = runTask(provider.getAllEnhancementsWithDetachments());
    ASSERT_EQ(all.size(), 3);
    EXPECT_EQ(all[0].second, u"Iron Circle"_s);
    // An upgrade tied to no detachment is paired with an empty name.
    EXPECT_EQ(all[1].second, u""_s);
}

TEST_F(CatalogueProviderTest, SideTextsJoinThroughTheIdsFile)
{
    // A faction with no introduction gets an empty string, not an error.
    EXPECT_EQ(runTask(provider.getFactionIntroduction(u"Wardens"_s)), u"The Wardens hold the line."_s);
    EXPECT_EQ(runTask(provider.getFactionIntroduction(u"Raiders"_s)), u""_s);
    EXPECT_EQ(runTask(provider.getSubfactionLore(u"Iron Circle"_s)), json(R"({"philosophy":"Stand firm"})"));
    // Lore objects come back with their own keys, which differ from one subfaction to the next.
    EXPECT_EQ(runTask(provider.getSubfactionLore(u"Ash Wake"_s)), json(R"({"lore":"Born of embers."})"));
}

TEST_F(CatalogueProviderTest, ServesRuleSectionsContainersAndTheSearchIndex)
{
    // nullopt asks for the top-level sections; asking for the children of core returns none.
    const QList<RuleSection> sections = runTask(provider.getCoreRuleSections(std::nullopt));
    ASSERT_EQ(sections.size(), 3);
    EXPECT_EQ(sections[0].id, u"core"_s);
    EXPECT_EQ(sections[1].name, u"Keywords"_s);
    // A numeric section id comes back as text, and its display order as the number 2.
    EXPECT_EQ(sections[2].id, u"2"_s);
    EXPECT_EQ(sections[2].displayOrder, 2);
    EXPECT_TRUE(runTask(provider.getCoreRuleSections(u"core"_s)).isEmpty());

    struct Case
    {
        QString id;
        std::optional<QString> subtitle;
        QString text;
    };
    const Case core[] = {
        {u"movement"_s, u"Rule"_s, u"Move up to M. Then stop."_s},
        {u"1"_s, u"Weapon stat"_s, u"How far a charge goes.\n\nRoll to charge."_s},
        {u"blast"_s, u"Keyword rule"_s, u"Hits many."_s},
    };
    // For the entry 1, its description and its rule text are joined with a blank line.
    const QList<RuleContainer> containers = runTask(provider.getSectionContainers(u"core"_s));
    ASSERT_EQ(containers.size(), std::size(core));
    for (qsizetype i = 0; i < containers.size(); ++i) {
        EXPECT_EQ(containers[i].id, core[i].id);
        EXPECT_EQ(containers[i].subtitle, core[i].subtitle);
        EXPECT_EQ(containers[i].text, core[i].text);
    }
    const QList<RuleContainer> glossary = runTask(provider.getSectionContainers(u"stats-keywords"_s));
    ASSERT_EQ(glossary.size(), 3);
    EXPECT_EQ(glossary[0].text, u"**6**\n\nIgnores terrain."_s);
    EXPECT_EQ(glossary[1].text, u"Inches a model moves."_s);
    // A glossary entry with no subtitle keeps nullopt rather than an empty string.
    EXPECT_EQ(glossary[2].subtitle, std::nullopt);
    EXPECT_TRUE(runTask(provider.getSectionContainers(u"none"_s)).isEmpty());

    const QList<CoreRuleSearchEntry> index = runTask(provider.getCoreRulesSearchIndex());
    ASSERT_EQ(index.size(), 6);
    EXPECT_EQ(index[1].title, u"Charge Roll"_s);
    // searchText holds the lower-cased title, then the lower-cased text, then further terms
    // ("charging 2" here).
    EXPECT_EQ(index[1].searchText, u"charge roll  how far a charge goes.\n\nroll to charge. charging 2"_s);
    EXPECT_EQ(index[1].rootName, u"Core Rules"_s);
    EXPECT_EQ(index[3].sectionId, u"stats-keywords"_s);
}

TEST_F(CatalogueProviderTest, DescribesTermsGlossaryFirst)
{
    struct Case
    {
        QString term;
        std::optional<QString> title;
        QString id;
    };
    // Before lookup, surrounding spaces and asterisks are trimmed, runs of inner spaces collapse
    // and case is ignored; the charge roll result carries an empty id.
    const Case cases[] = {
        {u"  MOVEMENT** "_s, u"Movement"_s, u"movement"_s},
        {u"hold    fast"_s, u"Hold Fast"_s, u"hold-fast"_s},
        {u"charge roll"_s, u"Charge Roll"_s, QString()},
        {u"Unknown"_s, std::nullopt, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.term.toStdString());
        const std::optional<RuleContainer> described = runTask(provider.describeTerm(c.term));
        ASSERT_EQ(described.has_value(), c.title.has_value());
        if (described) {
            EXPECT_EQ(described->title, *c.title);
            EXPECT_EQ(described->id, c.id);
        }
    }
    // The glossary's own entry, not the core section's.
    EXPECT_EQ(runTask(provider.describeTerm(u"movement"_s))->subtitle, u"Stat"_s);
}

TEST_F(CatalogueProviderTest, BlankTermsReadNothing)
{
    // A term that is blank after trimming answers at once; after processEvents hasCoreRules is
    // still false, so no load was started.
    EXPECT_FALSE(runTask(provider.describeTerm(u" *** "_s)));
    processEvents();
    EXPECT_FALSE(provider.hasCoreRules());
}

TEST_F(CatalogueProviderTest, TermSummariesAreReadOnceAndKeptForTooltips)
{
    // Nothing is held before the first request, and a second request returns the same shared
    // object.
    EXPECT_EQ(provider.loadedTermSummaries(), nullptr);
    const std::shared_ptr<const CatalogueTermSummaries> summaries = runTask(provider.termSummaries());
    EXPECT_EQ(provider.loadedTermSummaries(), summaries);
    EXPECT_EQ(runTask(provider.termSummaries()), summaries);
    EXPECT_EQ(summaries->value(u"movement"_s).summary, u"Inches a model moves."_s);
    EXPECT_EQ(summaries->value(u"charge roll"_s).name, u"Charge Roll"_s);
    EXPECT_TRUE(summaries->contains(u"fly"_s));
    // Summaries are keyed by the lower-case term, so the container id form hold-fast is not a key.
    EXPECT_FALSE(summaries->contains(u"hold-fast"_s));
}

TEST(CatalogueProviderSafety, UnsafeOrMissingSystemsAnswerEmpty)
{
    TempDataDir data;
    installCatalogueSystem(data, u"quorvane"_s);
    // An id that climbs out of BSData and an id with no directory must both give empty answers and
    // log the missing system.
    for (const QString &id : {u"../BSData/quorvane"_s, u"absent"_s}) {
        SCOPED_TRACE(id.toStdString());
        LogCapture log;
        CatalogueReferenceProvider provider(id);
        EXPECT_TRUE(runTask(provider.getAllFactions()).isEmpty());
        EXPECT_TRUE(runTask(provider.getCoreRuleSections(std::nullopt)).isEmpty());
        EXPECT_FALSE(provider.hasCoreRules());
        EXPECT_FALSE(linesContaining(log, u"[CatalogueReference] no game system for"_s).isEmpty());
    }
}

TEST(CatalogueProviders, KeepOneProviderPerSystemUntilTheUpdatersChangeIt)
{
    TempDataDir data;
    const QString directory = installCatalogueSystem(data);
    auto providers = std::make_shared<CatalogueReferenceProviders>();
    const auto invalidation = std::make_shared<CatalogueReferenceInvalidation>(providers);
    // The listener is registered so invalidation calls reach the providers, and it is removed at
    // the end so later tests do not see it.
    Services::add<InstalledSystemsListener>(invalidation);

    const std::shared_ptr<CatalogueReferenceProvider> first = providers->providerFor(u"quorvane"_s);
    EXPECT_EQ(providers->forSystem(u"quorvane"_s), first);
    EXPECT_EQ(runTask(first->getFactionIntroduction(u"Wardens"_s)), u"The Wardens hold the line."_s);

    // The file is rewritten before any invalidation, so the cached provider keeps the old text
    // until one for quorvane arrives.
    writeFileBytes(directory + u"/meta/reference.json"_s, R"({"factions":[{"key":"wardens","introduction":"Renewed"}]})");
    // A change to another system leaves this provider in place.
    invalidation->gameDataChanged(u"other"_s);
    EXPECT_EQ(providers->providerFor(u"quorvane"_s), first);
    invalidation->gameDataChanged(u"quorvane"_s);
    const std::shared_ptr<CatalogueReferenceProvider> second = providers->providerFor(u"quorvane"_s);
    EXPECT_NE(second, first);
    EXPECT_EQ(runTask(second->getFactionIntroduction(u"Wardens"_s)), u"Renewed"_s);
    // The dropped provider keeps its own loaded data; only the new provider sees the renewed text.
    EXPECT_EQ(runTask(first->getFactionIntroduction(u"Wardens"_s)), u"The Wardens hold the line."_s);

    // Invalidating all downloaded systems drops the cached provider as well.
    GameSystemService::invalidateDownloadedGameSystems();
    EXPECT_NE(providers->providerFor(u"quorvane"_s), second);
    Services::remove<InstalledSystemsListener>();
}

TEST(CatalogueProfiles, TurnProfileJsonBackIntoProfiles)
{
    // An input that is not an array gives no profiles.
    EXPECT_TRUE(catalogueProfilesFrom(Json::parse(R"({"name":"x"})")).isEmpty());
    // Entries that are not objects are skipped at both the profile and the characteristic level,
    // and the number 3 is turned into the text "3".
    const QList<Profile> profiles = catalogueProfilesFrom(Json::parse(
        R"([{"name":"Blade","typeName":"Relic","characteristics":[{"name":"Range","value":3},"skip"]},"skip"])"));
    ASSERT_EQ(profiles.size(), 1);
    EXPECT_EQ(profiles[0].typeName, u"Relic"_s);
    ASSERT_EQ(profiles[0].characteristics.size(), 1u);
    EXPECT_EQ(profiles[0].characteristics[0].value, u"3"_s);
}

} // namespace
} // namespace kestrine::test
