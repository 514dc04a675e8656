#pragma once

#include "gamedata/modifier.h"
#include "gamedata/selection.h"

namespace kestrine {

// Local condition groups: how many of a unit's siblings (the unit included) meet every condition,
// compared with the group's value.
class LocalConditionEvaluator final
{
public:
    LocalConditionEvaluator() = delete;

    [[nodiscard]] static bool evaluate(const LocalConditionGroup &group, const SelectionList &siblings,
                                       qsizetype topLevelIndex);
    [[nodiscard]] static bool siblingMatches(const Condition &condition, const Selection &sibling,
                                             qsizetype siblingIndex, qsizetype topLevelIndex);
    // The entry id ends with the child id, or a category has it as its entry id.
    [[nodiscard]] static bool isInstance(const Selection &sibling, const QString &childId);
};

} // namespace kestrine
