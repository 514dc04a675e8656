// The rules builders of the reference engine over a table set of real size: about 2,000
// datasheets, 300 army rules, 250 detachments and 40,000 rule text components.
#include "bench_support.h"

#include "reference/stratagem_service.h"

#include "foundation/json.h"
#include "support/temp_data_dir.h"

#include <benchmark/benchmark.h>

namespace {

using namespace kestrine;

// Joins a prefix and a number, for example "ar-" and 12 give "ar-12".
std::string id(const char *prefix, int n)
{
    return std::string(prefix) + std::to_string(n);
}

// A rule text row owned through the column ownerColumn; display orders divisible by 5 (0 and 5
// here, since callers pass c % 9) are headers and the rest are text.
Json component(const char *ownerColumn, const std::string &owner, int order, const std::string &text)
{
    return Json{{ownerColumn, owner}, {"type", order % 5 == 0 ? "header" : "text"}, {"displayOrder", order},
                {"textContent", text}};
}

Json realSizeTables()
{
    constexpr int factions = 100, subFactions = 20, detachments = 250, armyRules = 300, datasheets = 2000;
    Json tables = Json::object();
    Json &keywords = tables["faction_keyword"] = Json::array();
    // The first 100 keywords are top-level factions with a null parent; the 20 after them are
    // sub-factions whose parent is fk-(f % 100), so fk-105 has parent fk-5.
    for (int f = 0; f < factions + subFactions; ++f)
        keywords.push_back(Json{{"id", id("fk-", f)},
                                {"name", "Faction " + std::to_string(f)},
                                {"parentFactionKeywordId", f < factions ? Json() : Json(id("fk-", f % factions))}});
    Json &publications = tables["publication"] = Json::array();
    for (int f = 0; f < factions + subFactions; ++f)
        publications.push_back(
            Json{{"id", id("pub-", f)}, {"name", "Codex " + std::to_string(f)}, {"factionKeywordId", id("fk-", f)}});
    Json &rules = tables["army_rule"] = Json::array();
    Json &ruleLinks = tables["army_rule_faction_keyword"] = Json::array();
    for (int r = 0; r < armyRules; ++r) {
        // The faction cycles over all 120 keywords, so rules 5, 125 and 245 all belong to pub-5.
        const int faction = r % (factions + subFactions);
        // Names repeat every 200 rules, so "Army Rule 7" names both ar-7 and ar-207, and lookups
        // by name meet duplicates.
        rules.push_back(Json{{"id", id("ar-", r)}, {"name", "Army Rule " + std::to_string(r % 200)},
                             {"publicationId", id("pub-", faction)}, {"displayOrder", r % 7}});
        // Every tenth rule (r % 10 == 9, such as ar-9) gets no faction keyword link, which leaves
        // only its publication to tie it to a faction.
        if (r % 10 != 9)
            ruleLinks.push_back(Json{{"armyRuleId", id("ar-", r)}, {"factionKeywordId", id("fk-", faction)}});
    }
    Json &detachmentRows = tables["detachment"] = Json::array();
    Json &detachmentLinks = tables["detachment_faction_keyword"] = Json::array();
    Json &detachmentRules = tables["detachment_rule"] = Json::array();
    for (int d = 0; d < detachments; ++d) {
        detachmentRows.push_back(Json{{"id", id("det-", d)}, {"name", "Detachment " + std::to_string(d)}});
        // Each detachment links to top-level faction d % 100; every fifth one also links to
        // sub-faction 100 + d % 20, so det-5 links to both fk-5 and fk-105.
        detachmentLinks.push_back(Json{{"detachmentId", id("det-", d)}, {"factionKeywordId", id("fk-", d % factions)}});
        if (d % 5 == 0)
            detachmentLinks.push_back(
                Json{{"detachmentId", id("det-", d)}, {"factionKeywordId", id("fk-", factions + d % subFactions)}});
        // Two rules per detachment, with ids dr-(2d) and dr-(2d+1), so det-5 owns dr-10 and dr-11.
        for (int k = 0; k < 2; ++k)
            detachmentRules.push_back(Json{{"id", id("dr-", d * 2 + k)}, {"name", "Rule"}, {"detachmentId", id("det-", d)}});
    }
    Json &components = tables["rule_container_component"] = Json::array();
    // Every component and behaviour row shares this text, which mentions a rule by name.
    const std::string text = "Each time a model in this unit makes an attack, re-roll a Hit roll of 1; units also "
                             "have the Army Rule 7 army rule.";
    // c % 4 splits the 40,000 components into a quarter on army rules, a quarter on detachment
    // rules and a half on datasheet abilities; the owner ids wrap by modulo, so each owner gets
    // many components.
    for (int c = 0; c < 40000; ++c) {
        if (c % 4 == 0)
            components.push_back(component("armyRuleId", id("ar-", c % armyRules), c % 9, text));
        else if (c % 4 == 1)
            components.push_back(component("detachmentRuleId", id("dr-", c % (detachments * 2)), c % 9, text));
        else
            components.push_back(component("datasheetAbilityId", id("da-", c % datasheets), c % 9, text));
    }
    Json &behaviourTypes = tables["behaviour_type"] = Json::array();
    Json &behaviourLinks = tables["army_rule_behaviour_type"] = Json::array();
    for (int b = 0; b < 60; ++b)
        behaviourTypes.push_back(Json{{"id", id("bt-", b)}, {"name", "Behaviour " + std::to_string(b)},
                                      {"effect", text}, {"whileShooting", text}});
    // Only even-numbered rules get a behaviour link, to type r % 60, so 150 links in all.
    for (int r = 0; r < armyRules; r += 2)
        behaviourLinks.push_back(
            Json{{"armyRuleId", id("ar-", r)}, {"behaviourTypeId", id("bt-", r % 60)}, {"displayOrder", r % 3}});
    Json &sheets = tables["datasheet"] = Json::array();
    for (int s = 0; s < datasheets; ++s)
        sheets.push_back(Json{{"id", id("ds-", s)}, {"name", "Datasheet " + std::to_string(s)}});
    tables["data_version"] = 700;
    return tables;
}

// Members are built in declaration order, so the temporary data directory exists before the
// service is constructed; the constructor body then gives the service the generated tables as
// cached data, so every query runs on in-memory tables.
struct Engine
{
    Engine() { service.setCachedData(std::make_shared<const Json>(realSizeTables())); }
    test::TempDataDir data;
    StratagemService service;
};

void BM_ArmyRulesOfDetachment(benchmark::State &state)
{
    Engine engine;
    // Faction 105 is the sub-faction whose parent is Faction 5, and Detachment 5 is linked to
    // both, so the query covers a parent-and-child faction pair.
    const QStringList factions{QStringLiteral("Faction 105"), QStringLiteral("Faction 5")};
    const QStringList selected{QStringLiteral("Detachment 5")};
    qsizetype found = 0;
    for (auto _ : state)
        found = bench::waitFor(engine.service.getArmyRules(QStringLiteral("Detachment 5"), factions, selected)).size();
    state.counters["rules"] = double(found);
}
BENCHMARK(BM_ArmyRulesOfDetachment)->Unit(benchmark::kMillisecond);

void BM_ArmyRulesByFaction(benchmark::State &state)
{
    Engine engine;
    for (auto _ : state)
        benchmark::DoNotOptimize(bench::waitFor(engine.service.getArmyRulesByFaction(QStringLiteral("Faction 5"))));
}
BENCHMARK(BM_ArmyRulesByFaction)->Unit(benchmark::kMillisecond);

void BM_DetachmentRules(benchmark::State &state)
{
    Engine engine;
    for (auto _ : state)
        benchmark::DoNotOptimize(bench::waitFor(engine.service.getDetachmentRules(QStringLiteral("Detachment 5"))));
}
BENCHMARK(BM_DetachmentRules)->Unit(benchmark::kMillisecond);

} // namespace
