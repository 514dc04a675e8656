/*
 * Tests the DatasheetReading free functions, which turn a datasheet's JSON detail into display
 * pieces: stat rows, invulnerable saves, weapon tables, composition rows and notes, base sizes,
 * ability and wargear descriptions, keyword groups, linked units and option group titles. Each
 * test writes its input as raw JSON text, calls one or two functions and compares the flattened
 * result with expected strings. Table-driven tests label each case with SCOPED_TRACE, so a failure
 * names the case.
 */
#include "reference/datasheet_reading.h"

#include <gtest/gtest.h>

namespace kestrine::test {
namespace {

using namespace DatasheetReading;
using namespace Qt::StringLiterals;

// Turns the raw JSON text of a case into the Json value the reading functions take.
Json parsed(const char *text)
{
    return Json::parse(text);
}

// The case name, the JSON detail, the expected stat values per row and the expected model name per
// row.
struct StatCase
{
    const char *name;
    const char *detail;
    QList<QStringList> rows;
    QStringList names;
};

TEST(DatasheetReading, StatisticsTakeEveryKeyAliasAndModelRows)
{
    // The expected six stats in the order the keys appear in the first case: movement, toughness,
    // save, wounds, leadership, objective control.
    const QStringList full{u"6\""_s, u"4"_s, u"3+"_s, u"2"_s, u"6+"_s, u"1"_s};
    // Numbers and texts both come out as text, e.g. toughness 4 becomes "4"; a missing stat shows
    // as "-".
    const QList<StatCase> cases{
        {"long keys", R"({"datasheet": {"movement": "6\"", "toughness": 4, "save": "3+", "wounds": 2,
                          "leadership": "6+", "objectiveControl": 1}})",
         {full}, {u""_s}},
        {"short capitals", R"({"datasheet": {"M": "6\"", "T": 4, "SV": "3+", "W": 2, "LD": "6+", "OC": 1}})",
         {full}, {u""_s}},
        {"case-insensitive pass", R"({"datasheet": {"Movement": "6\"", "TOUGHNESS": 4, "armourSave": "3+",
                                     "wounds_value": 2, "Leadership": "6+", "OBJ": 1}})",
         {full}, {u""_s}},
        {"null and empty count as missing", R"({"datasheet": {"movement": "null", "M": "5\"", "toughness": "",
                                               "save": null, "W": 3}})",
         {{u"5\""_s, u"-"_s, u"-"_s, u"3"_s, u"-"_s, u"-"_s}}, {u""_s}},
        {"two models named, datasheet ignored",
         R"({"datasheet": {"M": "9\""}, "miniatures": [{"name": "<b>Sergeant</b>", "M": "6\"", "W": 2},
                                                     "not a map", {"name": "Trooper", "M": "6\"", "W": 1}]})",
         {{u"6\""_s, u"-"_s, u"-"_s, u"2"_s, u"-"_s, u"-"_s}, {u"6\""_s, u"-"_s, u"-"_s, u"1"_s, u"-"_s, u"-"_s}},
         {u"Sergeant"_s, u"Trooper"_s}},
        {"models without values fall back", R"({"datasheet": {"M": "9\""}, "miniatures": [{"name": "A", "M": "-"}]})",
         {{u"9\""_s, u"-"_s, u"-"_s, u"-"_s, u"-"_s, u"-"_s}}, {u""_s}},
        {"one model has no name line", R"({"datasheet": {}, "miniatures": [{"name": "Solo", "T": 5}]})",
         {{u"-"_s, u"5"_s, u"-"_s, u"-"_s, u"-"_s, u"-"_s}}, {u""_s}},
        {"no datasheet map", R"({"miniatures": [{"name": "Solo", "T": 5}]})", {}, {}},
    };
    for (const StatCase &c : cases) {
        SCOPED_TRACE(c.name);
        const QList<StatRow> rows = statRows(parsed(c.detail));
        QList<QStringList> values;
        QStringList names;
        for (const StatRow &row : rows) {
            values.append(row.values);
            names.append(row.name);
        }
        EXPECT_EQ(values, c.rows);
        EXPECT_EQ(names, c.names);
    }
}

