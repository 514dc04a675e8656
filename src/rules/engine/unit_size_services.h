#pragma once

#include <QSet>
#include <QString>

namespace kestrine {

class Selection;
struct SelectionEntry;

// The repairs of a unit's model counts that the selections and attachments subsystems provide.
class UnitSizeServices
{
public:
    virtual ~UnitSizeServices() = default;

    // Brings the unit's model groups and counts in line with its chosen size.
    virtual void reconcileSizeModelGroups(Selection &unit, const SelectionEntry &entry,
                                          const QSet<QString> &sizeControlledConstraintIds,
                                          bool sizeSelectionChanged) = 0;
    // Clamps the counts of models whose selection constraints are automatic.
    virtual void reconcileAutomaticCounts(Selection &unit) = 0;
};

} // namespace kestrine
