// Building the shared-entry index over the 10th-edition game system, Space Marines and every
// catalogue it reaches through catalogue links. Files are read and parsed once, outside the timing.
#include "rules/headless_rules_host.h"
#include "rules/engine/rules_engine.h"
#include "rules/engine/rules_host.h"

#include "support/real_game_data.h"

#include <benchmark/benchmark.h>

namespace {

using namespace kestrine;

void loadSpaceMarines(RulesHost &host)
{
    const auto loaded = test::loadRealFaction(QStringLiteral("wh40k-10e"),
                                              QStringLiteral("Imperium - Space Marines.cat"));
    host.gameSystem().setValue(loaded.gameSystem);
    host.catalogue().setValue(loaded.faction);
    host.libraries().setValue(std::make_shared<const SharedList<Catalogue>>(loaded.libraries));
}

void BM_SharedEntryIndexBuild(benchmark::State &state)
{
    HeadlessRulesHost host;
    loadSpaceMarines(host);
    for (auto _ : state) {
        host.rules().populateSharedSelectionEntries(true);
        benchmark::DoNotOptimize(host.sharedSelectionEntries->size());
    }
    state.counters["entries"] = double(host.sharedSelectionEntries->size());
}
BENCHMARK(BM_SharedEntryIndexBuild)->Unit(benchmark::kMillisecond);

} // namespace
