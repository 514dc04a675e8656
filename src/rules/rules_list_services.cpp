/*
 * Forwards both list-service queries unchanged to the detachment utilities and the points-limit
 * reader, which keeps those rules behind the list services interface.
 */
#include "rules/rules_list_services.h"

#include "rules/engine/detachment_utils.h"
#include "rules/validation/points_limit.h"

namespace kestrine {

QStringList RulesListServices::selectedDetachmentNames(const ArmyList &list) const
{
    return DetachmentUtils::selectedDetachmentNames(list);
}

std::optional<qint64> RulesListServices::pointsLimitFromCostLimits(const QString &gameSystemId,
                                                                   const std::vector<CostLimit> &costLimits) const
{
    return PointsLimit::fromCostLimits(gameSystemId, costLimits);
}

} // namespace kestrine
