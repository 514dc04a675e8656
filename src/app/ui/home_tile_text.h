#pragma once

#include "gamedata/army_list_metadata.h"

#include <QString>
#include <QStringList>

namespace kestrine {

// The texts of a saved-list tile.
namespace HomeTileText {

// "10e", "11e", the profile's short name of another game, or empty.
[[nodiscard]] QString editionAbbrev(const ArmyListMetadata &row);
// The simplified faction followed by detachments or disposition, edition, branch and marks.
[[nodiscard]] QString factionLine(const ArmyListMetadata &row, bool showDetachmentsOn11e);
// The name with " + 1" on its final digits, or " 2" appended, until no existing name equals it.
[[nodiscard]] QString suggestDuplicateName(const QString &name, const QStringList &existingNames);
// "<points> pts".
[[nodiscard]] QString pointsText(const ArmyListMetadata &row);
// The faction a faction folder groups a list under: the middle piece of "a - b - c".
[[nodiscard]] QString factionGroup(const QString &catalogue);

} // namespace HomeTileText

} // namespace kestrine
