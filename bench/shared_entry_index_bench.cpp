// Building the shared-entry index over the 10th-edition game system, Space Marines and every
// catalogue it reaches through catalogue links. Files are read and parsed once, outside the timing.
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

class BenchHost final : public RulesHost
{
public:
    BenchHost() { installAsRulesHost(); }

    ValueCell<Shared<GameSystem>> &gameSystem() override { return _gameSystem; }
    ValueCell<Shared<Catalogue>> &catalogue() override { return _catalogue; }
    ValueCell<LibraryList> &libraries() override { return _libraries; }
    ValueCell<std::shared_ptr<ArmyList>> &armyList() override { return _armyList; }
    ValueCell<std::shared_ptr<Selection>> &selectedSelection() override { return _selected; }
    AttachmentServices &attachments() override { std::abort(); }

    QCoro::Task<> loadCatalogue(QString, QString) override { co_return; }
    QCoro::Task<> loadCatalogues(QString) override { co_return; }
    QCoro::Task<> loadGameSystem(QString) override { co_return; }
    int calculateSelectionCost(const Selection &) override { return 0; }
    QCoro::Task<QStringList> getDispositionsForDetachmentName(QString) override { co_return {}; }
    QCoro::Task<bool> applyUnitDefaultConfig(Shared<SelectionEntry>, std::shared_ptr<Selection>) override
    {
        co_return false;
    }
    void updateSelectedSelection(Selection &, const SelectionUpdateOptions &) override {}
    void updateArmyList(ArmyList &, const ArmyListUpdateOptions &) override {}

private:
    PlainValueCell<Shared<GameSystem>> _gameSystem;
    PlainValueCell<Shared<Catalogue>> _catalogue;
    PlainValueCell<LibraryList> _libraries;
    PlainValueCell<std::shared_ptr<ArmyList>> _armyList;
    PlainValueCell<std::shared_ptr<Selection>> _selected;
};

void loadSpaceMarines(BenchHost &host)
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
    BenchHost host;
    loadSpaceMarines(host);
    for (auto _ : state) {
        host.rules().populateSharedSelectionEntries(true);
        benchmark::DoNotOptimize(host.sharedSelectionEntries->size());
    }
    state.counters["entries"] = double(host.sharedSelectionEntries->size());
}
BENCHMARK(BM_SharedEntryIndexBuild)->Unit(benchmark::kMillisecond);

} // namespace
