// Opening the datasheet page of a large unit (ten model types, a dozen weapons with several
// profiles, many abilities and rule containers to look descriptions up in) until it is drawn,
// narrow and wide.
#include "offscreen_application.h"

#include "reference_ui/reference_fixture.h"

#include "reference/ui/reference_unit_detail_screen.h"

#include <benchmark/benchmark.h>

namespace {

using namespace kestrine;
using namespace kestrine::test;

// Builds one unit detail document: ten models, twelve weapons with two profiles of three abilities
// each, twelve abilities (half datasheet, half core), twelve sub-abilities, 301 rule containers,
// eight wargear rules, six composition entries, twenty keywords and eight leaders.
Json largeDatasheet()
{
    Json detail = Json::object();
    detail["factionName"] = "Space Marines";
    detail["datasheet"] = {{"name", "Big"}, {"M", "6\""}, {"T", 4}};
    Json models = Json::array();
    for (int i = 0; i < 10; ++i)
        models.push_back({{"name", "Model " + std::to_string(i)}, {"M", "6\""}, {"T", 4}, {"SV", "3+"}, {"W", 2},
                          {"LD", "6+"}, {"OC", 1}});
    detail["miniatures"] = models;
    // The triple braces make an array that holds one object with save and rules.
    detail["invulnerableSaves"] = Json::array({{{"save", "4+"}, {"rules", "Against ranged attacks only."}}});
    Json weapons = Json::array();
    for (int w = 0; w < 12; ++w) {
        Json profiles = Json::array();
        for (int p = 0; p < 2; ++p) {
            Json abilities = Json::array();
            for (const char *name : {"Sustained Hits D3", "Rapid Fire 2", "Anti-Infantry 4+"})
                abilities.push_back({{"id", "ab-" + std::to_string(w) + name}, {"name", name}});
            // A zero w % 3 gives Melee, so weapons 0, 3, 6 and 9 are melee and the others have 24"
            // range.
            profiles.push_back({{"name", "mode " + std::to_string(p)}, {"range", w % 3 ? "24\"" : "Melee"},
                                {"attacks", 2}, {"ballisticSkill", "3+"}, {"weaponSkill", "3+"}, {"strength", 5},
                                {"armourPenetration", -1}, {"damage", 2}, {"abilities", abilities}});
        }
        weapons.push_back({{"id", "w" + std::to_string(w)}, {"name", "Weapon " + std::to_string(w)},
                           {"profiles", profiles}});
    }
    detail["weapons"] = weapons;
    Json abilities = Json::array();
    for (int a = 0; a < 12; ++a)
        abilities.push_back({{"id", "da" + std::to_string(a)}, {"name", "Ability " + std::to_string(a)},
                             {"abilityType", a < 6 ? "datasheet" : "core"},
                             {"description", "Some **rules** text that runs on for a line or two."}});
    detail["datasheetAbilities"] = abilities;
    Json subs = Json::array();
    for (int s = 0; s < 12; ++s)
        subs.push_back({{"name", "Sub " + std::to_string(s)}, {"datasheetAbilityId", "da" + std::to_string(s % 3)},
                        {"displayOrder", 12 - s}, {"description", "A sub-ability."}});
    detail["subAbilities"] = subs;
    Json containers = Json::array();
    Json components = Json::array();
    for (int c = 0; c < 300; ++c) {
        containers.push_back({{"id", "rc" + std::to_string(c)}, {"name", "Container " + std::to_string(c)}});
        components.push_back({{"ruleContainerId", "rc" + std::to_string(c)}, {"textContent", "Text."}});
    }
    // The one extra container has a title instead of a name, and its own component text.
    containers.push_back({{"id", "sus"}, {"title", "Sustained Hits"}});
    components.push_back({{"ruleContainerId", "sus"}, {"textContent", "Extra hits."}});
    detail["ruleContainers"] = containers;
    detail["ruleContainerComponents"] = components;
    Json rules = Json::array();
    for (int r = 0; r < 8; ++r)
        rules.push_back("This model's weapon can be replaced with one of the following:\n1 gun\n1 blade\n1 shield");
    detail["wargearRules"] = rules;
    Json composition = Json::array();
    for (int c = 0; c < 6; ++c)
        composition.push_back({{"points", 100 + c * 20}, {"miniatures", Json::array({{{"name", "Model"}, {"count", "5"}}})},
                               {"requiredFactionKeywords", Json::array({"Faction " + std::to_string(c % 2)})}});
    detail["unitComposition"] = composition;
    Json keywords = Json::array();
    for (int k = 0; k < 20; ++k)
        keywords.push_back("Keyword " + std::to_string(k));
    detail["keywords"] = keywords;
    Json leaders = Json::array();
    for (int l = 0; l < 8; ++l)
        leaders.push_back({{"id", "l" + std::to_string(l)}, {"name", "Leader " + std::to_string(l)}});
    detail["leadersCanLeadThis"] = leaders;
    return detail;
}

class LargeDatasheetProvider final : public EmptyReferenceProvider
{
public:
    // Returns a new copy of the stored document for any unit id, so every iteration gets the same
    // untouched data.
    QCoro::Task<Json> getUnitDetails(QString) override
    {
        Json copy = detail;
        co_return copy;
    }
    Json detail = largeDatasheet();
};

class Providers final : public ReferenceProviders
{
public:
    // Every source id is answered by the same provider.
    std::shared_ptr<ReferenceDataProvider> providerFor(const QString &) override { return provider; }
    std::shared_ptr<LargeDatasheetProvider> provider = std::make_shared<LargeDatasheetProvider>();
};

void openUntilDrawn(benchmark::State &state, QSize size)
{
    bench::offscreenApplication();
    TempDataDir dataDir;
    ScopedServices services;
    Services::add<ReferenceProviders>(std::make_shared<Providers>());
    // The wide layout preference is set once before the loop for both benchmarks, so they differ
    // only in the page size.
    runTask(WideLayoutPreference::set(true));
    for (auto _ : state) {
        // A new page every iteration, destroyed at the end of it, so construction and teardown are
        // inside the timing.
        ReferenceUnitDetailScreen page(Unit{QStringLiteral("big"), QStringLiteral("Big"), Json::object()}, {}, false);
        page.resize(size);
        page.show();
        // Events are pumped until loading ends, then grab() renders the widget, so drawing is part
        // of the timing.
        pumpUntil([&] { return !page.isLoading(); });
        page.grab();
        benchmark::DoNotOptimize(page.sectionTitles().size());
    }
}

void BM_OpenLargeDatasheetNarrow(benchmark::State &state)
{
    // 500 wide by 1,000 tall, against 1,300 wide for the wide run.
    openUntilDrawn(state, {500, 1000});
}
BENCHMARK(BM_OpenLargeDatasheetNarrow)->Unit(benchmark::kMillisecond);

void BM_OpenLargeDatasheetWide(benchmark::State &state)
{
    openUntilDrawn(state, {1300, 1000});
}
BENCHMARK(BM_OpenLargeDatasheetWide)->Unit(benchmark::kMillisecond);

} // namespace
