#include "rules_fixture.h"

#include "gamedata/catalogue.h"
#include "rules/headless_rules_host.h"

namespace kestrine::test {
namespace {

using namespace Qt::StringLiterals;

using ArmyRulesTest = ReferenceRulesTest;

const QStringList kSpaceMarines{u"Space Marines"_s, u"Imperium"_s};

const ArmyRule *named(const QList<ArmyRule> &rules, const QString &id)
{
    for (const ArmyRule &rule : rules) {
        if (rule.id == id)
            return &rule;
    }
    return nullptr;
}

// Removes the row of one army rule; its links stay.
void removeRule(Json &tables, const std::string &ruleId)
{
    Json &rules = tables["army_rule"];
    for (auto rule = rules.begin(); rule != rules.end();)
        rule = (*rule)["id"] == ruleId ? rules.erase(rule) : rule + 1;
}

TEST_F(ArmyRulesTest, FactionRulesMergeOrphansInDisplayOrder)
{
    const QList<ArmyRule> rules = runTask(tenth.getArmyRulesByFaction(u"Space Marines"_s));
    // Orphans with text join (a half display order counts 0, a tie keeps linked rules first); Combat
    // Patrol and "described in full" rules are withheld; a missing publication withholds nothing;
    // an orphan without text and a rule linked elsewhere stay out; equal names both stay.
    EXPECT_EQ(idsOf(rules), (QStringList{u"ar-half"_s, u"ar-doctrines"_s, u"ar-orphan-tie"_s, u"ar-orphan"_s,
                                         u"ar-oath"_s, u"ar-rite-sm"_s, u"ar-dup-a"_s, u"ar-dup-b"_s, u"ar-zeal"_s,
                                         u"ar-witch"_s, u"ar-nopub"_s}));
    EXPECT_EQ(idsOf(runTask(tenth.getArmyRulesByFaction(u"Orks"_s))), (QStringList{u"ar-waaagh"_s, u"ar-ork2"_s}))
        << "without orphans the link order stays, whatever the display orders";
}

TEST_F(ArmyRulesTest, DescriptionsFromComponentsAndBehaviourTypes)
{
    const QList<ArmyRule> rules = runTask(tenth.getArmyRulesByFaction(u"Space Marines"_s));
    const struct
    {
        QString id;
        QString name;
        QString description;
    } cases[] = {
        {u"ar-oath"_s, u"Oath of Moment"_s,
         u"**Oath of Moment**\nSelect one enemy unit.\n\nRe-roll Hit rolls against it."_s},
        {u"ar-doctrines"_s, u"Combat Doctrines"_s,
         u"Select one doctrine.\n\n**Devastator Doctrine**\n**Effect:** Units gain Assault.\n\n**While shooting:** Re-roll 1s."_s},
        {u"ar-orphan"_s, u"Chapter Legacy"_s, u"**Legacy**\n_Of the Chapter_\nOrphan text."_s},
        {u"ar-orphan-tie"_s, u"Tied Legacy"_s, u"**Tie**\n**Trigger:** When tied\n**Effect:** Keep order"_s},
        {u"ar-half"_s, u"Half Step"_s, u"A half step."_s},
    };
    for (const auto &c : cases) {
        const ArmyRule *rule = named(rules, c.id);
        ASSERT_NE(rule, nullptr) << c.id.toStdString();
        EXPECT_EQ(rule->name, c.name);
        EXPECT_EQ(rule->description, c.description) << c.id.toStdString();
    }
}

TEST_F(ArmyRulesTest, LinkIdsAsStoredFactionIdsAsText)
{
    // The link to the number 77 finds no rule "77"; the faction id 501 matches the links "501" and
    // 501 as text; the components of rule 88 carry the number 88, which is not the text "88".
    const QList<ArmyRule> byFaction = runTask(tenth.getArmyRulesByFaction(u"Numbered Host"_s));
    EXPECT_EQ(idsOf(byFaction), (QStringList{u"ar-num"_s, u"88"_s}));
    ASSERT_EQ(byFaction.size(), 2);
    EXPECT_EQ(byFaction[1].description,
              u"**Devastator Doctrine**\n**Effect:** Units gain Assault.\n\n**While shooting:** Re-roll 1s."_s);
    // The detachment's link holds the number 501: as stored it reaches only the rule link of 501.
    EXPECT_EQ(idsOf(runTask(tenth.getArmyRules(u"Zealous Host"_s, {}, {u"Zealous Host"_s}))), QStringList{u"88"_s});
}

TEST_F(ArmyRulesTest, ArmyRulesOfADetachment)
{
    const struct
    {
        QString detachment;
        QStringList factions;
        QStringList expected;
    } cases[] = {
        // One rule per name; the rule mentioning Abhor the Witch is withheld without a catalogue.
        {u"Gladius Task Force"_s, kSpaceMarines,
         {u"ar-half"_s, u"ar-doctrines"_s, u"ar-orphan-tie"_s, u"ar-orphan"_s, u"ar-oath"_s, u"ar-rite-sm"_s,
          u"ar-dup-a"_s, u"ar-zeal"_s, u"ar-nopub"_s}},
        // The rule text grants Fury of the Ancients (another faction's) and Oath of Moment (present
        // already); "not have", a lower-case name and a Combat Patrol rule grant nothing.
        {u"Firestorm Assault Force"_s, kSpaceMarines,
         {u"ar-half"_s, u"ar-doctrines"_s, u"ar-orphan-tie"_s, u"ar-orphan"_s, u"ar-oath"_s, u"ar-rite-sm"_s,
          u"ar-dup-a"_s, u"ar-zeal"_s, u"ar-nopub"_s, u"ar-fury"_s}},
        // The list's Black Templars keep the sub-faction: its Shared Rite wins over the parent's,
        // which comes first.
        {u"Companions of Vehemence"_s, {u"Black Templars"_s},
         {u"ar-half"_s, u"ar-doctrines"_s, u"ar-orphan-tie"_s, u"ar-orphan"_s, u"ar-oath"_s, u"ar-rite-bt"_s,
          u"ar-vows"_s, u"ar-dup-a"_s, u"ar-zeal"_s, u"ar-nopub"_s}},
        {u"Companions of Vehemence"_s, kSpaceMarines,
         {u"ar-half"_s, u"ar-doctrines"_s, u"ar-orphan-tie"_s, u"ar-orphan"_s, u"ar-oath"_s, u"ar-rite-sm"_s,
          u"ar-dup-a"_s, u"ar-zeal"_s, u"ar-nopub"_s}},
        // Its Oath of Moment is "described in full": the Gladius Task Force's rule stands in.
        {u"Allied Strike"_s, kSpaceMarines, {u"ar-oath"_s}},
    };
    for (const auto &c : cases) {
        const QList<ArmyRule> rules = runTask(tenth.getArmyRules(c.detachment, c.factions, {c.detachment}));
        EXPECT_EQ(idsOf(rules), c.expected) << c.detachment.toStdString() << " " << c.factions.join(u',').toStdString();
    }
    const QList<ArmyRule> allied = runTask(tenth.getArmyRules(u"Allied Strike"_s, kSpaceMarines, {}));
    ASSERT_EQ(allied.size(), 1);
    EXPECT_EQ(allied[0].description, u"**Oath of Moment**\nSelect one enemy unit.\n\nRe-roll Hit rolls against it."_s);
}

TEST_F(ArmyRulesTest, FactionPhraseFollowsTheLoadedCatalogue)
{
    const auto idsWith = [&](const QString &catalogueName) {
        HeadlessRulesHost host;
        auto catalogue = std::make_shared<Catalogue>();
        catalogue->name = catalogueName;
        host.catalogue().setValue(catalogue);
        return idsOf(runTask(tenth.getArmyRules(u"Gladius Task Force"_s, kSpaceMarines, {})));
    };
    const QStringList templars = idsWith(u"Imperium - Black Templars"_s);
    EXPECT_TRUE(templars.contains(u"ar-witch"_s));
    EXPECT_FALSE(templars.contains(u"ar-zeal"_s)) << "it mentions Oath of Moment";
    const QStringList others = idsWith(u"Imperium - Space Marines"_s);
    EXPECT_FALSE(others.contains(u"ar-witch"_s));
    EXPECT_TRUE(others.contains(u"ar-zeal"_s));
    {
        HeadlessRulesHost empty;
        EXPECT_EQ(idsOf(runTask(tenth.getArmyRules(u"Gladius Task Force"_s, kSpaceMarines, {}))), others)
            << "no catalogue loaded";
    }
    // No host at all: the same answer, no failure.
    EXPECT_EQ(idsOf(runTask(tenth.getArmyRules(u"Gladius Task Force"_s, kSpaceMarines, {}))), others);
    // The plain faction query applies the seven phrases only.
    EXPECT_TRUE(idsOf(runTask(tenth.getArmyRulesByFaction(u"Space Marines"_s))).contains(u"ar-witch"_s));
}

TEST_F(ArmyRulesTest, GladiusStandInFetchesOnceAndMayFindNothing)
{
    FineLogging fine;
    {
        changeTenth([](Json &tables) { removeRule(tables, "ar-oath"); });
        LogCapture log;
        EXPECT_TRUE(runTask(tenth.getArmyRules(u"Allied Strike"_s, kSpaceMarines, {})).isEmpty());
        EXPECT_EQ(linesContaining(log, u"Could not find Oath of Moment rule in Gladius Task Force"_s).size(), 1);
    }
    {
        // The Gladius rule is "described in full" as well: the nested call fetches nothing more.
        changeTenth([](Json &tables) {
            tables["rule_container_component"].push_back(
                Json{{"armyRuleId", "ar-oath"}, {"type", "text"}, {"displayOrder", 9}, {"textContent", "described in full"}});
        });
        LogCapture log;
        EXPECT_TRUE(runTask(tenth.getArmyRules(u"Allied Strike"_s, kSpaceMarines, {})).isEmpty());
        EXPECT_EQ(linesContaining(log, u"fetching from Gladius Task Force"_s).size(), 1);
    }
}

TEST_F(ArmyRulesTest, MissingDataAndFailures)
{
    LogCapture log;
    EXPECT_TRUE(runTask(tenth.getArmyRules(u"No Such Detachment"_s, {}, {})).isEmpty());
    EXPECT_EQ(linesContaining(log, u"detachment not found"_s).size(), 1);
    EXPECT_TRUE(runTask(tenth.getArmyRulesByFaction(u"Nobody"_s)).isEmpty());
    EXPECT_EQ(linesContaining(log, u"[StratagemService] Faction \"Nobody\" not found"_s).size(), 1);

    // A display order given as text, compared with a number, ends the query.
    EXPECT_TRUE(runTask(tenth.getArmyRulesByFaction(u"Broken Host"_s)).isEmpty());
    EXPECT_EQ(linesContaining(log, u"[StratagemService] Error loading army rules by faction: "_s).size(), 1);
    EXPECT_TRUE(runTask(tenth.getArmyRules(u"Broken Doctrine"_s, {}, {})).isEmpty());
    EXPECT_EQ(log.messages(LogLevel::Severe).filter(u"Error loading army rules: "_s).size(), 1);

    changeTenth([](Json &tables) { tables["army_rule_faction_keyword"].push_back(Json{{"armyRuleId", "ar-gone"}, {"factionKeywordId", "fk-ork"}}); });
    EXPECT_EQ(idsOf(runTask(tenth.getArmyRules(u"War Horde"_s, {}, {}))), (QStringList{u"ar-waaagh"_s, u"ar-ork2"_s}));
    EXPECT_EQ(linesContaining(log, u"No army rule found for ID: ar-gone"_s).size(), 1);

    StratagemService none;
    EXPECT_TRUE(runTask(none.getArmyRules(u"Gladius Task Force"_s, {}, {})).isEmpty());
    EXPECT_EQ(linesContaining(log, u"Army rules data file not found"_s).size(), 1);
    EXPECT_FALSE(none.cachedData()) << "no load without a file";
}

TEST_F(ArmyRulesTest, EleventhEditionSubFaction)
{
    const QList<ArmyRule> byFaction = runTask(eleventh.getArmyRulesByFaction(u"Necrons"_s));
    EXPECT_EQ(idsOf(byFaction), (QStringList{u"200"_s, u"201"_s}));
    ASSERT_FALSE(byFaction.isEmpty());
    EXPECT_EQ(byFaction[0].description, u"Reanimate.\n\n**Protocol**\n**Effect:** Reanimate D3 wounds."_s);
    EXPECT_EQ(idsOf(runTask(eleventh.getArmyRules(u"Hypercrypt Legion"_s, {u"Szarekhan Dynasty"_s, u"Necrons"_s},
                                                  {u"Hypercrypt Legion"_s}))),
              (QStringList{u"200"_s, u"202"_s}));
    EXPECT_EQ(idsOf(runTask(eleventh.getArmyRules(u"Hypercrypt Legion"_s, {u"Necrons"_s}, {u"Hypercrypt Legion"_s}))),
              (QStringList{u"200"_s, u"201"_s}));
    EXPECT_EQ(idsOf(runTask(eleventh.getArmyRules(u"Awakened Dynasty"_s, {u"Necrons"_s}, {}))),
              (QStringList{u"200"_s, u"201"_s}))
        << "the granted Reanimation Protocols is there already";
}

} // namespace
} // namespace kestrine::test