TEST(DatasheetReading, InvulnerableSaveUsesTheFirstEntryOnly)
{
    // Only the first entry is read, so the 5+ in the second entry is never seen; HTML is stripped
    // from the rules.
    const std::optional<InvulnerableSave> withRules =
        invulnerableSave(parsed(R"({"invulnerableSaves": [{"value": "4+", "rules": "<i>Ranged</i> only"}, {"save": "5+"}]})"));
    ASSERT_TRUE(withRules);
    EXPECT_EQ(withRules->value, u"4+"_s);
    EXPECT_EQ(withRules->rules, std::optional<QString>(u"Ranged only"_s));
    // The value can also come from the "invulnerableSave" key, and "null" text in the rules gives
    // no rules.
    const std::optional<InvulnerableSave> nullRules =
        invulnerableSave(parsed(R"({"invulnerableSaves": [{"invulnerableSave": "5+", "rules": "null"}]})"));
    ASSERT_TRUE(nullRules);
    EXPECT_EQ(nullRules->rules, std::nullopt);
    // An empty value or an empty list gives no save at all.
    EXPECT_FALSE(invulnerableSave(parsed(R"({"invulnerableSaves": [{"save": ""}]})")));
    EXPECT_FALSE(invulnerableSave(parsed(R"({"invulnerableSaves": []})")));
}

TEST(DatasheetReading, WeaponProfilesSortIntoRangedAndMeleeTables)
{
    // Fists has an empty range and type; Odd says Melee in its range but Ranged in its type; Axe
    // mixes two melee profiles with a thrown one.
    const Json detail = parsed(R"({"weapons": [
        {"name": "Fists", "profiles": [{"name": "", "range": "", "type": "", "attacks": 3, "weaponSkill": "3+",
                                        "strength": 4, "armourPenetration": 0, "damage": 1}]},
        {"name": "Odd", "profiles": [{"name": "odd", "range": "Melee", "type": "Ranged"}]},
        {"name": "Axe", "profiles": [{"name": "strike", "range": "Melee"}, {"name": "sweep", "range": "melee"},
                                     {"name": "thrown", "range": "12\"", "type": "Ranged", "ballisticSkill": "4+"}]}]})");
    QStringList melee;
    for (const WeaponRow &row : weaponRows(detail, true))
        melee.append(row.name + u": "_s + row.values.join(u' '));
    // An empty range is shown as "Melee"; a weapon with several melee profiles is named "weapon —
    // profile"; a lower-case "melee" range is kept as written.
    EXPECT_EQ(melee, (QStringList{u"Fists: Melee 3 3+ 4 0 1"_s, u"Odd: Melee - - - - -"_s,
                                  u"Axe — strike: Melee - - - - -"_s, u"Axe — sweep: melee - - - - -"_s}));
    QStringList ranged;
    for (const WeaponRow &row : weaponRows(detail, false))
        ranged.append(row.name + u": "_s + row.values.join(u' '));
    // Odd appears in both tables, and Axe has one ranged profile, so it keeps the bare weapon
    // name.
    EXPECT_EQ(ranged, (QStringList{u"Odd: Melee - - - - -"_s, u"Axe: 12\" - 4+ - - -"_s}));
}

// The case name, the JSON composition rows, and the expected "names|counts|points|note" line per
// merged row.
struct MergeCase
{
    const char *name;
    const char *rows;
    QStringList shown;
};

