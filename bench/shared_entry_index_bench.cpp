// Building the shared-entry index over the 10th-edition game system, Space Marines and every
// catalogue it reaches through catalogue links. Files are read and parsed once, outside the timing.
#include "rules/headless_rules_host.h"
#include "rules/rules_engine.h"
#include "rules/rules_host.h"

#include "gamedata/catalogue_parser.h"
#include "gamedata/game_system_parser.h"

#include <QDir>
#include <QFile>
#include <QHash>

#include <benchmark/benchmark.h>

namespace {

using namespace kestrine;

QByteArray readData(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void loadSpaceMarines(RulesHost &host)
{
    const QDir directory(QStringLiteral(KESTRINE_SHARED_DATA_DIR "/wh40k-10e"));
    host.gameSystem().setValue(GameSystemParser::parseGameSystem(
        QByteArrayView(readData(directory.filePath(QStringLiteral("Warhammer 40,000.gst"))))));
    QHash<QString, Shared<Catalogue>> byId;
    Shared<Catalogue> faction;
    for (const QString &name : directory.entryList({QStringLiteral("*.cat")}, QDir::Files)) {
        auto catalogue =
            CatalogueParser::parseCatalogue(QByteArrayView(readData(directory.filePath(name))));
        byId.insert(catalogue->id, catalogue);
        if (name == QStringLiteral("Imperium - Space Marines.cat"))
            faction = catalogue;
    }
    SharedList<Catalogue> libraries;
    QSet<QString> reached{faction->id};
    QList<Shared<Catalogue>> queue{faction};
    while (!queue.isEmpty()) {
        const auto current = queue.takeFirst();
        for (const auto &link : current->catalogueLinks) {
            const auto target = byId.value(link->targetId);
            if (!target || reached.contains(target->id))
                continue;
            reached.insert(target->id);
            libraries.push_back(target);
            queue.push_back(target);
        }
    }
    host.catalogue().setValue(faction);
    host.libraries().setValue(std::make_shared<const SharedList<Catalogue>>(libraries));
}

void BM_SharedEntryIndexBuild(benchmark::State &state)
{
    HeadlessRulesHost host;
    loadSpaceMarines(host);
    for (auto _ : state) {
        host.rules().populateSharedSelectionEntries(true);
        benchmark::DoNotOptimize(host.sharedSelectionEntries->size());
    }
    state.counters["entries"] = double(host.sharedSelectionEntries->size());
}
BENCHMARK(BM_SharedEntryIndexBuild)->Unit(benchmark::kMillisecond);

} // namespace
