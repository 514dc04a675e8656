#pragma once

#include <QString>

namespace kestrine {

// A stored game-system name as an installed id: every "Rattlekin" becomes "main", then "_main"
// is appended when no "_" remains.
[[nodiscard]] QString normalizeGameSystemName(const QString &stored);

// The game-system id of a new roster: the installed id, with "_main" appended when it has no "_".
[[nodiscard]] QString rosterGameSystemId(const QString &installedId);

} // namespace kestrine