TEST(DatasheetReading, CompositionRowsMergeAndCarryTheirConditions)
{
    // Rows with the same models and points merge, and their faction keywords join with "or", e.g.
    // "A or B army".
    const QList<MergeCase> cases{
        {"same models on two factions merge", R"([
            {"points": 90, "miniatures": [{"name": "Scout", "count": "5"}], "requiredFactionKeywords": ["A"]},
            {"points": 90, "miniatures": [{"name": "Scout", "count": "5"}], "requiredFactionKeywords": ["B"]}])",
         {u"Scout|5|90|A or B army"_s}},
        {"grouping beside a gated row", R"([
            {"points": 100, "miniatures": [{"name": "X", "count": "5"}], "requiredFactionKeywords": ["A"]},
            {"points": 120, "miniatures": [{"name": "X", "count": "5"}], "groupingKeyword": "Imperium"}])",
         {u"X|5|100|A army"_s, u"X|5|120|Other Imperium armies"_s}},
        {"grouping alone", R"([{"points": 120, "miniatures": [{"name": "X", "count": "5"}], "groupingKeyword": "Imperium"}])",
         {u"X|5|120|Imperium armies"_s}},
        {"faction keyword with grouping has no note", R"([
            {"points": 80, "miniatures": [{"name": "X", "count": "1"}], "requiredFactionKeywords": ["A"],
             "groupingKeyword": "Imperium"}])",
         {u"X|1|80|"_s}},
        {"detachments joined", R"([{"points": 80, "miniatures": [], "requiredDetachments": ["D1", "D2"]}])",
         {u"-|-|80|D1 or D2 detachment"_s}},
        {"unconditional copy clears the note", R"([
            {"points": 50, "miniatures": [{"name": "X", "count": "1"}], "requiredFactionKeywords": ["A"]},
            {"points": 50, "miniatures": [{"name": "X", "count": "1"}]}])",
         {u"X|1|50|"_s}},
        {"text points sort by their number", R"([
            {"points": "200", "miniatures": [{"name": "Big", "count": "10"}]},
            {"points": "n/a", "miniatures": [{"name": "Odd", "count": "1"}]},
            {"points": 100.7, "miniatures": [{"name": "Small", "count": "5"}, {"name": "Leader"}]}])",
         {u"Odd|1|n/a|"_s, u"Small\nLeader|5\n-|100.7|"_s, u"Big|10|200|"_s}},
    };
    for (const MergeCase &c : cases) {
        SCOPED_TRACE(c.name);
        const QList<MergedCompositionRow> rows = mergedCompositionRows(parsed(c.rows));
        // Gating is decided once over all merged rows and passed to each cell call; this is what
        // adds "Other" in the grouping case.
        const bool gated = isFactionGated(rows);
        QStringList shown;
        for (const MergedCompositionRow &row : rows) {
            const CompositionCells cells = compositionCells(row, gated);
            shown.append(cells.names + u'|' + cells.counts + u'|' + cells.points + u'|' + cells.note);
        }
        EXPECT_EQ(shown, c.shown);
    }
}

TEST(DatasheetReading, PointsStepNotesNameTheOrdinalAndTheSignedCost)
{
    // A step at 0 and a cost of 0 give no note; 4.9 and 7.5 drop their fractions to 4 and 7.
    const QStringList notes = pointsStepNotes(parsed(R"({"pointsSteps": [
        {"stepAt": 2, "stepPoints": 10}, {"stepAt": 3, "stepPoints": -5}, {"stepAt": 0, "stepPoints": 5},
        {"stepAt": 4, "stepPoints": 0}, {"stepAt": 4.9, "stepPoints": 7.5}]})"));
    // The cost carries its sign, e.g. +10 or -5.
    EXPECT_EQ(notes, (QStringList{u"Repeated units: the 2nd and subsequent units of this datasheet each cost +10 pts."_s,
                                  u"Repeated units: the 3rd and subsequent units of this datasheet each cost -5 pts."_s,
                                  u"Repeated units: the 4th and subsequent units of this datasheet each cost +7 pts."_s}));
    // 11 to 13 take "th" and so does 111, while 101 takes "st".
    const QList<std::pair<int, const char *>> ordinals{{1, "1st"},   {2, "2nd"},   {3, "3rd"},   {4, "4th"},
                                                       {11, "11th"}, {12, "12th"}, {13, "13th"}, {21, "21st"},
                                                       {22, "22nd"}, {23, "23rd"}, {111, "111th"}, {101, "101st"}};
    for (const auto &[n, text] : ordinals)
        EXPECT_EQ(ordinal(n), QString::fromLatin1(text)) << n;
}

