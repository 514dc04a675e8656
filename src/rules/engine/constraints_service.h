#pragma once

#include "gamedata/common_elements.h"
#include "gamedata/handles.h"

#include <QString>

#include <vector>

namespace kestrine {

class ArmyList;
class Selection;
struct SelectionEntryGroup;

// One broken constraint of a list: the unit it was found on (empty for force-wide checks), the
// constraint's id, the text shown and the effective (or made-up) constraint itself.
struct ConstraintViolation final
{
    QString selectionId;
    QString constraintId;
    QString message;
    Constraint constraint;

    friend bool operator==(const ConstraintViolation &, const ConstraintViolation &) = default;
};

// The roster checks of the selections subsystem that the update passes call; each host holds its
// own.
class ConstraintsService
{
public:
    virtual ~ConstraintsService() = default;

    // The violations of the whole list (never absent).
    [[nodiscard]] virtual std::vector<ConstraintViolation> validateArmyList(const ArmyList &list) = 0;
    // Removes the options of the unit that became hidden; true when any was removed.
    virtual bool assessHidden(Selection &unit, const SharedList<SelectionEntryGroup> &sharedGroups) = 0;
};

} // namespace kestrine
