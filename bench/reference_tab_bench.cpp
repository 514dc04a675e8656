// The reference tab over a provider of real size (40 factions, 2,000 units, 600 stratagems): a
// search from the moment the debounce fires until its hits are drawn, and opening the faction page
// of a large faction (150 units, 12 detachments) until it is drawn.
#include "offscreen_application.h"

#include "reference_ui/reference_fixture.h"

#include "reference/reference_search.h"
#include "reference/ui/faction_detail_screen.h"
#include "reference/ui/reference_page_frame.h"
#include "reference/ui/reference_searchable_body.h"

#include <benchmark/benchmark.h>

namespace {

using namespace kestrine;
using namespace kestrine::test;

// Each list of the fixture provider is cleared before it is refilled, so its defaults are replaced
// by 40 factions, 2,000 units, 600 stratagems and 12 detachments.
std::shared_ptr<FactionTablesProvider> realSizeProvider()
{
    auto provider = std::make_shared<FactionTablesProvider>();
    provider->factions.clear();
    for (int f = 0; f < 40; ++f)
        provider->factions.append(QStringLiteral("Faction %1").arg(f));
    provider->units.clear();
    // Every unit name and every stratagem name contains "Storm", so the "storm" query below hits
    // units and stratagems alike.
    for (int u = 0; u < 2000; ++u)
        provider->units.append(unit(QStringLiteral("u%1").arg(u), QStringLiteral("Storm Unit %1 Squad").arg(u), u % 17 == 0));
    provider->stratagems.clear();
    for (int s = 0; s < 600; ++s)
        provider->stratagems.append(stratagem(QStringLiteral("s%1").arg(s), QStringLiteral("Storm Gambit %1").arg(s),
                                              s % 2 ? QStringLiteral("yourturn") : QStringLiteral("eitherplayer"),
                                              {QStringLiteral("shootingPhase")}));
    provider->detachments.clear();
    for (int d = 0; d < 12; ++d)
        provider->detachments.append(QStringLiteral("Detachment %1").arg(d));
    return provider;
}

struct Environment
{
    Environment()
    {
        bench::offscreenApplication();
        Services::add<ReferenceProviders>(std::make_shared<FakeReferenceProviders>(provider));
        // ReferenceSearch is registered as a service so that the searchable body and the benchmark
        // both reach the same instance through Services::find.
        Services::add<ReferenceSearch>(std::make_shared<ReferenceSearch>());
    }
    TempDataDir dataDir;
    ScopedServices services;
    // Members are initialised before the constructor body runs, so provider already exists when it
    // is wrapped in FakeReferenceProviders.
    std::shared_ptr<FactionTablesProvider> provider = realSizeProvider();
};

void BM_SearchUntilHitsAreDrawn(benchmark::State &state)
{
    Environment environment;
    // The cache is loaded before timing, so iterations cover only the search, the wait and the
    // drawing.
    runTask(Services::find<ReferenceSearch>().loadSearchCache());
    auto *content = new QWidget;
    ReferenceSearchableBody body(content);
    body.resize(800, 900);
    body.show();
    processEvents();
    for (auto _ : state) {
        body.setSearch(QStringLiteral("storm"));
        // pumpUntil spins the event loop until the body reports that it is no longer searching;
        // grab then forces the hits to be painted.
        pumpUntil([&] { return !body.isSearching(); });
        body.resultsView()->grab();
        benchmark::DoNotOptimize(body.results().size());
    }
}
BENCHMARK(BM_SearchUntilHitsAreDrawn)->Unit(benchmark::kMillisecond);

void BM_OpenLargeFactionPage(benchmark::State &state)
{
    Environment environment;
    // The provider is the same shared object that is registered with the services, so cutting it
    // to 150 units also changes what the faction page loads.
    environment.provider->units = environment.provider->units.mid(0, 150);
    for (auto _ : state) {
        // The page is built inside the loop, so each iteration includes construction, loading
        // until the frame stops loading, and the paint done by grab.
        ReferenceFactionDetailScreen page(QStringLiteral("Faction 1"), {}, false);
        page.resize(800, 1200);
        page.show();
        pumpUntil([&] { return !page.frame()->isLoading(); });
        page.grab();
    }
}
BENCHMARK(BM_OpenLargeFactionPage)->Unit(benchmark::kMillisecond);

} // namespace
