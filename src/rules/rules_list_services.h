#pragma once

#include "gamedata/list_rules_services.h"

namespace kestrine {

// The selection rules' answers for list files and list rows: the selected detachments and the
// stored points limit. Registered in the service registry at start-up.
class RulesListServices final : public ListRulesServices
{
public:
    [[nodiscard]] QStringList selectedDetachmentNames(const ArmyList &list) const override;
    [[nodiscard]] std::optional<qint64> pointsLimitFromCostLimits(const QString &gameSystemId,
                                                                  const std::vector<CostLimit> &costLimits) const override;
};

} // namespace kestrine
