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

// Installs the 11th-edition shared data once per process under the import service's game-system
// id; the static QTemporaryDir keeps the files until the program exits.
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

// One rules host per process, built on the first call over an installed-catalogue service for that
// data; the benchmarks call host() before their loops so this setup and the data install stay out
// of the timing.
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

// Runs one import and reduces the result to the list's points, so that waitFor yields a plain
// value; it relies on the import producing a list.
QCoro::Task<qint64> importedPoints(TextImport11eService &service, QString text)
{
    ImportResult result = co_await service.importText(text);
    co_return result.list->points;
}

void BM_ImportNecrons2000(benchmark::State &state)
{
    host();
    // The text is read from disk once before the loop; every iteration imports it anew with the
    // same service.
    const QString text = QString::fromUtf8(test::readFileBytes(QStringLiteral(KESTRINE_TEST_DATA_DIR "/list_texts/gw_english.txt")));
    TextImport11eService service;
    for (auto _ : state) {
        const qint64 points = bench::waitFor(importedPoints(service, text));
        benchmark::DoNotOptimize(points);
    }
}
BENCHMARK(BM_ImportNecrons2000)->Unit(benchmark::kMillisecond);

// Real units whose lines exercise model variants, composite options, bundles, families and leader
// folding, each imported as a list of its own.
const std::pair<const char *, const char *> kUnits[] = {
    {"warriors split", "Necron Warriors (90 Points)\n\u2022 7x Necron Warrior\n  7x Gauss flayer\n"
                       "\u2022 3x Necron Warrior\n  3x Gauss reaper"},
    {"warriors allocated", "Necron Warriors (90 Points)\n\u2022 10x Necron Warrior\n  6x Gauss flayer\n  4x Gauss reaper"},
    {"lychguard", "Lychguard (85 Points)\n\u2022 5x Lychguard\n  5x Hyperphase sword\n  5x Dispersion shield"},
    {"skorpekh", "Skorpekh Destroyers (90 Points)\n\u2022 4x Skorpekh Destroyer\n  4x Skorpekh hyperphase weapons\n"
                 "\u2022 1x Plasmacyte"},
    {"overlord", "Overlord (85 Points)\n\u2022 1x Voidscythe\n\u2022 1x Resurrection orb\n"
                 "\u2022 Enhancements: Veil of Darkness"},
    {"doomsday ark", "Doomsday Ark (200 Points)\n\u2022 1x Doomsday cannon\n\u2022 2x Gauss flayer array\n"
                     "\u2022 1x Armoured bulk"},
    {"wraiths", "Canoptek Wraiths (110 Points)\n\u2022 2x Wraith with coils and particle caster\n  2x Whip coils\n"
                "  2x Particle caster\n\u2022 1x Canoptek Wraith\n  1x Vicious claws\n  1x Transdimensional beamer"},
    {"silent king", "The Silent King (400 Points)\n\u2022 1x Phaeron\n  1x Sceptre of Eternal Glory\n"
                    "  1x Staff of Stars\n  1x Weapons of the Final Triarch\n\u2022 2x Triarchal Menhir\n"
                    "  2x Annihilator beam\n  2x Armoured bulk"},
};

void BM_ImportOneUnit(benchmark::State &state)
{
    host();
    // The benchmark argument indexes kUnits, and DenseRange below spans the whole array, so adding
    // a unit adds a run.
    const auto &[label, unit] = kUnits[state.range(0)];
    // Wraps the single unit in a list header that names Necrons, a Strike Force and the Awakened
    // Dynasty detachment, and adds an export footer, so each unit is imported as a complete list
    // of its own.
    const QString text = QStringLiteral("Test (500 Points)\n\nNecrons\nStrike Force (2,000 Points)\n"
                                        "Awakened Dynasty (2 Detachment Points)\n\nOTHER DATASHEETS\n\n")
                         + QString::fromUtf8(unit) + QStringLiteral("\n\nExported with the army app\n");
    TextImport11eService service;
    for (auto _ : state) {
        const qint64 points = bench::waitFor(importedPoints(service, text));
        benchmark::DoNotOptimize(points);
    }
    state.SetLabel(label);
}
// With the eight entries of kUnits this runs arguments 0 to 7.
BENCHMARK(BM_ImportOneUnit)->DenseRange(0, int(std::size(kUnits)) - 1)->Unit(benchmark::kMillisecond);

void BM_DetachmentScan(benchmark::State &state)
{
    HeadlessRulesHost &rules = host();
    // The system's catalogues are loaded once before the loop, so the scan timing excludes that
    // load.
    bench::waitFor(rules.loadCatalogues(TextImport11eService::gameSystemId));
    for (auto _ : state) {
        // Scans by the detachment name, an empty second string and two unit names; any result
        // other than Necrons marks the run as failed.
        std::optional<QString> found = bench::waitFor(TextImport11eService::catalogueFieldingDetachments(
            rules, QStringLiteral("Awakened Dynasty"), QString(), {QStringLiteral("Overlord"), QStringLiteral("Lychguard")}));
        if (found != QStringLiteral("Necrons"))
            state.SkipWithError("the scan did not find Necrons");
    }
}
BENCHMARK(BM_DetachmentScan)->Unit(benchmark::kMillisecond);

} // namespace
