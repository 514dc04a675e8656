#pragma once

#include "gamedata/common_elements.h"
#include "gamedata/selection_entry.h"

#include <QString>

#include <functional>
#include <variant>

namespace kestrine {

class Selection;
class UnitConstraintModifiers;

// The element whose modifiers change a constraint.
using ConstraintOwner = std::variant<const SelectionEntry *, const SelectionEntryGroup *, const CategoryEntry *>;

// The effective constraints of an owner: copies of the given constraints, in their order, with the
// values that the owner's modifiers and the constraint-targeting modifiers of the unit's other
// picks give them. "set" modifiers act before arithmetic ones. Reads the installed rules host and
// fails as rulesHost() does without one. A validation run passes its memo of the units' modifiers.
[[nodiscard]] SharedList<Constraint> processConstraintModifiers(const SharedList<Constraint> &constraints,
                                                                const Selection &selection,
                                                                ConstraintOwner owner,
                                                                const Selection &topLevelSelection,
                                                                bool anchorParentOnTarget = false,
                                                                UnitConstraintModifiers *unitModifiers = nullptr);

namespace ConstraintValueMath {

// One modifier's arithmetic on a limit ("increment", "decrement", "multiply", "divide"), applied
// `repeats` times; saturates at the ends of the int range. Other types leave the value.
[[nodiscard]] int apply(int value, const QString &type, int amount, qint64 repeats = 1);
// A modifier's value read as a whole number; anything else is 0.
[[nodiscard]] int amountOf(const QString &value);

} // namespace ConstraintValueMath

namespace ForceEntryLimit {

// The limit after the modifiers aimed at the constraint that `holds` accepts, in list order,
// without repeats.
[[nodiscard]] int effective(int value, const QString &constraintId, const SharedList<Modifier> &modifiers,
                            const std::function<bool(const Modifier &)> &holds);

} // namespace ForceEntryLimit

// The first constraint that passes the test, or nullptr.
template <typename Test> const Constraint *firstConstraint(const SharedList<Constraint> &constraints, Test &&test)
{
    for (const auto &constraint : constraints) {
        if (test(*constraint))
            return constraint.get();
    }
    return nullptr;
}

} // namespace kestrine