TEST(DatasheetReading, BaseSizesAndCompositionLines)
{
    // The datasheet's base size wins over the raw row's; "null" text gives no lines.
    const QList<std::tuple<const char *, const char *, const char *, QStringList>> baseCases{
        {"datasheet entry", R"({"datasheet": {"baseSize": "32mm"}})", R"({"baseSize": "40mm"})", {u"32mm"_s}},
        {"raw row when absent", R"({"datasheet": {}})", R"({"baseSize": "40mm"})", {u"40mm"_s}},
        {"text null", R"({"datasheet": {"baseSize": "null"}})", R"({})", {}},
        {"two paragraphs", R"({"datasheet": {"baseSize": "Captain: 40mm\\n\\n  Squad: 32mm "}})", R"({})",
         {u"Captain: 40mm"_s, u"Squad: 32mm"_s}},
    };
    for (const auto &[name, detail, row, lines] : baseCases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(baseSizeLines(parsed(detail), parsed(row)), lines);
    }
    // Same literal backslash-n separators. The heading line "Intercessor Squad (5 models)" is not
    // in the result; the blank lines before "4 Intercessors" set gapAbove, its leading spaces set
    // indented, and its HTML is stripped.
    const QList<CompositionLine> lines =
        compositionLines(u"Intercessor Squad (5 models)\\n1 Sergeant\\n\\n\\n  4 <b>Intercessors</b>\\nend"_s);
    QStringList shown;
    for (const CompositionLine &line : lines)
        shown.append((line.gapAbove ? u"^"_s : QString()) + (line.indented ? u">"_s : QString()) + line.text);
    EXPECT_EQ(shown, (QStringList{u"1 Sergeant"_s, u"^>4 Intercessors"_s, u"end"_s}));
    // Input of separators alone gives no lines.
    EXPECT_TRUE(compositionLines(u"\\n\\n"_s).isEmpty());
}

TEST(DatasheetReading, AbilityDescriptionsComeFromArmyRulesAndContainersWithinTolerance)
{
    // Component text comes from either "textContent" or "text"; c3 only shows that a longer
    // container name does not match.
    const Json detail = parsed(R"({
        "ruleContainers": [{"id": "c1", "name": "Deadly Demise"}, {"id": "c2", "name": "<b>Feel No Pain</b>"},
                           {"id": "c3", "name": "Scouts and more"}],
        "ruleContainerComponents": [{"ruleContainerId": "c1", "textContent": "Roll a D6."},
                                    {"ruleContainerId": "c1", "text": "On a 6, \\n\\n\\n\\nboom."},
                                    {"ruleContainerId": "c2", "textContent": "Ignore wounds."},
                                    {"ruleContainerId": "c3", "textContent": "Too long a name."}]})");
    // Components of c1 join with a space; the literal backslash-n run of four becomes two real
    // newlines, as the expected text shows.
    const QList<std::tuple<const char *, const char *, QString>> containerCases{
        {"suffix of four", "Deadly Demise D3", u"Roll a D6. On a 6, \n\nboom."_s},
        {"container shorter by a roll", "Feel No Pain 5+", u"Ignore wounds."_s},
        {"five longer does not match", "Scouts", QString()},
        {"exact in other case", "feel no pain", u"Ignore wounds."_s},
    };
    for (const auto &[name, wanted, expected] : containerCases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(ruleContainerDescription(QString::fromUtf8(wanted), detail).value_or(QString()), expected);
    }

    // Army rules are given as id, name, description; markup in the description is returned as is.
    const QList<ArmyRule> rules{{u"ar1"_s, u"Oath of Moment"_s, u"Re-roll **hits**."_s}};
    // The unknown id falls back to a name match that ignores case; with no army rules, the result
    // is empty.
    EXPECT_EQ(factionAbilityDescription(parsed(R"({"name": "oath of moment", "armyRuleId": "missing"})"), rules),
              u"Re-roll **hits**."_s);
    EXPECT_EQ(factionAbilityDescription(parsed(R"({"name": "Oath of Moment", "armyRuleId": "ar1"})"), {}), QString());

    // A core ability's own description wins; without one, the container matched by name is used.
    const QList<std::tuple<const char *, const char *, QString>> chipCases{
        {"core with own text", R"({"name": "Deadly Demise", "abilityType": "core", "description": "Own."})", u"Own."_s},
        {"core falls back to the container", R"({"name": "Deadly Demise 1", "abilityType": "core"})",
         u"Roll a D6. On a 6, \n\nboom."_s},
        {"faction by army rule id", R"({"name": "X", "abilityType": "faction", "armyRuleId": "ar1"})",
         u"Re-roll **hits**."_s},
        {"faction without id skips the army rules", R"({"name": "Oath of Moment", "abilityType": "faction",
                                                       "armyRuleId": "", "rule": "Change to: its own"})",
         u"its own"_s},
    };
    for (const auto &[name, ability, expected] : chipCases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(datasheetAbilityChipDescription(parsed(ability), rules, detail), expected);
    }
}

