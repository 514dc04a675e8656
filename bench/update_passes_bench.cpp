// The update passes the application runs over the 16-unit, 1,980-point Space Marines Strike Force
// (argument 1) and the same units four times over (argument 4): an ordinary edit, a full
// recalculation, and adding an Intercessor Squad with its default build followed by the pass the
// add runs. Loading, the index build and the roster happen once, outside the timing.
#include "space_marines_roster.h"

#include "rules/picks/force_building.h"

#include <benchmark/benchmark.h>

namespace {

using namespace kestrine;

void BM_OrdinaryEditPass(benchmark::State &state)
{
    bench::SpaceMarinesRoster loaded(int(state.range(0)));
    const UpdatePassOptions options = bench::SpaceMarinesRoster::appEditPass();
    for (auto _ : state)
        benchmark::DoNotOptimize(loaded.host.rules().runUpdatePasses(loaded.list, false, options));
    state.counters["points"] = double(loaded.list->points);
    state.counters["violations"] = double(loaded.host.rules().lastViolations().value_or(std::vector<ConstraintViolation>()).size());
}
BENCHMARK(BM_OrdinaryEditPass)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

void BM_Recalculate(benchmark::State &state)
{
    bench::SpaceMarinesRoster loaded(int(state.range(0)));
    const UpdatePassOptions options = bench::SpaceMarinesRoster::appEditPass();
    for (auto _ : state)
        benchmark::DoNotOptimize(loaded.host.rules().runUpdatePasses(loaded.list, true, options));
    state.counters["points"] = double(loaded.list->points);
}
BENCHMARK(BM_Recalculate)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

// The roster editor's add: the unit with its default build (repaired as the application repairs
// it), then the ordinary pass it runs.
void BM_AddIntercessorSquadThenRecompute(benchmark::State &state)
{
    bench::SpaceMarinesRoster loaded(int(state.range(0)));
    const ForcePtr force = loaded.list->forces().front();
    const Shared<SelectionEntry> squad = test::linkedEntryNamed(loaded.host, QStringLiteral("Intercessor Squad"));
    const test::ApplicationDefaultBuildRepair repair;
    for (auto _ : state) {
        bench::waitFor(addSelectionFromEntry(force, squad));
        benchmark::DoNotOptimize(loaded.host.rules().runUpdatePasses(loaded.list, false));
        state.PauseTiming();
        force->selections.pop_back();
        loaded.host.rules().runUpdatePasses(loaded.list, false);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_AddIntercessorSquadThenRecompute)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

} // namespace
