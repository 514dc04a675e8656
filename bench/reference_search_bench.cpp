// The reference search and the roster-to-reference matcher over a real-size reference (2,000
// units with five keywords each in 40 factions, 500 stratagems): loading the search cache, one
// search query, and matching every unit of a 2,000-point Space Marines roster.
#include "bench_support.h"

#include "reference/reference_matching.h"
#include "reference/reference_search.h"
#include "reference/stratagem_service.h"

#include "foundation/preference_store.h"
#include "foundation/services.h"
#include "reference/scripted_provider.h"

#include <benchmark/benchmark.h>

namespace {

using namespace kestrine;

// With kFactions = 40 and units dealt out by u % kFactions, each faction owns 50 of the 2,000
// units, and Space Marines (index 0) owns units 0, 40, 80 and so on.
constexpr int kUnits = 2000;
constexpr int kFactions = 40;

// Index 0 is the only faction with a real name; any other index f gives "Faction f", so 3 gives
// "Faction 3", the faction that BM_SearchQuery filters on.
QString factionName(int f)
{
    return f == 0 ? QStringLiteral("Space Marines") : QStringLiteral("Faction %1").arg(f);
}

// The units of the 2,000-point roster, named as the reference names them or close to it.
const QStringList kRosterUnits{
    QStringLiteral("Captain"), QStringLiteral("Lieutenant"), QStringLiteral("Chaplain"), QStringLiteral("Librarian"),
    QStringLiteral("Intercessor Squad"), QStringLiteral("Intercessor Squad"), QStringLiteral("Assault Intercessor Squad"),
    QStringLiteral("Hellblaster Squad"), QStringLiteral("Terminator Squad"), QStringLiteral("Redemptor Dreadnought"),
    QStringLiteral("Ballistus Dreadnought"), QStringLiteral("Predator Destructor"), QStringLiteral("Gladiator Lancer"),
    QStringLiteral("Heavy Intercessor Squad"), QStringLiteral("Eradicator Squad")};

// The scripted provider feeds the search cache: 40 factions, 200 detachments dealt to factions by
// d % 40, 2,000 units with five keywords each, 500 stratagems and 200 core rules.
std::shared_ptr<test::ScriptedProvider> searchProvider()
{
    auto provider = std::make_shared<test::ScriptedProvider>();
    for (int f = 0; f < kFactions; ++f)
        provider->factions.append(factionName(f));
    for (int d = 0; d < 200; ++d)
        provider->detachments.insert(QStringLiteral("Detachment %1 Task Force").arg(d), factionName(d % kFactions));
    for (int u = 0; u < kUnits; ++u) {
        const QString id = QStringLiteral("ds-%1").arg(u);
        // Two of every three units end in "Squad" and each multiple of three ends in "Veterans",
        // so unit 3 is "Unit 3 Veterans" and unit 4 is "Unit 4 Squad"; about 1,333 names contain
        // "Squad".
        const QString name = QStringLiteral("Unit %1 %2").arg(u).arg(u % 3 ? QStringLiteral("Squad") : QStringLiteral("Veterans"));
        // The third argument of scriptedUnit is true for every seventeenth unit (0, 17, 34, ...),
        // and each unit's faction is factionName(u % 40).
        provider->units.append({test::scriptedUnit(id, name, u % 17 == 0), {factionName(u % kFactions)}});
        QStringList keywords;
        for (int k = 0; k < 5; ++k)
            keywords.append(QStringLiteral("Keyword %1").arg((u + k) % 500));
        provider->keywords.insert(id, keywords);
    }
    for (int s = 0; s < 500; ++s) {
        Stratagem stratagem;
        stratagem.id = QStringLiteral("st-%1").arg(s);
        stratagem.name = QStringLiteral("Stratagem %1 Strike").arg(s);
        // Stratagem s goes to detachment s % 200, so detachments 0 to 99 get three stratagems (s,
        // s+200, s+400) and detachments 100 to 199 get two.
        provider->stratagems.append({stratagem, QStringLiteral("Detachment %1 Task Force").arg(s % 200)});
    }
    // r / 10 gives sections s0 to s19, with ten rules in each.
    for (int r = 0; r < 200; ++r)
        provider->coreRules.append({QStringLiteral("Rule %1").arg(r), QStringLiteral("rule %1 text about squads").arg(r),
                                    QStringLiteral("s%1").arg(r / 10), QStringLiteral("Section"), QStringLiteral("Core")});
    provider->offersCoreRules = true;
    return provider;
}

// These raw tables are handed straight to a StratagemService: one publication, 40 faction keywords
// with one linked detachment each, 2,000 generic datasheets, and a few named datasheets that the
// roster names can match.
Json matchingTables()
{
    Json t = Json::object();
    t["publication"] = Json::array({Json{{"id", "pub"}, {"name", "Codex"}}});
    Json factions = Json::array();
    Json links = Json::array();
    for (int f = 0; f < kFactions; ++f) {
        const std::string id = "fk-" + std::to_string(f);
        // Only faction 0 gets a commonName; its formal name differs from the common name "Space
        // Marines" that factionName uses.
        factions.push_back(f == 0 ? Json{{"id", id}, {"name", "Adeptus Astartes"}, {"commonName", "Space Marines"}}
                                  : Json{{"id", id}, {"name", factionName(f).toStdString()}});
        links.push_back(Json{{"detachmentId", "det-" + std::to_string(f)}, {"factionKeywordId", id}});
    }
    t["faction_keyword"] = std::move(factions);
    t["detachment_faction_keyword"] = std::move(links);
    Json datasheets = Json::array();
    Json owners = Json::array();
    // add writes a datasheet row together with its owner row, so each datasheet has exactly one
    // faction keyword.
    const auto add = [&](const std::string &id, const std::string &name, int faction) {
        datasheets.push_back(Json{{"id", id}, {"name", name}, {"publicationId", "pub"}});
        owners.push_back(Json{{"datasheetId", id}, {"factionKeywordId", "fk-" + std::to_string(faction)}});
    };
    for (int u = 0; u < kUnits; ++u)
        add("ds-" + std::to_string(u), "Unit " + std::to_string(u) + " Squad", u % kFactions);
    // Some of these names differ from the roster's spelling ("Hellblaster", "Heavy-Intercessor
    // Squad"), and several roster units, such as "Ballistus Dreadnought", have no datasheet here
    // at all.
    const char *referenceNames[] = {"Captain", "Lieutenant", "Chaplain", "Intercessor Squad", "Assault Intercessor Squad",
                                    "Hellblaster", "Redemptor Dreadnought", "Heavy-Intercessor Squad"};
    int n = 0;
    for (const char *name : referenceNames)
        add("sm-" + std::to_string(n++), name, 0);
    // Librarian and Gladiator Lancer Tank exist only under factions 7 and 9, not under faction 0.
    add("gk-lib", "Librarian", 7);
    add("gk-lancer", "Gladiator Lancer Tank", 9);
    t["datasheet"] = std::move(datasheets);
    t["datasheet_faction_keyword"] = std::move(owners);
    return t;
}

class SearchFixture
{
public:
    SearchFixture()
    {
        Services::add<PreferenceStore>(PreferenceStore::memory());
        // The scripted provider is registered under the key "wh40k-10e"; BM_MatchRosterUnits uses
        // the same key for its StratagemService.
        engines->byEdition.insert(QStringLiteral("wh40k-10e"), searchProvider());
        Services::add<ReferenceProviders>(engines);
    }

