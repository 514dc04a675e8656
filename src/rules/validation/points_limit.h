#pragma once

#include "gamedata/army_list.h"
#include "gamedata/game_system.h"

#include <QString>

#include <optional>
#include <vector>

namespace kestrine {

// The points limit of a list, read where its game profile says the limit lives.
namespace PointsLimit {

// By the profile's source: the Battle Size pick, the stored cost limit, or none.
[[nodiscard]] std::optional<qint64> forList(const ArmyList &list);
[[nodiscard]] std::optional<qint64> storedOn(const ArmyList &list);
// For profiles that take the limit from the game data: the first "pts" cost limit whose value
// reads as a number above 0, rounded half away from zero.
[[nodiscard]] std::optional<qint64> fromCostLimits(const QString &gameSystemId,
                                                   const std::vector<CostLimit> &costLimits);
// The points cost limit a new roster of the system should carry (empty when none).
[[nodiscard]] std::vector<CostLimit> rosterLimitsFor(const QString &gameSystemId, const GameSystem *gameSystem);
// Replaces the roster's points cost limit by the game data's when they differ; true when changed.
bool syncRosterLimits(ArmyList &list, const GameSystem *gameSystem);
// "750 pts" or "750 / 1000 pts".
[[nodiscard]] QString label(qint64 points, std::optional<qint64> limit = std::nullopt);

} // namespace PointsLimit

namespace BattleSizePoints {

// The number in "(<digits and commas> point" of the first matching child name of the first
// Battle Size pick; none without one.
[[nodiscard]] std::optional<qint64> limitFor(const ForceList &forces);

} // namespace BattleSizePoints

} // namespace kestrine
