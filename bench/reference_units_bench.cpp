// The unit builders of the reference engine over a synthetic table set of real size (about 2,000
// datasheets across 40 factions): a faction's units on the first call and from the cache, and the
// datasheet map of a leader and of a squad (first call of a table map and later calls).
#include "bench_support.h"

#include "reference/stratagem_service.h"

#include "foundation/json.h"
#include "support/temp_data_dir.h"

#include <benchmark/benchmark.h>

namespace {

using namespace kestrine;

constexpr int kDatasheets = 2000;
constexpr int kFactions = 40;

// id("ds-", 7) gives "ds-7"; the numeric suffixes below are built so that they never collide
// across datasheets.
std::string id(const char *prefix, int n)
{
    return std::string(prefix) + std::to_string(n);
}

std::string unitName(int d)
{
    // Multiples of three get bold markup around "Veterans", for example "Unit 9 <b>Veterans</b>";
    // every other number gets plain " Squad".
    return "Unit " + std::to_string(d) + (d % 3 ? " Squad" : " <b>Veterans</b>");
}

// The table set has about 2,000 datasheets, 40 factions, 500 keywords and 200 wargear abilities,
// and every datasheet fills each per-datasheet table with a fixed count of rows.
Json syntheticUnitTables()
{
    Json t = Json::object();
    Json publications = Json::array();
    Json factions = Json::array();
    for (int f = 0; f < kFactions; ++f) {
        publications.push_back(Json{{"id", id("pub-", f)}, {"name", "Codex: Faction " + std::to_string(f)}});
        factions.push_back(Json{{"id", id("fk-", f)}, {"name", "Faction " + std::to_string(f)}});
    }
    // "fk-shared" is attached to every datasheet at display order 0, ahead of the datasheet's own
    // faction at order 1.
    factions.push_back(Json{{"id", "fk-shared"}, {"name", "Imperium"}});
    t["publication"] = std::move(publications);
    t["faction_keyword"] = std::move(factions);
    Json keywords = Json::array();
    for (int k = 0; k < 500; ++k)
        keywords.push_back(Json{{"id", id("kw-", k)}, {"name", "Keyword " + std::to_string(k)}});
    t["keyword"] = std::move(keywords);
    Json abilities = Json::array();
    for (int a = 0; a < 200; ++a)
        abilities.push_back(Json{{"id", id("wa-", a)}, {"name", "Ability " + std::to_string(a)},
                                 {"rules", a % 4 ? "Hits on a <b>6</b> score an extra hit." : ""}});
    t["wargear_ability"] = std::move(abilities);
    // Every per-datasheet table is set to an empty array before the loop appends rows to it.
    for (const char *table :
         {"datasheet", "datasheet_faction_keyword", "miniature", "miniature_keyword", "base_miniature_loadout",
          "base_miniature_loadout_wargear_option", "datasheet_ability", "datasheet_datasheet_ability", "datasheet_rule",
          "rule_container", "rule_container_component", "unit_composition", "unit_composition_miniature",
          "loadout_choice_set", "loadout_choice", "loadout_choice_wargear_item", "wargear_item", "wargear_item_profile",
          "wargear_item_profile_wargear_ability", "wargear_option", "wargear_option_group", "conditional_keyword",
          "datasheet_points_step", "wargear_rule"})
        t[table] = Json::array();
    // Child ids are the datasheet index times the per-datasheet count plus the child index, so
    // datasheet 3 owns miniatures m-6 and m-7, items wi-12 to wi-15 and options wo-18 to wo-23.
    for (int d = 0; d < kDatasheets; ++d) {
        const int f = d % kFactions;
        const std::string ds = id("ds-", d);
        t["datasheet"].push_back(Json{{"id", ds}, {"name", unitName(d)}, {"publicationId", id("pub-", f)},
                                      {"isLegends", d % 17 == 0}, {"isCombatPatrol", false}});
        t["datasheet_faction_keyword"].push_back(Json{{"datasheetId", ds}, {"factionKeywordId", "fk-shared"}, {"displayOrder", 0}});
        t["datasheet_faction_keyword"].push_back(Json{{"datasheetId", ds}, {"factionKeywordId", id("fk-", f)}, {"displayOrder", 1}});
        t["conditional_keyword"].push_back(Json{{"datasheetId", ds}, {"keywordId", id("kw-", d % 500)}, {"requiredDetachmentId", nullptr}});
        t["datasheet_points_step"].push_back(Json{{"datasheetId", ds}, {"stepAt", 5}, {"stepPoints", 90}});
        t["wargear_rule"].push_back(Json{{"datasheetId", ds}, {"rulesText", "One <b>special</b> weapon per five models."}});
        t["loadout_choice_set"].push_back(Json{{"id", id("lcs-", d)}, {"datasheetId", ds}});
        for (int g = 0; g < 2; ++g)
            t["wargear_option_group"].push_back(Json{{"id", id("wog-", d * 2 + g)}, {"datasheetId", ds}});
        for (int m = 0; m < 2; ++m) {
            const std::string mini = id("m-", d * 2 + m);
            t["miniature"].push_back(Json{{"id", mini}, {"datasheetId", ds}, {"name", m ? "Trooper" : "Sergeant"}});
            for (int k = 0; k < 5; ++k)
                t["miniature_keyword"].push_back(Json{{"miniatureId", mini}, {"keywordId", id("kw-", (d + k + m * 7) % 500)}});
            const std::string loadout = id("bml-", d * 2 + m);
            t["base_miniature_loadout"].push_back(Json{{"id", loadout}, {"datasheetId", ds}, {"miniatureId", mini}});
            for (int o = 0; o < 3; ++o)
                t["base_miniature_loadout_wargear_option"].push_back(
                    Json{{"baseMiniatureLoadoutId", loadout}, {"wargearOptionId", id("wo-", d * 6 + o)}, {"count", 1}});
        }
        for (int c = 0; c < 2; ++c) {
            const std::string line = id("uc-", d * 2 + c);
            t["unit_composition"].push_back(Json{{"id", line}, {"datasheetId", ds}, {"isDefault", c == 0}, {"points", 90 * (c + 1)}});
            for (int m = 0; m < 2; ++m)
                t["unit_composition_miniature"].push_back(
                    Json{{"unitCompositionId", line}, {"miniatureId", id("m-", d * 2 + m)}, {"min", 1}, {"max", 4 + c * 5}});
        }
        for (int a = 0; a < 5; ++a) {
            const int ability = d * 5 + a;
            // Only the first two of the five abilities get a datasheet_ability row (types
            // "faction" and "datasheet"), but the link, rule and container rows below are written
            // for all five.
            if (a < 2)
                t["datasheet_ability"].push_back(Json{{"id", id("da-", ability)}, {"name", "Ability " + std::to_string(ability)},
                                                      {"abilityType", a == 0 ? "faction" : "datasheet"}});
            t["datasheet_datasheet_ability"].push_back(Json{{"datasheetId", ds}, {"datasheetAbilityId", id("da-", ability)}});
            t["datasheet_rule"].push_back(Json{{"id", id("dr-", ability)}, {"datasheetId", ds}, {"datasheetAbilityId", id("da-", ability)},
                                               {"name", "Ability " + std::to_string(ability)}, {"rules", "Each time this unit <b>shoots</b>, re-roll a hit."}});
            t["rule_container"].push_back(Json{{"id", id("rc-", ability)}, {"ruleId", id("dr-", ability)}});
            for (int c = 0; c < 3; ++c)
                t["rule_container_component"].push_back(Json{{"ruleContainerId", id("rc-", ability)}, {"textContent", "Part of the rule."}});
        }
        // Every tenth datasheet is a leader whose Leader rule names units d+40, d+80, d+120 and
        // d+160, which all have the same d % 40 and so the same faction; for 1000 these are 1040,
        // 1080, 1120 and 1160.
        if (d % 10 == 0) {
            std::string list = "This model can be attached to the following units:";
            for (int k = 1; k <= 4; ++k)
                list += "\\n\u25a0 " + unitName(d + k * kFactions);
            t["datasheet_rule"].push_back(Json{{"id", id("dr-leader-", d)}, {"datasheetId", ds}, {"name", "Leader"}, {"rules", list}});
        }
        for (int c = 0; c < 4; ++c) {
            const std::string choice = id("lc-", d * 4 + c);
            t["loadout_choice"].push_back(Json{{"id", choice}, {"loadoutChoiceSetId", id("lcs-", d)},
                                               {"text", "This model can replace its weapon with one of the following:"}});
            for (int w = 0; w < 3; ++w)
                t["loadout_choice_wargear_item"].push_back(Json{{"loadoutChoiceId", choice}, {"wargearItemId", id("wi-", d * 4 + (c + w) % 4)}});
        }
        for (int w = 0; w < 4; ++w) {
            const std::string item = id("wi-", d * 4 + w);
            t["wargear_item"].push_back(Json{{"id", item}, {"name", "Weapon " + std::to_string(w)}, {"wargearType", w < 3 ? "weapon" : "wargear"}});
            // Weapon 0 has two profiles and the others have one, which is five profiles per
            // datasheet; item wi-4 (d = 1, w = 0) gets profiles wp-8 and wp-9.
            for (int p = 0; p < (w == 0 ? 2 : 1); ++p) {
                const std::string profile = id("wp-", (d * 4 + w) * 2 + p);
                t["wargear_item_profile"].push_back(Json{{"id", profile}, {"wargearItemId", item}, {"name", "Weapon " + std::to_string(w)},
                                                         {"type", "ranged"}, {"range", "24\""}, {"attacks", "2"}, {"ballisticSkill", "3+"},
                                                         {"strength", "4"}, {"armourPenetration", "-1"}, {"damage", "1"}});
                for (int a = 0; a < 2; ++a)
                    t["wargear_item_profile_wargear_ability"].push_back(
                        Json{{"wargearItemProfileId", profile}, {"wargearAbilityId", id("wa-", (d + w + a) % 200)}});
            }
        }
        for (int o = 0; o < 6; ++o)
            t["wargear_option"].push_back(Json{{"id", id("wo-", d * 6 + o)}, {"wargearItemId", id("wi-", d * 4 + o % 4)},
                                               {"wargearOptionGroupId", id("wog-", d * 2 + o % 2)}, {"points", o * 5}});
    }
    t["data_version"] = 900;
    return t;
}

// The function-local static builds the tables on the first call only, and every benchmark after
// that gets the same shared TableMap.
const TableMap &tables()
{
    static const TableMap shared = std::make_shared<const Json>(syntheticUnitTables());
    return shared;
}

void BM_FactionUnitsFirstCall(benchmark::State &state)
{
    test::TempDataDir data;
    for (auto _ : state) {
        // A new service is made in each iteration, so nothing cached by one call carries over into
        // the next.
        StratagemService service;
        service.setCachedData(tables());
        benchmark::DoNotOptimize(bench::waitFor(service.getUnitsByFaction(QStringLiteral("Faction 17"))));
    }
}
BENCHMARK(BM_FactionUnitsFirstCall)->Unit(benchmark::kMillisecond);

void BM_FactionUnitsCached(benchmark::State &state)
{
    test::TempDataDir data;
    StratagemService service;
    service.setCachedData(tables());
    // This warm-up call fills the cache; the timed calls then ask for "faction 17" in lower case,
    // not with the warm-up's capital letter.
    bench::waitFor(service.getUnitsByFaction(QStringLiteral("Faction 17")));
    for (auto _ : state)
        benchmark::DoNotOptimize(bench::waitFor(service.getUnitsByFaction(QStringLiteral("faction 17"))));
}
BENCHMARK(BM_FactionUnitsCached)->Unit(benchmark::kMicrosecond);

// Arg 0: a leader (its targets resolved); arg 1: a squad that leaders name.
void BM_DatasheetMap(benchmark::State &state)
{
    test::TempDataDir data;
    StratagemService service;
    service.setCachedData(tables());
    // ds-1000 is a leader (1000 % 10 == 0) that names ds-1040 among its four targets. ds-1040 is a
    // "Squad" (1040 % 3 == 2), and since it is also a multiple of ten it has its own Leader rule.
    const QString unit = state.range(0) == 0 ? QStringLiteral("ds-1000") : QStringLiteral("ds-1040");
    // The warm-up call on ds-1 takes the first-call grouping cost, which BM_DatasheetMapFirstCall
    // measures separately, out of the timing.
    bench::waitFor(service.getUnitDetails(QStringLiteral("ds-1")));
    for (auto _ : state)
        benchmark::DoNotOptimize(bench::waitFor(service.getUnitDetails(unit)));
}
BENCHMARK(BM_DatasheetMap)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The first datasheet of a table map, which also groups the rows the builder looks up.
void BM_DatasheetMapFirstCall(benchmark::State &state)
{
    test::TempDataDir data;
    for (auto _ : state) {
        StratagemService service;
        service.setCachedData(tables());
        // The service is rebuilt each time, so every iteration pays for the first datasheet of a
        // fresh table map.
        benchmark::DoNotOptimize(bench::waitFor(service.getUnitDetails(QStringLiteral("ds-1000"))));
    }
}
BENCHMARK(BM_DatasheetMapFirstCall)->Unit(benchmark::kMillisecond);

} // namespace
