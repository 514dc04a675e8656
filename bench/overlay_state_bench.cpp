// The overlay snapshot of a viewer over the 2,000-point Space Marines roster with every unit
// expanded: the build of the records and their JSON, as each /api/state request asks for it.
#include "space_marines_roster.h"

#include "viewer/overlay_state_builder.h"

#include <benchmark/benchmark.h>

namespace {

using namespace kestrine;

void BM_OverlaySnapshotAllExpanded(benchmark::State &state)
{
    bench::SpaceMarinesRoster loaded;
    ViewerData data;
    data.viewedList = loaded.list;
    data.currentList = loaded.list;
    for (const ForcePtr &force : loaded.list->forces()) {
        for (const SelectionPtr &unit : force->selections)
            data.expandedUnits.insert(unit->id, true);
    }
    OverlayBuildContext context;
    context.selectionCost = [&](const Selection &selection) { return loaded.host.calculateSelectionCost(selection); };
    context.displayCategories = [](const ArmyList &list) { return displayCategoriesForList(kSystemCategories(), &list); };
    std::size_t bytes = 0;
    for (auto _ : state) {
        const Json json = buildOverlayState(data, context).toJson();
        bytes = json.dump().size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["json_bytes"] = double(bytes);
}
BENCHMARK(BM_OverlaySnapshotAllExpanded)->Unit(benchmark::kMillisecond);

} // namespace
