/*
 * Static helpers that forward to the ListRulesServices instance in the service registry. They
 * return an empty name list or no limit when none is registered.
 */
#include "gamedata/list_rules_services.h"

#include "foundation/services.h"

namespace kestrine {

QStringList ListRulesServices::detachmentNamesOf(const ArmyList &list)
{
    const auto *services = Services::tryFind<ListRulesServices>();
    return services ? services->selectedDetachmentNames(list) : QStringList{};
}

std::optional<qint64> ListRulesServices::pointsLimitOf(const QString &gameSystemId,
                                                       const std::vector<CostLimit> &costLimits)
{
    const auto *services = Services::tryFind<ListRulesServices>();
    if (!services)
        return std::nullopt;
    return services->pointsLimitFromCostLimits(gameSystemId, costLimits);
}

std::optional<qint64> ListRulesServices::pointsLimitStoredOn(const ArmyList &list)
{
    // Reads the limit from the list's own game system id and cost limits.
    return pointsLimitOf(list.gameSystemId, list.costLimits);
}

} // namespace kestrine