TEST(DatasheetReading, SubAbilitiesDamagedAndTransport)
{
    // Sub-abilities are grouped under their parent by datasheetAbilityId; one points at a parent
    // that does not exist.
    const Json detail = parsed(R"({
        "datasheetAbilities": [{"id": "p1", "name": "<b>Parent</b>"}],
        "subAbilities": [{"name": "Second", "datasheetAbilityId": "p1", "displayOrder": 2, "rules": "two"},
                         {"name": "First", "datasheetAbilityId": "p1", "displayOrder": 1, "description": "one"},
                         {"name": "Lost", "datasheetAbilityId": "nobody"}],
        "keywords": ["Vehicle"],
        "datasheetDamages": [{"name": "", "rules": "Worse.", "displayOrder": 2}, {"name": "Damaged: 1-5", "displayOrder": 1}]})");
    // The orphan is dropped, members are sorted by displayOrder, and the text comes from "rules"
    // or "description".
    const QList<SubAbilityGroup> groups = subAbilityGroups(detail);
    ASSERT_EQ(groups.size(), 1);
    EXPECT_EQ(groups[0].parentName, u"Parent"_s);
    ASSERT_EQ(groups[0].members.size(), 2);
    EXPECT_EQ(groups[0].members[0].name, u"First"_s);
    EXPECT_EQ(groups[0].members[1].description, u"two"_s);
    // Damaged entries are also sorted by displayOrder, so the entry listed second comes first.
    const QList<AbilityBlock> damaged = damagedEntries(detail);
    ASSERT_EQ(damaged.size(), 2);
    EXPECT_EQ(damaged[0].name, u"Damaged: 1-5"_s);
    EXPECT_EQ(damaged[1].description, u"Worse."_s);
    // A keyword or a faction ability whose name starts with "damaged" counts, whatever the case or
    // spacing.
    for (const char *hiding : {R"({"keywords": ["DAMAGED 1-5 WOUNDS"]})",
                               R"({"factionAbilities": [{"name": "damaged  3"}]})"}) {
        EXPECT_TRUE(hasDamagedKeyword(parsed(hiding))) << hiding;
    }
    // A datasheet ability with such a name does not count.
    EXPECT_FALSE(hasDamagedKeyword(parsed(R"({"datasheetAbilities": [{"name": "Damaged: 1-4"}]})")));
}

