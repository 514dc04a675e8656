#pragma once

#include "gamedata/selection.h"

#include <QHash>
#include <QString>

namespace kestrine {

// Weapon profile key to the models that carry it ("Sergeant, Marine x4"); empty unless the
// selections hold models of at least two names.
[[nodiscard]] QHash<QString, QString> weaponBearerLabels(const SelectionList &selections);

} // namespace kestrine
