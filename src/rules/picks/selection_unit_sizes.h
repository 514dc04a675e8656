#pragma once

#include "rules/engine/unit_size_services.h"

namespace kestrine {

// The unit-size repairs of the selections subsystem for a rules host.
class SelectionUnitSizes final : public UnitSizeServices
{
public:
    void reconcileSizeModelGroups(Selection &unit, const SelectionEntry &entry,
                                  const QSet<QString> &sizeControlledConstraintIds,
                                  bool sizeSelectionChanged) override;
    void reconcileAutomaticCounts(Selection &unit) override;
};

} // namespace kestrine
