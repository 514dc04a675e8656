/*
 * Tests StratagemService::getUnitDetails, which assembles a datasheet map for one unit from the
 * reference tables. The fixture's `tenth` and `eleventh` services are compared with a hand-written
 * golden datasheet and checked for id matching, leader lookups and transport rules. The
 * DatasheetSections tests instead build tiny inline table sets through datasheetOf, each aimed at
 * one section: keyword restrictions, keywords and abilities, composition, wargear costs and
 * loadout counts. Failures are checked as an empty map plus log lines.
 */
#include "reference_units_fixture.h"

namespace kestrine::test {
namespace {

using namespace Qt::StringLiterals;

// Collects keys in iteration order, so that key order can be compared as well as contents.
QStringList keysOf(const Json &map)
{
    QStringList keys;
    for (auto it = map.begin(); it != map.end(); ++it)
        keys.append(QString::fromStdString(it.key()));
    return keys;
}

// A datasheet of inline tables around one unit "u".
Json datasheetOf(Json tables, const QString &unitId = u"u"_s)
{
    // Each call builds a new service, so tables from one case never reach another.
    StratagemService service;
    service.setCachedData(inlineTables(std::move(tables)));
    return runTask(service.getUnitDetails(unitId));
}

using DatasheetTest = UnitTablesTest;

TEST_F(DatasheetTest, MatchesTheHandWrittenDatasheet)
{
    const Json golden = referenceFixtureJson(u"units_10e/intercessor_squad_datasheet.json"_s);
    const Json built = runTask(tenth.getUnitDetails(u"ds-int"_s));
    // Key order is compared first; the loop below then reports any differing value under its own
    // key.
    EXPECT_EQ(keysOf(built), keysOf(golden)) << "keys in the order of the datasheet map";
    for (auto it = golden.begin(); it != golden.end(); ++it)
        EXPECT_EQ(built.value(it.key(), Json()), it.value()) << it.key();
    EXPECT_EQ(runTask(eleventh.getUnitDetails(u"101"_s))["factionName"], "Space Marines");
}

TEST_F(DatasheetTest, UnknownUnitsAndFailuresGiveAnEmptyMap)
{
    LogCapture log;
    // An unknown unit gives an empty object and a single warning.
    EXPECT_EQ(runTask(tenth.getUnitDetails(u"ds-none"_s)), Json::object());
    EXPECT_EQ(log.messages(LogLevel::Warning), QStringList{u"[StratagemService] Datasheet with ID ds-none not found"_s});

    log.clear();
    // The text "ten" as points is enough to empty the whole datasheet; the error is logged severe,
    // followed by a stack trace line.
    const Json broken = datasheetOf(Json{{"datasheet", Json::array({Json{{"id", "u"}, {"name", "U"}}})},
                                         {"wargear_option_group", Json::array({Json{{"id", "g"}, {"datasheetId", "u"}}})},
                                         {"wargear_option", Json::array({Json{{"wargearOptionGroupId", "g"}, {"points", "ten"}}})}});
    EXPECT_EQ(broken, Json::object());
    const QStringList errors = log.messages(LogLevel::Severe);
    ASSERT_EQ(errors.size(), 2);
    EXPECT_TRUE(errors[0].startsWith(u"[StratagemService] Error loading unit details: "_s));
    EXPECT_TRUE(errors[1].startsWith(u"[StratagemService] Stack trace: "_s));

    // A datasheet row with only an id still yields every section, in this fixed order.
    const Json bare = datasheetOf(Json{{"datasheet", Json::array({Json{{"id", "u"}}})}});
    EXPECT_EQ(keysOf(bare), (QStringList{u"datasheet"_s, u"miniatures"_s, u"datasheetDamages"_s, u"invulnerableSaves"_s,
                                         u"abilities"_s, u"ruleContainers"_s, u"ruleContainerComponents"_s,
                                         u"subAbilities"_s, u"factionKeywords"_s, u"keywordModelRestrictions"_s,
                                         u"keywords"_s, u"unitComposition"_s, u"pointsSteps"_s, u"weapons"_s,
                                         u"otherWargear"_s, u"defaultLoadouts"_s, u"wargearRules"_s,
                                         u"wargearOptions"_s, u"wargearCosts"_s, u"factionAbilities"_s,
                                         u"datasheetAbilities"_s, u"transportRules"_s}))
        << "missing side tables give empty sections; a unit without a name gets no attachment keys";
}

TEST_F(DatasheetTest, IdsCompareAsTextAcrossNumbersAndTexts)
{
    // In the eleventh edition fixture, ids are numbers, yet lookups by text ids find the linked
    // rows.
    const Json squad = runTask(eleventh.getUnitDetails(u"101"_s));
    EXPECT_EQ(squad["miniatures"].size(), 1u);
    EXPECT_EQ(squad["keywords"], Json::array({"Adeptus Astartes", "Infantry"}));
    EXPECT_EQ(squad["leadersCanLeadThis"], Json::array({Json{{"id", "102"}, {"name", "Captain"}}}));
    // A composition without models still gets a bullet line with its points.
    EXPECT_EQ(squad["unitComposition"][0]["text"], "\u2022 80 points");
    const Json captain = runTask(eleventh.getUnitDetails(u"102"_s));
    EXPECT_EQ(captain["unitsCanLead"], Json::array({Json{{"id", "101"}, {"name", "Intercessor Squad"}}}));
}

TEST_F(DatasheetTest, LeaderTargetsResolveInTheArmyThenTheFallback)
{
    // Fine logging is turned on so that the detailed "Would match" lines are recorded.
    FineLogging fine;
    LogCapture log;
    const Json captain = runTask(tenth.getUnitDetails(u"ds-cap"_s));
    // Targets found in the army keep their id; ones that are not found keep their name with a null
    // id.
    EXPECT_EQ(captain["unitsCanLead"], Json::array({Json{{"id", "ds-int"}, {"name", "Intercessor Squad"}},
                                                    Json{{"id", "ds-tac"}, {"name", "Tactical Squad"}},
                                                    Json{{"id", nullptr}, {"name", "Hellblasters"}},
                                                    Json{{"id", nullptr}, {"name", "Unknown Squad"}}}))
        << "a legends book resolves through the fallback, a box set does not; repeats in any case once";
    EXPECT_FALSE(captain.contains("attachedUnitRule")) << "a leader has no attached-unit rule";
    EXPECT_FALSE(captain.contains("leadersCanLeadThis"));
    EXPECT_EQ(linesContaining(log, u"[StratagemService] Found unit \"Tactical Squad\" in fallback search"_s).size(), 1);
    EXPECT_EQ(linesContaining(log, u"[StratagemService]     Would match: false"_s).size(), 1) << "Hellblasters";
    EXPECT_EQ(linesContaining(log, u"[StratagemService] Unit \"Unknown Squad\" not found in fallback search either"_s).size(), 1);

    // The transport rule keeps its extra "note" field alongside the rule text.
    const Json rhino = runTask(tenth.getUnitDetails(u"ds-rhino"_s));
    ASSERT_EQ(rhino["transportRules"].size(), 1u);
    EXPECT_EQ(rhino["transportRules"][0]["rules"], "This model has a transport capacity of 12.");
    EXPECT_EQ(rhino["transportRules"][0]["note"], "kept");
}

TEST_F(DatasheetTest, AttachedUnitRuleNeedsTextAndNoLeaderRule)
{
    // Builds a one-rule table set for unit "u" named "Squad", so only the datasheet rule varies.
    const auto tablesWith = [](Json rule) {
        return Json{{"datasheet", Json::array({Json{{"id", "u"}, {"name", "Squad"}}})},
                    {"datasheet_rule", Json::array({std::move(rule)})}};
    };
    struct Case
    {
        Json rule;
        Json text;
        Json name;
    };
    // Literal backslash-n in the rule text becomes a newline; a rule without a name is called
    // "Attached Unit".
    const QList<Case> cases{
        {Json{{"datasheetId", "u"}, {"name", "Escort"}, {"rules", "It can be attached\\nto a leader."}},
         "It can be attached\nto a leader.", "Escort"},
        {Json{{"datasheetId", "u"}, {"rules", "Leaders are attached to it."}}, "Leaders are attached to it.", "Attached Unit"},
        {Json{{"datasheetId", "u"}, {"name", "Attached Unit"}}, nullptr, nullptr},
        {Json{{"datasheetId", "u"}, {"name", "Leader"}, {"rules", "This model can be attached to:"}}, nullptr, nullptr},
        {Json{{"datasheetId", "u"}, {"name", "Support"}, {"rules", "It can be attached to:"}}, nullptr, nullptr},
    };
    for (const Case &c : cases) {
        const Json built = datasheetOf(tablesWith(c.rule));
        EXPECT_EQ(built.value("attachedUnitRule", Json()), c.text) << c.rule.dump();
        EXPECT_EQ(built.value("attachedUnitRuleName", Json()), c.name) << c.rule.dump();
    }
}

TEST(DatasheetSections, ModelKeywordRestrictionsName)
{
    // Five models of four names: k-two on two, k-three on three, k-twin on all but the second Gamma.
    Json tables{{"datasheet", Json::array({Json{{"id", "u"}, {"name", "U"}}})},
                {"miniature", Json::array()},
                {"miniature_keyword", Json::array()},
                {"keyword", Json::array({Json{{"id", "k-two"}, {"name", "Two"}}, Json{{"id", "k-three"}, {"name", "Three"}},
                                         Json{{"id", "k-all"}, {"name", "All"}}, Json{{"id", "k-twin"}, {"name", "Twin"}}})}};
    // Models m0 to m4; the name Gamma appears twice, on m2 and m4.
    const char *names[] = {"Alpha", "Beta", "Gamma", "Delta", "Gamma"};
    for (int i = 0; i < 5; ++i) {
        const std::string id = "m" + std::to_string(i);
        tables["miniature"].push_back(Json{{"id", id}, {"datasheetId", "u"}, {"name", names[i]}});
        // Every model gets k-all; m0 and m1 get k-two; m0 to m2 get k-three; and all but m4 get
        // k-twin.
        tables["miniature_keyword"].push_back(Json{{"miniatureId", id}, {"keywordId", "k-all"}});
        if (i < 2)
            tables["miniature_keyword"].push_back(Json{{"miniatureId", id}, {"keywordId", "k-two"}});
        if (i < 3)
            tables["miniature_keyword"].push_back(Json{{"miniatureId", id}, {"keywordId", "k-three"}});
        if (i != 4)
            tables["miniature_keyword"].push_back(Json{{"miniatureId", id}, {"keywordId", "k-twin"}});
    }
    const Json built = datasheetOf(tables);
    // Twin misses the second Gamma, but its models still cover every name, so it is no
    // restriction; All is on every model.
    EXPECT_EQ(built["keywordModelRestrictions"], (Json{{"Two", "Alpha and Beta"}, {"Three", "Alpha, Beta and Gamma"}}))
        << "a keyword of every model, or of models bearing every name between them, is no restriction";
    // Keywords are listed in sorted order, whatever models they are on.
    EXPECT_EQ(built["keywords"], Json::array({"All", "Three", "Twin", "Two"}));

    // With a single model, no keyword can be restricted.
    tables["miniature"] = Json::array({Json{{"id", "m0"}, {"datasheetId", "u"}, {"name", "Alpha"}}});
    EXPECT_EQ(datasheetOf(tables)["keywordModelRestrictions"], Json::object()) << "one model";
}

TEST(DatasheetSections, KeywordsAbilitiesAndComposition)
{
    // Two keywords differ only in case. a2 is also an allegiance ability, c1 has no models, and c2
    // points at a grouping keyword that does not exist.
    Json tables{
        {"datasheet", Json::array({Json{{"id", "u"}, {"name", "U"}, {"isLegends", "true"}}})},
        {"keyword", Json::array({Json{{"id", "k"}, {"name", "beta"}}, Json{{"id", "K"}, {"name", "Beta"}}})},
        {"conditional_keyword", Json::array({Json{{"datasheetId", "u"}, {"keywordId", "k"}, {"requiredX", nullptr}},
                                             Json{{"datasheetId", "u"}, {"keywordId", "K"}}})},
        {"datasheet_ability", Json::array({Json{{"id", "a1"}, {"abilityType", "datasheet"}}, Json{{"id", "a2"}}})},
        {"datasheet_datasheet_ability", Json::array({Json{{"datasheetId", "u"}, {"datasheetAbilityId", "a1"}},
                                                     Json{{"datasheetId", "u"}, {"datasheetAbilityId", "a2"}}})},
        {"allegiance_ability", Json::array({Json{{"id", "a2"}}})},
        {"miniature", Json::array({Json{{"id", "m"}, {"name", "Model"}}})},
        {"unit_composition", Json::array({Json{{"id", "c1"}, {"datasheetId", "u"}, {"isDefault", true}},
                                          Json{{"id", "c2"}, {"datasheetId", "u"}, {"referenceGroupingKeywordId", "missing"}}})},
        {"unit_composition_miniature", Json::array({Json{{"unitCompositionId", "c2"}, {"miniatureId", "m"}, {"min", 5}, {"max", 5}},
                                                    Json{{"unitCompositionId", "c2"}, {"miniatureId", "m"}}})}};
    const Json built = datasheetOf(tables);
    // Upper case sorts first, so "Beta" precedes "beta".
    EXPECT_EQ(built["keywords"], Json::array({"Beta", "beta"})) << "case-sensitive order; the text \"true\" is no legend";
    // An ability listed as an allegiance ability goes to factionAbilities; the other stays under
    // datasheetAbilities.
    EXPECT_EQ(built["factionAbilities"], Json::array({Json{{"id", "a2"}}}));
    EXPECT_EQ(built["datasheetAbilities"], Json::array({Json{{"id", "a1"}, {"abilityType", "datasheet"}}}));
    // A composition without models gives only the bullet.
    EXPECT_EQ(built["unitComposition"][0]["text"], "\u2022 ");
    EXPECT_EQ(built["unitComposition"][1]["text"], "Model (x5), Model (x1)");
    // A link without a minimum counts as 1, with a null maximum and a count of "1".
    EXPECT_EQ(built["unitComposition"][1]["miniatures"][1], (Json{{"id", "m"}, {"name", "Model"}, {"min", 1}, {"max", nullptr},
                                                                  {"count", "1"}}));
    // The unresolved grouping keyword id gives an empty text.
    EXPECT_EQ(built["unitComposition"][1]["groupingKeyword"], "");
}

TEST(DatasheetSections, WargearCostsWithoutRepeats)
{
    // Group id 1 is given once as a number and once as text.
    Json tables{{"datasheet", Json::array({Json{{"id", "u"}, {"name", "U"}}})},
                {"wargear_option_group", Json::array({Json{{"id", 1}, {"datasheetId", "u"}}})},
                {"wargear_item", Json::array({Json{{"id", "a"}, {"name", "axe"}}, Json{{"id", "b"}, {"name", "Blade"}}})},
                {"wargear_option", Json::array({Json{{"wargearItemId", "a"}, {"wargearOptionGroupId", "1"}, {"points", 5}},
                                                Json{{"wargearItemId", "b"}, {"wargearOptionGroupId", 1}, {"points", 5}},
                                                Json{{"wargearItemId", "a"}, {"wargearOptionGroupId", 1}, {"points", 5.5}},
                                                Json{{"wargearItemId", "b"}, {"wargearOptionGroupId", 1}, {"points", 0.9}},
                                                Json{{"wargearItemId", "x"}, {"wargearOptionGroupId", 1}, {"points", 3}},
                                                Json{{"wargearItemId", "b"}, {"wargearOptionGroupId", 2}, {"points", 7}}})}};
    // 5.5 truncates to 5 and so repeats axe's 5-point cost, which is listed once; 0.9 falls below
    // one point, and item x and group 2 give nothing. The expected order puts Blade before axe,
    // the reverse of the rows.
    EXPECT_EQ(datasheetOf(tables)["wargearCosts"], Json::array({Json{{"name", "Blade"}, {"points", 5}},
                                                                 Json{{"name", "axe"}, {"points", 5}}}))
        << "group ids compare as text; 5.5 counts 5 and repeats the pair; below 1 point, unknown items and other groups give none";
}

TEST(DatasheetSections, WargearCountsMustBeNumbers)
{
    Json tables{{"datasheet", Json::array({Json{{"id", "u"}, {"name", "U"}}})},
                {"base_miniature_loadout", Json::array({Json{{"id", "l"}, {"datasheetId", "u"}, {"miniatureId", "m"}}})},
                {"wargear_option", Json::array({Json{{"id", "o"}, {"wargearItemId", "w"}}})},
                {"base_miniature_loadout_wargear_option",
                 Json::array({Json{{"baseMiniatureLoadoutId", "l"}, {"wargearOptionId", "o"}, {"count", "2"}}})}};
    // Here the count is the text "2".
    EXPECT_EQ(datasheetOf(tables), Json::object()) << "a count given as text fails the whole datasheet";
    // A negative fraction is kept as a number and truncated toward zero, to -1.
    tables["base_miniature_loadout_wargear_option"][0]["count"] = -1.5;
    EXPECT_EQ(datasheetOf(tables)["defaultLoadouts"][0]["items"], Json::array({Json{{"wargearItemId", "w"}, {"count", -1}}}));
}

} // namespace
} // namespace kestrine::test