TEST(DatasheetReading, WargearAbilitiesLookUpContainersByIdAndName)
{
    // Shield has its own rule text, and its profile repeats its id; w3 repeats ability a1 from
    // Gun.
    const Json detail = parsed(R"({
        "otherWargear": [
            {"id": "w1", "name": "Shield", "ruleText": "Own <b>text</b>.",
             "profiles": [{"abilities": [{"id": "w1", "name": "Shield again", "description": "dup"}]}]},
            {"id": "w2", "name": "Gun", "profiles": [{"abilities": [
                {"id": "a1", "name": "Sustained Hits D3"}, {"id": "a2", "name": "Rapid Fire 2"},
                {"id": "a3", "name": "Anti-Infantry 4+"}, {"id": "a4", "name": "Linked"}, {"id": "a5", "name": "Mystery"}]}]},
            {"id": "w3", "profiles": [{"abilities": [{"id": "a1", "name": "Sustained Hits D3"}]}]}],
        "ruleContainers": [{"id": "s", "title": "Sustained Hits"}, {"id": "r", "name": "rapid fire"},
                           {"id": "n", "name": "Anti"}, {"id": "l", "wargearAbilityId": "a4", "name": "x"}],
        "ruleContainerComponents": [
            {"ruleContainerId": "s", "textContent": "extra hits", "displayOrder": 2},
            {"ruleContainerComponentId": "s", "text": "Critical", "displayOrder": 1},
            {"ruleContainerId": "r", "textContent": "more attacks"},
            {"ruleContainerId": "n", "textContent": "crit wounds"},
            {"ruleContainerComponentId": "l", "textContent": "by id"}]})");
    // Each ability is flattened to "name: description" for one comparison.
    QStringList shown;
    for (const AbilityBlock &block : wargearAbilities(detail))
        shown.append(block.name + u": "_s + block.description);
    // Shield's own text wins, and its duplicate and w3's repeat of a1 are not listed again.
    // Sustained Hits is found by container title, Rapid Fire by name in another case, and
    // Anti-Infantry by the name "Anti"; Linked is found by wargearAbilityId. Components match on
    // either id key and are ordered by displayOrder, so "Critical" comes first; Mystery finds
    // nothing and gets an empty description.
    EXPECT_EQ(shown, (QStringList{u"Shield: Own text."_s, u"Sustained Hits D3: Critical extra hits"_s,
                                  u"Rapid Fire 2: more attacks"_s, u"Anti-Infantry 4+: crit wounds"_s,
                                  u"Linked: by id"_s, u"Mystery: "_s}));
    // With an empty detail, there is nothing to look the ability up in.
    EXPECT_EQ(weaponAbilityDescription(u"Mystery"_s, u"a5"_s, Json()), std::nullopt);
}

TEST(DatasheetReading, WargearOptionsSplitIntoHeadAndChoicesAndCostsShowPoints)
{
    // The first line becomes the head, with HTML stripped; later lines are trimmed, and blank ones
    // are dropped.
    const QList<std::tuple<const char *, QString, QString, QStringList>> cases{
        {"single line", u"This model can have a banner."_s, u"This model can have a banner."_s, {}},
        {"head and lines", u"Any number can replace:\n  one gun\n- two\n"_s, u"Any number can replace:"_s,
         {u"one gun"_s, u"- two"_s}},
        {"paragraphs", u"<b>Head</b> line\n\n1 axe\n 1 sword\n\n   \n\nshield"_s, u"Head line"_s,
         {u"1 axe"_s, u"1 sword"_s, u"shield"_s}},
    };
    for (const auto &[name, text, head, choices] : cases) {
        SCOPED_TRACE(name);
        const std::optional<WargearOption> option = wargearOption(text);
        ASSERT_TRUE(option);
        EXPECT_EQ(option->head, head);
        EXPECT_EQ(option->choices, choices);
    }
    // Text that is only a line break tag gives no option.
    EXPECT_FALSE(wargearOption(u"<br>"_s));
    // Points lose their fraction (10.9 shows as +10), missing points show +0, and an entry with an
    // empty name is dropped.
    const QList<std::pair<QString, QString>> costs =
        wargearCosts(parsed(R"({"wargearCosts": [{"name": "Banner", "points": 10.9}, {"name": "Free"}, {"name": ""}]})"));
    EXPECT_EQ(costs, (QList<std::pair<QString, QString>>{{u"Banner"_s, u"  +10 pts"_s}, {u"Free"_s, u"  +0 pts"_s}}));
}

