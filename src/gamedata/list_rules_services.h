#pragma once

#include "gamedata/army_list.h"

#include <QStringList>

#include <optional>
#include <vector>

namespace kestrine {

// What list files and list rows need of the selection and attachment rules: the names of the
// detachments chosen in a list and the points limit stored on a list. The rules area registers
// the implementation in the service registry; while none is registered a list has no selected
// detachment and no stored limit.
class ListRulesServices
{
public:
    virtual ~ListRulesServices() = default;

    // The non-empty names of the child selections of every top-level selection whose name holds
    // the game profile's detachment label, each once, in order of first appearance.
    [[nodiscard]] virtual QStringList selectedDetachmentNames(const ArmyList &list) const = 0;

    // For game profiles that take the limit from the game data: the first "pts" cost limit
    // whose value is a number above 0, rounded; otherwise nothing.
    [[nodiscard]] virtual std::optional<qint64>
    pointsLimitFromCostLimits(const QString &gameSystemId,
                              const std::vector<CostLimit> &costLimits) const = 0;

    // The registered services' answers, or the empty ones when none is registered.
    static QStringList detachmentNamesOf(const ArmyList &list);
    static std::optional<qint64> pointsLimitOf(const QString &gameSystemId,
                                               const std::vector<CostLimit> &costLimits);
    static std::optional<qint64> pointsLimitStoredOn(const ArmyList &list);
};

} // namespace kestrine
