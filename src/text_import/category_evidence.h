#pragma once

#include "gamedata/selection_entry.h"

#include <QString>

namespace kestrine {

// True when one of the entry's modifiers, or of its modifier groups' own modifiers, adds a
// category of the installed rules host whose name has the token's comparison key.
[[nodiscard]] bool addsCategoryNamed(const SelectionEntry &entry, const QString &token);

} // namespace kestrine
