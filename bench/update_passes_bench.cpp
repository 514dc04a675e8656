// One ordinary edit pass and one full recalculation of a hand-written 2,000-point Space Marines
// roster over the 10th-edition data. Loading and the index build happen once, outside the timing.
#include "rules/headless_rules_host.h"
#include "rules/installed_catalogue_service.h"
#include "rules/rules_engine.h"

#include "gamedata/roster_xml.h"

#include <QCoreApplication>
#include <QFile>

#include <benchmark/benchmark.h>

#include <qcoro/qcorotask.h>

namespace {

using namespace kestrine;

template <typename T> void wait(QCoro::Task<T> task)
{
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "update_passes_bench";
        static char *argv[] = {name, nullptr};
        static QCoreApplication application(argc, argv);
    }
    QCoro::waitFor(task);
}

struct Loaded
{
    HeadlessRulesHost host{sharedDataServices()};
    std::shared_ptr<ArmyList> list;

    static HeadlessRulesHost::Services sharedDataServices()
    {
        HeadlessRulesHost::Services services;
        services.catalogue = std::make_unique<InstalledCatalogueService>(
            InstalledCatalogueService::Options{QStringLiteral(KESTRINE_SHARED_DATA_DIR), nullptr});
        return services;
    }

    Loaded()
    {
        const QString system = QStringLiteral("wh40k-10e");
        wait(host.loadGameSystem(system));
        wait(host.loadCatalogues(system));
        wait(host.loadCatalogue(system, QStringLiteral("Imperium - Space Marines")));
        host.rules().populateSharedSelectionEntries(true);
        QFile file(QStringLiteral(KESTRINE_TEST_DATA_DIR "/rules/space_marines_2000.ros"));
        file.open(QIODevice::ReadOnly);
        list = std::make_shared<ArmyList>(ArmyListParser::parseArmyList(QString::fromUtf8(file.readAll())));
        host.armyList().setValue(list);
        host.rules().runUpdatePasses(list, true);
    }
};

void BM_OrdinaryEditPass(benchmark::State &state)
{
    Loaded loaded;
    for (auto _ : state)
        benchmark::DoNotOptimize(loaded.host.rules().runUpdatePasses(loaded.list, false));
    state.counters["points"] = double(loaded.list->points);
}
BENCHMARK(BM_OrdinaryEditPass)->Unit(benchmark::kMicrosecond);

void BM_Recalculate(benchmark::State &state)
{
    Loaded loaded;
    for (auto _ : state)
        benchmark::DoNotOptimize(loaded.host.rules().runUpdatePasses(loaded.list, true));
    state.counters["points"] = double(loaded.list->points);
}
BENCHMARK(BM_Recalculate)->Unit(benchmark::kMicrosecond);

} // namespace
