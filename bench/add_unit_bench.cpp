// Adding one new unit, with its default picks, to a Space Marines force over the 10th-edition
// data. Loading and the index build happen once, outside the timing; each iteration adds the unit
// to an emptied force.
#include "rules/picks/force_building.h"
#include "rules/headless_rules_host.h"
#include "rules/shared_data_host.h"
#include "bench_support.h"
#include "rules/engine/rules_engine.h"



#include <benchmark/benchmark.h>

#include <qcoro/qcorotask.h>

namespace {

using namespace kestrine;

struct Loaded
{
    HeadlessRulesHost host{test::sharedDataServices()};
    std::shared_ptr<ArmyList> list;
    ForcePtr force;

    Loaded()
    {
        const QString faction = QStringLiteral("Imperium - Adeptus Astartes - Space Marines");
        // loadSpaceMarines takes a callback for each load task, and bench::waitFor runs every task
        // to its end before the constructor goes on.
        test::loadSpaceMarines(host, [](auto task) { bench::waitFor(std::move(task)); });
        ArmyList::Fields fields;
        // The list carries the loaded game system's id, so the force added below belongs to that
        // system.
        fields.gameSystemId = host.gameSystem().value()->id;
        list = std::make_shared<ArmyList>(fields);
        host.armyList().setValue(list);
        // Each force entry named exactly "Army Roster" adds a force of the Space Marines faction,
        // and the force benchmarked is the first one in the list.
        for (const auto &entry : host.gameSystem().value()->forceEntries) {
            if (entry->name == u"Army Roster")
                bench::waitFor(addForceFromEntry(list, entry, host.gameSystem().value(), faction));
        }
        force = list->forces().front();
    }

    // Searches by exact name over the entries the host reached through links; the first match
    // wins, and nullptr means no match, which BM_AddUnit reports as a skipped run.
    Shared<SelectionEntry> entry(const QString &name) const
    {
        for (const auto &candidate : host.selectionEntriesFromLinks) {
            if (candidate->name == name)
                return candidate;
        }
        return nullptr;
    }
};

Loaded &loaded()
{
    // A function-local static, so the load runs on the first call, before any timed loop, and
    // every benchmark in this file then shares the same host, list and force.
    static Loaded instance;
    return instance;
}

void BM_AddUnit(benchmark::State &state, const char *name)
{
    Loaded &data = loaded();
    const Shared<SelectionEntry> entry = data.entry(QString::fromUtf8(name));
    if (!entry) {
        state.SkipWithError("entry not found");
        return;
    }
    // The force's selections are copied before timing; assigning the copy back at the start of
    // each iteration removes the unit added by the previous one, so every iteration adds to the
    // same starting set.
    const auto configuration = data.force->selections;
    for (auto _ : state) {
        data.force->selections = configuration;
        bench::waitFor(addSelectionFromEntry(data.force, entry));
    }
    // The last selection is the unit the final iteration added; its child count shows how many
    // default picks came with it.
    state.counters["children"] = double(data.force->selections.back()->selections->size());
}
BENCHMARK_CAPTURE(BM_AddUnit, Captain, "Captain")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AddUnit, IntercessorSquad, "Intercessor Squad")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AddUnit, DevastatorSquad, "Devastator Squad")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AddUnit, TacticalSquad, "Tactical Squad")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AddUnit, PredatorDestructor, "Predator Destructor")->Unit(benchmark::kMillisecond);

void BM_AddArmyRosterForce(benchmark::State &state)
{
    Loaded &data = loaded();
    Shared<ForceEntry> armyRoster;
    for (const auto &entry : data.host.gameSystem().value()->forceEntries) {
        if (entry->name == u"Army Roster")
            armyRoster = entry;
    }
    for (auto _ : state) {
        auto list = std::make_shared<ArmyList>(ArmyList::Fields{});
        bench::waitFor(addForceFromEntry(list, armyRoster, data.host.gameSystem().value(),
                               QStringLiteral("Imperium - Adeptus Astartes - Space Marines")));
    }
}
BENCHMARK(BM_AddArmyRosterForce)->Unit(benchmark::kMillisecond);

} // namespace