TEST(DatasheetReading, KeywordGroupsAndLinkedUnits)
{
    // Fly and Jump Pack share one restriction; "Gone" is not a keyword of this datasheet.
    const Json detail = parsed(R"({"keywords": ["Infantry", "Fly", "Jump Pack"],
        "keywordModelRestrictions": {"Fly": "Sergeant and Trooper", "Jump Pack": "Sergeant and Trooper", "Gone": "x"},
        "unitsCanLead": [{"id": "u1", "name": "Squad"}, {"name": "Nameless"}], "leadersCanLeadThis": [{"id": "u9"}],
        "supportersCanSupportThis": [{"id": "u3"}]})");
    // Keywords with the same restriction text form one group in keyword order, unrestricted ones
    // stay ungrouped, and the restriction for "Gone" is ignored.
    const KeywordGroups groups = keywordGroups(detail);
    EXPECT_EQ(groups.ungrouped, QStringList{u"Infantry"_s});
    ASSERT_EQ(groups.groups.size(), 1);
    EXPECT_EQ(groups.groups[0].first, u"Sergeant and Trooper"_s);
    EXPECT_EQ(groups.groups[0].second, (QStringList{u"Fly"_s, u"Jump Pack"_s}));
    // Without a keywords list, no groups form.
    EXPECT_TRUE(keywordGroups(parsed(R"({"keywordModelRestrictions": {"Fly": "x"}})")).groups.isEmpty());

    // Built from "unitsCanLead": both units are kept, and the one without an id has an empty id.
    const std::optional<LinkedUnits> leader = leaderUnits(detail);
    ASSERT_TRUE(leader);
    EXPECT_EQ(leader->title, u"Leader"_s);
    ASSERT_EQ(leader->units.size(), 2);
    EXPECT_EQ(leader->units[1].name, u"Nameless"_s);
    EXPECT_TRUE(leader->units[1].id.isEmpty());
    // A supporter without a name is shown as "Unknown"; an empty detail gives no support section.
    const std::optional<LinkedUnits> support = supportUnits(detail);
    ASSERT_TRUE(support);
    EXPECT_EQ(support->title, u"Supported By"_s);
    EXPECT_EQ(support->units[0].name, u"Unknown"_s);
    EXPECT_FALSE(supportUnits(parsed("{}")));
}

TEST(DatasheetReading, OptionGroupTitlesCountTheChoices)
{
    // Exact counts read "Choose n" and a minimum alone reads "at least"; a count of one is written
    // as the word "one". A missing name becomes "Options".
    const QList<std::pair<const char *, std::optional<QString>>> cases{
        {R"({"name": "Wargear", "min": 2, "max": 2})", u"Wargear (Choose 2)"_s},
        {R"({"name": "Wargear", "min": 0})", u"Wargear"_s},
        {R"({"min": 1})", u"Options (Choose at least 1)"_s},
        {R"({"name": "Wargear", "min": 0, "max": 0})", u"Wargear (Choose 0)"_s},
        {R"({"name": "Weapon", "min": 1, "max": 1})", u"Weapon (Choose one)"_s},
        {R"({"name": "Weapon", "min": 0, "max": 1})", u"Weapon (Up to one)"_s},
        {R"({"name": "Weapon", "max": 3})", u"Weapon (Up to 3)"_s},
        {R"({"name": "Weapon", "min": 1, "max": 3})", u"Weapon (Choose 1 to 3)"_s},
        {R"({"name": "Relic", "min": 0, "max": 1})", std::nullopt},
    };
    for (const auto &[group, title] : cases)
        EXPECT_EQ(optionGroupTitle(parsed(group), u"Relic"_s), title) << group;
}

} // namespace
} // namespace kestrine::test
