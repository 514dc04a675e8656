#pragma once

#include "rules/reference/reference_records.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

namespace kestrine {

// Finds the reference entry of something in a roster: the unit of a roster unit and the
// reference name of a roster's detachment, asked of the active edition's provider. Every look-up
// first makes the reference tab follow the active game system again. Holds no state.
class ReferenceService final
{
public:
    // Exact names in the catalogue's own factions, then in the library factions, then partial
    // names, then every other faction of the edition; a catalogue-derived provider answers by
    // entry id first.
    QCoro::Task<std::optional<Unit>> findMatchingUnit(QString unitName, QString catalogueName, QString entryId,
                                                      QStringList libraryNames);
    QCoro::Task<std::optional<QString>> findMatchingDetachmentName(QString detachmentName);

    // The name without the faction at its start or end (case-insensitive).
    [[nodiscard]] static QString stripFactionFromUnitName(const QString &name, const QString &faction);
    // "Imperium - Adeptus Astartes - Space Wolves" gives Space Wolves, Adeptus Astartes, Imperium.
    [[nodiscard]] static QStringList extractCatalogFactions(const QString &catalogueName);
    // The factions of the library names, each without a trailing "library".
    [[nodiscard]] static QStringList extractLibraryFactions(const QStringList &libraryNames);
    // Dashes folded, lower case, no apostrophes, separators as one blank, American spellings.
    [[nodiscard]] static QString normalizeForMatching(const QString &text);
};

} // namespace kestrine
