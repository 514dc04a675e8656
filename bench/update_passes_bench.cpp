// One ordinary edit pass and one full recalculation of a hand-written 2,000-point Space Marines
// roster over the 10th-edition data. Loading and the index build happen once, outside the timing.
#include "space_marines_roster.h"

#include <benchmark/benchmark.h>

namespace {

using namespace kestrine;

void BM_OrdinaryEditPass(benchmark::State &state)
{
    bench::SpaceMarinesRoster loaded;
    for (auto _ : state)
        benchmark::DoNotOptimize(loaded.host.rules().runUpdatePasses(loaded.list, false));
    state.counters["points"] = double(loaded.list->points);
}
BENCHMARK(BM_OrdinaryEditPass)->Unit(benchmark::kMicrosecond);

void BM_Recalculate(benchmark::State &state)
{
    bench::SpaceMarinesRoster loaded;
    for (auto _ : state)
        benchmark::DoNotOptimize(loaded.host.rules().runUpdatePasses(loaded.list, true));
    state.counters["points"] = double(loaded.list->points);
}
BENCHMARK(BM_Recalculate)->Unit(benchmark::kMicrosecond);

} // namespace
