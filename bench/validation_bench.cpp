// A full validation of a hand-written 2,000-point Space Marines roster over the 10th-edition
// data, as the update passes run it (inside the force-count memo), after one recalculation.
#include "rules/headless_rules_host.h"
#include "rules/roster_constraints_service.h"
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
        static char name[] = "validation_bench";
        static char *argv[] = {name, nullptr};
        static QCoreApplication application(argc, argv);
    }
    QCoro::waitFor(task);
}

struct Loaded
{
    HeadlessRulesHost host;
    std::shared_ptr<ArmyList> list;

    Loaded()
    {
        const QString directory = QStringLiteral(KESTRINE_SHARED_DATA_DIR "/wh40k-10e");
        wait(host.loadGameSystem(directory));
        wait(host.loadCatalogues(directory));
        wait(host.loadCatalogue(directory, QStringLiteral("Imperium - Adeptus Astartes - Space Marines")));
        host.rules().populateSharedSelectionEntries(true);
        QFile file(QStringLiteral(KESTRINE_TEST_DATA_DIR "/rules/space_marines_2000.ros"));
        file.open(QIODevice::ReadOnly);
        list = std::make_shared<ArmyList>(ArmyListParser::parseArmyList(QString::fromUtf8(file.readAll())));
        host.armyList().setValue(list);
        host.rules().runUpdatePasses(list, true);
    }
};

void BM_ValidateArmyList(benchmark::State &state)
{
    Loaded loaded;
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
