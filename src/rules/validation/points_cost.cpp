/*
 * Finds the id of the game system's points cost type, or a fixed default when none matches.
 */
#include "rules/validation/points_cost.h"

namespace kestrine::PointsCost {

QString typeIdOf(const GameSystem *gameSystem)
{
    if (gameSystem) {
        for (const auto &costType : gameSystem->costTypes) {
            if (costType->name == u"pts")
                return costType->id;
        }
    }
    return defaultTypeId;
}

} // namespace kestrine::PointsCost
