#pragma once

#include "gamedata/catalogue_parser.h"
#include "gamedata/game_system_parser.h"
#include "support/test_files.h"

#include <QDir>
#include <QHash>
#include <QList>
#include <QSet>

namespace kestrine::test {

// A game system from the real data beside the checkout, one faction catalogue and every
// catalogue that faction reaches through catalogue links.
struct RealFaction
{
    Shared<GameSystem> gameSystem;
    Shared<Catalogue> faction;
    SharedList<Catalogue> libraries;
};

// Reads <shared data>/<edition>/ with its one ".gst" and every ".cat"; throws when a file is bad.
inline RealFaction loadRealFaction(const QString &edition, const QString &factionFile)
{
    const QDir directory(QStringLiteral(KESTRINE_SHARED_DATA_DIR "/") + edition);
    RealFaction loaded;
    const QStringList systems = directory.entryList({QStringLiteral("*.gst")}, QDir::Files);
    if (!systems.isEmpty())
        loaded.gameSystem = GameSystemParser::parseGameSystem(
            QByteArrayView(readFileBytes(directory.filePath(systems.first()))));
    QHash<QString, Shared<Catalogue>> byId;
    for (const QString &name : directory.entryList({QStringLiteral("*.cat")}, QDir::Files, QDir::Name)) {
        auto catalogue = CatalogueParser::parseCatalogue(
            QByteArrayView(readFileBytes(directory.filePath(name))));
        byId.insert(catalogue->id, catalogue);
        if (name == factionFile)
            loaded.faction = catalogue;
    }
    if (!loaded.faction)
        return loaded;
    QSet<QString> reached{loaded.faction->id};
    QList<Shared<Catalogue>> queue{loaded.faction};
    while (!queue.isEmpty()) {
        const auto current = queue.takeFirst();
        for (const auto &link : current->catalogueLinks) {
            const auto target = byId.value(link->targetId);
            if (!target || reached.contains(target->id))
                continue;
            reached.insert(target->id);
            loaded.libraries.push_back(target);
            queue.push_back(target);
        }
    }
    return loaded;
}

} // namespace kestrine::test
