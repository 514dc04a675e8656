// Loading an installed system the way a roster is opened: the game-system file, then a faction
// with every library it links, from a BSData tree on disk (file reading included).
#include "gamedata/installed_catalogue_service.h"
#include "support/installed_game_data.h"
#include "bench_support.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <qcoro/qcorotask.h>

namespace {

using namespace kestrine;

// The shared data installed once below a temporary BSData directory.
const QString &bsdataRoot()
{
    static QTemporaryDir directory;
    static const QString root = [] {
        const QString path = directory.filePath(QStringLiteral("BSData"));
        test::installSharedEdition(QStringLiteral("wh40k-10e"), path, QStringLiteral("wh40k-10e_main"));
        test::installSharedEdition(QStringLiteral("wh40k-11e"), path, QStringLiteral("wh40k-11e_main"));
        return path;
    }();
    return root;
}

void loadFaction(benchmark::State &state, const QString &system, const QString &faction)
{
    InstalledCatalogueService service({bsdataRoot(), nullptr});
    for (auto _ : state) {
        auto gameSystem = bench::waitFor(service.loadGameSystem(system));
        auto catalogue = bench::waitFor(service.loadCatalogue(system, faction));
        benchmark::DoNotOptimize(gameSystem);
        benchmark::DoNotOptimize(catalogue);
        if (service.libraryCatalogues().empty())
            state.SkipWithError("no libraries loaded");
    }
}

void BM_LoadSpaceMarinesXml(benchmark::State &state)
{
    loadFaction(state, QStringLiteral("wh40k-10e_main"), QStringLiteral("Imperium - Space Marines"));
}
BENCHMARK(BM_LoadSpaceMarinesXml)->Unit(benchmark::kMillisecond);

void BM_LoadNecronsJson(benchmark::State &state)
{
    loadFaction(state, QStringLiteral("wh40k-11e_main"), QStringLiteral("Necrons"));
}
BENCHMARK(BM_LoadNecronsJson)->Unit(benchmark::kMillisecond);

} // namespace
