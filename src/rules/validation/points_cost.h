#pragma once

#include "gamedata/game_system.h"

#include <QString>

namespace kestrine::PointsCost {

// The points cost type of the Warhammer 40,000 game data.
inline const QString defaultTypeId = QStringLiteral("51b2-306e-1021-d207");

// The id of the game system's first cost type named exactly "pts"; the default id without one.
[[nodiscard]] QString typeIdOf(const GameSystem *gameSystem);

} // namespace kestrine::PointsCost
