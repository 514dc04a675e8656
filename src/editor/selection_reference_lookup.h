#pragma once

#include "gamedata/army_list.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <qcoro/qcorotask.h>

#include <optional>

namespace kestrine {

// The reference look-ups of the selection editor. The reference data services register one in
// the service registry; while none is registered the reference pages get the names to match.
class SelectionReferenceLookup
{
public:
    virtual ~SelectionReferenceLookup() = default;
    // The reference unit of the active edition that matches the roster unit, as the argument of
    // "/reference-unit", or none; may throw.
    virtual QCoro::Task<std::optional<QVariant>> findMatchingUnit(QString unitName, QString catalogue,
                                                                  QString entryId, QStringList libraries) = 0;
    // The name of the matching reference detachment, or none; never throws.
    virtual QCoro::Task<std::optional<QString>> findMatchingDetachmentName(QString detachmentName) = 0;
};

// Whether the list's game system has reference data: both 40k editions, and catalogue-derived
// data of a named game system.
[[nodiscard]] bool listHasReference(const ArmyList &list);

// Whether the list's game system names a damage calculator.
[[nodiscard]] bool listHasDiceCalculator(const ArmyList &list);

} // namespace kestrine
