// A full validation of a hand-written 2,000-point Space Marines roster over the 10th-edition
// data, as the update passes run it (inside the force-count memo), after one recalculation.
#include "space_marines_roster.h"
#include "rules/validation/roster_constraints_service.h"

#include <benchmark/benchmark.h>

namespace {

using namespace kestrine;

void BM_ValidateArmyList(benchmark::State &state)
{
    bench::SpaceMarinesRoster loaded;
    RosterConstraintsService service;
    ForceCountMemo &memo = loaded.host.rules().forceCountMemo();
    std::size_t violations = 0;
    for (auto _ : state) {
        const auto result = memo.run([&] { return service.validateArmyList(*loaded.list); });
        violations = result.size();
        benchmark::DoNotOptimize(violations);
    }
    state.counters["points"] = double(loaded.list->points);
    state.counters["violations"] = double(violations);
}
BENCHMARK(BM_ValidateArmyList)->Unit(benchmark::kMicrosecond);

} // namespace
