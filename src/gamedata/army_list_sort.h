#pragma once

#include "gamedata/army_list_metadata.h"

#include <QString>

namespace kestrine {

// The order and the search filter of list rows on the home screen and in the list pickers.
class ArmyListSort final
{
public:
    // Negative, zero or positive. Sort fields: "detachment", "faction", "force", "gameSystem",
    // "points", "lastModified"; anything else sorts by name. Ties fall back to the names,
    // ascending whatever the direction.
    [[nodiscard]] static int compare(const ArmyListMetadata &a, const ArmyListMetadata &b,
                                     bool ascending, const QString &sortField);

    // An empty query matches every row; otherwise the lower-cased name, simplified faction or
    // detachments must contain the query as given (callers pass it lower-cased).
    [[nodiscard]] static bool matchesQuery(const ArmyListMetadata &row, const QString &query);

    // The part after " - " of a catalogue name that holds one, else the whole name.
    [[nodiscard]] static QString simplifiedFaction(const QString &catalogueName);
};

} // namespace kestrine