    // services is declared before engines, so it is built before engines and before the
    // constructor body registers anything; the two are destroyed in the reverse order.
    ScopedServices services;
    std::shared_ptr<test::ScriptedEngines> engines = std::make_shared<test::ScriptedEngines>();
};

void BM_SearchCacheLoad(benchmark::State &state)
{
    // The fixture and the search object are built outside the loop, so the timing covers only the
    // clear and the full reload of the cache.
    SearchFixture fixture;
    ReferenceSearch search;
    for (auto _ : state) {
        search.clearCache();
        bench::waitFor(search.loadSearchCache());
    }
}
BENCHMARK(BM_SearchCacheLoad)->Unit(benchmark::kMillisecond);

void BM_SearchQuery(benchmark::State &state)
{
    SearchFixture fixture;
    ReferenceSearch search;
    // The cache is loaded once before timing, so each iteration measures a single query.
    bench::waitFor(search.loadSearchCache());
    // Arg 0 asks for "keyword 42", which 20 units hold; arg 1 asks for "squad", which appears in
    // about 1,333 unit names. Both are limited to "Faction 3".
    const QString query = state.range(0) ? QStringLiteral("squad") : QStringLiteral("keyword 42");
    for (auto _ : state)
        benchmark::DoNotOptimize(bench::waitFor(search.search(query, QStringLiteral("Faction 3"))));
}
BENCHMARK(BM_SearchQuery)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_MatchRosterUnits(benchmark::State &state)
{
    ScopedServices services;
    Services::add<PreferenceStore>(PreferenceStore::memory());
    // Matching uses a StratagemService filled directly from matchingTables via setCachedData, not
    // the scripted provider.
    auto tenth = std::make_shared<StratagemService>();
    tenth->setCachedData(std::make_shared<const Json>(matchingTables()));
    auto engines = std::make_shared<test::ScriptedEngines>();
    engines->byEdition.insert(QStringLiteral("wh40k-10e"), tenth);
    Services::add<ReferenceProviders>(engines);
    const QStringList libraries{QStringLiteral("Imperium - Agents of the Imperium"), QStringLiteral("Library - Titans")};
    ReferenceService matcher;
    // Each iteration matches all 15 roster names, including the duplicated "Intercessor Squad",
    // with the same catalogue name, an empty third argument and the two library names.
    for (auto _ : state) {
        for (const QString &unit : kRosterUnits)
            benchmark::DoNotOptimize(bench::waitFor(matcher.findMatchingUnit(
                unit, QStringLiteral("Imperium - Adeptus Astartes - Space Marines"), QString(), libraries)));
    }
}
BENCHMARK(BM_MatchRosterUnits)->Unit(benchmark::kMillisecond);

} // namespace
