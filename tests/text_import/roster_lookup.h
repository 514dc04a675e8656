#pragma once

#include "gamedata/army_list.h"

namespace kestrine::test {

// The nth top-level selection of that name in any force, or null.
inline SelectionPtr unitNamed(const ArmyList &list, const QString &name, int nth = 0)
{
    for (const ForcePtr &force : list.forces()) {
        for (const SelectionPtr &unit : force->selections) {
            if (unit->name == name && nth-- == 0)
                return unit;
        }
    }
    return nullptr;
}

// Whether a selection of that name is anywhere below the selection.
inline bool holds(const Selection &selection, const QString &name)
{
    for (const SelectionPtr &child : selection.selections.value_or(SelectionList{})) {
        if (child->name == name || holds(*child, name))
            return true;
    }
    return false;
}

} // namespace kestrine::test
