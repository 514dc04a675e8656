// The list text import end to end: the 2,000-point Necrons text of the official app imported
// through a headless rules host over the installed 11th-edition data, and the detachment scan that
// reads every installed catalogue file when a text names no faction.
#include "text_import/text_import_11e_service.h"

#include "rules/headless_rules_host.h"
#include "gamedata/installed_catalogue_service.h"

#include "gamedata/army_list.h"

#include "support/installed_game_data.h"
#include "support/test_files.h"
#include "bench_support.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

using namespace kestrine;

const QString &bsdataRoot()
{
    static QTemporaryDir directory;
    static const QString root = [] {
        const QString path = directory.filePath(QStringLiteral("BSData"));
        test::installSharedEdition(QStringLiteral("wh40k-11e"), path, TextImport11eService::gameSystemId);
        return path;
    }();
    return root;
}

HeadlessRulesHost &host()
{
    static const std::unique_ptr<HeadlessRulesHost> installed = [] {
        HeadlessRulesHost::Services services;
        services.catalogue =
            std::make_unique<InstalledCatalogueService>(InstalledCatalogueService::Options{bsdataRoot(), nullptr});
        return std::make_unique<HeadlessRulesHost>(std::move(services));
    }();
    return *installed;
}

QCoro::Task<qint64> importedPoints(TextImport11eService &service, QString text)
{
    ImportResult result = co_await service.importText(text);
    co_return result.list->points;
}

void BM_ImportNecrons2000(benchmark::State &state)
{
    host();
    const QString text = QString::fromUtf8(test::readFileBytes(QStringLiteral(KESTRINE_TEST_DATA_DIR "/list_texts/gw_english.txt")));
    TextImport11eService service;
    for (auto _ : state) {
        const qint64 points = bench::waitFor(importedPoints(service, text));
        benchmark::DoNotOptimize(points);
    }
}
BENCHMARK(BM_ImportNecrons2000)->Unit(benchmark::kMillisecond);

void BM_DetachmentScan(benchmark::State &state)
{
    HeadlessRulesHost &rules = host();
    bench::waitFor(rules.loadCatalogues(TextImport11eService::gameSystemId));
    for (auto _ : state) {
        std::optional<QString> found = bench::waitFor(TextImport11eService::catalogueFieldingDetachments(
            rules, QStringLiteral("Awakened Dynasty"), QString(), {QStringLiteral("Overlord"), QStringLiteral("Lychguard")}));
        if (found != QStringLiteral("Necrons"))
            state.SkipWithError("the scan did not find Necrons");
    }
}
BENCHMARK(BM_DetachmentScan)->Unit(benchmark::kMillisecond);

} // namespace
