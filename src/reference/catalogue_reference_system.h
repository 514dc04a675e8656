#pragma once

#include "foundation/json.h"
#include "gamedata/common_elements.h"
#include "gamedata/game_system.h"

#include <QHash>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace kestrine {

// One catalogue-derived game system: its game-system file and the texts of the side files
// "meta/reference.json" and "meta/ids.json" beside its catalogues.
struct CatalogueReferenceSystem final
{
    // None when the game-system file could not be read.
    Shared<GameSystem> gameSystem;
    // The object items of "sections", in file order.
    QList<Json> sections;
    // Records joined through ids.json: factions by catalogue id, subfactions and units by entry id.
    QHash<QString, Json> factions;
    QHash<QString, Json> subfactions;
    QHash<QString, Json> units;

    // Never fails: what cannot be read is left out with a warning.
    static QCoro::Task<std::shared_ptr<const CatalogueReferenceSystem>> load(QString systemId);
    // The JSON object of "BSData/<id>/meta/<file>", or none.
    static QCoro::Task<std::optional<Json>> readSideFile(QString systemId, QString fileName);
    // The object items of a section's "entries".
    [[nodiscard]] static QList<Json> entriesOf(const Json &section);
    // The text form of "id", or the position when it is absent or null.
    [[nodiscard]] static QString sectionId(const Json &section, qsizetype position);

    // The rounded value of the first points cost (by the system's points type id or the name
    // "pts"); 0 without one. Null items are skipped.
    [[nodiscard]] int points(const QList<Shared<Cost>> &costs) const;
    [[nodiscard]] QString factionText(const QString &catalogueId) const;
    // "philosophy" and "lore" of the subfaction, each when not empty.
    [[nodiscard]] Json subfactionLore(const QString &entryId) const;
    // "tagline" and "lore" of the unit, each when not empty.
    [[nodiscard]] Json unitLore(const QString &entryId) const;
};

// The trimmed text form of a value; empty for absent or null.
[[nodiscard]] QString catalogueReferenceText(const Json &value);
// The trimmed text of a member of an object; empty when absent.
[[nodiscard]] QString catalogueReferenceText(const Json &object, const char *key);

} // namespace kestrine
