// The dice calculator's inputs: the list-defaults worker's first build of a faction (thread start
// and catalogue load included) and a further unit of that faction on the warm worker, and the
// reference picker's filter over 2,000 units per keystroke.
#include "calculator/mathhammer_list_defaults.h"
#include "calculator/mathhammer_reference_picker.h"
#include "support/installed_game_data.h"
#include "bench_support.h"

#include "foundation/storage_core.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

using namespace kestrine;

QCoro::Task<QString> benchDirectory(QString path)
{
    co_return path;
}

QCoro::Task<int> nothing()
{
    co_return 0;
}

// The application object that the event loop needs.
void startApplication()
{
    (void)bench::waitFor(nothing());
}

// The shared data installed once as "<data>/BSData/wh40k-10e", the data directory of this thread.
void installData()
{
    static QTemporaryDir directory;
    static const bool installed = [] {
        test::installSharedEdition(QStringLiteral("wh40k-10e"), directory.filePath(QStringLiteral("BSData")),
                                   QStringLiteral("wh40k-10e"));
        const QString path = directory.path();
        setAppDataDirectoryResolver([path] { return benchDirectory(path); });
        return true;
    }();
    (void)installed;
}

ListDefaultsRequest request(const QString &name)
{
    ListDefaultsRequest r;
    r.gameSystem = QStringLiteral("wh40k-10e");
    r.name = name;
    r.factions = {QStringLiteral("Imperium"), QStringLiteral("Adeptus Astartes")};
    return r;
}

void BM_ListDefaultsFirstBuildOfAFaction(benchmark::State &state)
{
    startApplication();
    installData();
    for (auto _ : state) {
        MathhammerListDefaults defaults;
        auto unit = bench::waitFor(defaults.build(request(QStringLiteral("Intercessor Squad"))));
        if (!unit)
            state.SkipWithError("nothing built");
        benchmark::DoNotOptimize(unit);
    }
}
BENCHMARK(BM_ListDefaultsFirstBuildOfAFaction)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ListDefaultsSecondUnitOfTheFaction(benchmark::State &state)
{
    startApplication();
    installData();
    MathhammerListDefaults defaults;
    (void)bench::waitFor(defaults.build(request(QStringLiteral("Intercessor Squad"))));
    for (auto _ : state) {
        auto unit = bench::waitFor(defaults.build(request(QStringLiteral("Terminator Squad"))));
        if (!unit)
            state.SkipWithError("nothing built");
        benchmark::DoNotOptimize(unit);
    }
}
BENCHMARK(BM_ListDefaultsSecondUnitOfTheFaction)->Unit(benchmark::kMillisecond);

void BM_ReferenceFilterPerKeystroke(benchmark::State &state)
{
    QList<Unit> units;
    for (int i = 0; i < 2000; ++i) {
        Unit unit;
        unit.id = QString::number(i);
        unit.name = QStringLiteral("Fixture unit %1 %2").arg(i).arg(i % 7 == 0 ? QStringLiteral("Intercessors") : QStringLiteral("Guard"));
        units.append(unit);
    }
    const QString typed = QStringLiteral("intercessors 19");
    qsizetype length = 1;
    for (auto _ : state) {
        auto rows = reference_picker::filterUnits(units, typed.left(length));
        benchmark::DoNotOptimize(rows);
        length = length % typed.size() + 1;
    }
}
BENCHMARK(BM_ReferenceFilterPerKeystroke)->Unit(benchmark::kMicrosecond);

} // namespace
