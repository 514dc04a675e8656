/*
 * Evaluates a local condition group by counting the siblings that meet all of its conditions,
 * dividing that count by the group's repeats and comparing the result with the group's value
 * through compareValues. siblingMatches tests one condition against one sibling. For before and
 * after it compares the sibling's index with the unit's own index, and for instance tests it uses
 * isInstance.
 */
#include "rules/engine/local_condition_evaluator.h"

#include "rules/engine/comparison.h"

namespace kestrine {

bool LocalConditionEvaluator::evaluate(const LocalConditionGroup &group,
                                       const SelectionList &siblings, qsizetype topLevelIndex)
{
    qint64 count = 0;
    for (qsizetype index = 0; index < qsizetype(siblings.size()); ++index) {
        // A group with no conditions counts every sibling, since all_of over an empty range is
        // true.
        const bool all = std::all_of(group.conditions.begin(), group.conditions.end(),
                                     [&](const auto &condition) {
                                         return siblingMatches(*condition, *siblings[index], index,
                                                               topLevelIndex);
                                     });
        if (all)
            ++count;
    }
    // Repeats below 1 are treated as 1; e.g. 5 matching siblings with repeats 2 give a count of 2,
    // because the division is integer division.
    const int repeats = std::max(group.repeats, 1);
    if (repeats > 1)
        count /= repeats;
    return compareValues(count, group.value, group.type);
}

bool LocalConditionEvaluator::siblingMatches(const Condition &condition, const Selection &sibling,
                                             qsizetype siblingIndex, qsizetype topLevelIndex)
{
    // A childId of "any" makes instanceOf always true and notInstanceOf always false.
    const bool any = condition.childId == u"any";
    if (condition.type == u"instanceOf")
        return any || isInstance(sibling, condition.childId);
    if (condition.type == u"notInstanceOf")
        return !any && !isInstance(sibling, condition.childId);
    if (condition.type == u"before")
        return siblingIndex < topLevelIndex;
    if (condition.type == u"after")
        return siblingIndex > topLevelIndex;
    // Unknown condition types never match.
    return false;
}

bool LocalConditionEvaluator::isInstance(const Selection &sibling, const QString &childId)
{
    // A suffix match lets a sibling whose entry id is a longer path ending in childId count as an
    // instance.
    if (sibling.entryId.endsWith(childId))
        return true;
    if (!sibling.categories)
        return false;
    return std::any_of(sibling.categories->begin(), sibling.categories->end(),
                       [&childId](const Category &category) { return category.entryId == childId; });
}

} // namespace kestrine
