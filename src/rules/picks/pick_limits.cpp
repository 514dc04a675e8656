/*
 * Works out how many copies of an entry can still be added under a parent, along with related
 * per-child limits. getMaxAllowedToAdd gathers the entry's constraints, plus those of linked
 * entries required under their parent, all after modifiers. It then lowers the desired count by
 * the room each "max" limit leaves, then by any temporary cap, then by the "add error" and "set
 * hidden" modifiers of the entry and of the top-level entry. Counts come from recursive walks of
 * the roster or from the rules host, and all arithmetic saturates. requiredChildMin and
 * absoluteChildMax read raw constraints stored on a selection.
 */
#include "rules/picks/pick_limits.h"

#include "rules/engine/effective_constraints.h"
#include "rules/engine/list_helpers.h"
#include "rules/engine/path_segments.h"
#include "rules/engine/roster_access.h"
#include "rules/engine/rules_host.h"
#include "rules/engine/rules_logging.h"
#include "rules/engine/saturating.h"
#include "rules/picks/temporary_pick_caps.h"

#include <algorithm>

namespace kestrine {

using detail::orEmpty;

namespace {

// Sums the number of every selection in the tree whose entry id ends with the given id. The group
// filter applies only at the first level, because the recursion passes nullptr.
qint64 countBelow(const SelectionList &selections, const QString &entryId, const QString *groupId)
{
    qint64 count = 0;
    for (const auto &selection : selections) {
        if (selection->entryId.endsWith(entryId)
            && (!groupId || (selection->entryGroupId && selection->entryGroupId->contains(*groupId))))
            count = saturating::add(count, selection->number);
        count = saturating::add(count, countBelow(roster::children(*selection), entryId, nullptr));
    }
    return count;
}

// Pairs a limit with the id of the entry it came from; that id is what gets counted against the
// limit.
struct SourcedLimit
{
    Shared<Constraint> constraint;
    QString sourceId;
};

qint64 countIn(const std::vector<const Selection *> &selections, const QString &childId)
{
    return rulesHost().countMatchingSelections(selections, childId);
}

} // namespace

qint64 getMaxAllowedToAdd(const Selection &parent, const SelectionEntry &entry, qint64 desired,
                          const Selection &topLevelSelection, const SelectionEntry *topLevelEntry,
                          const MaxAllowedOptions &options)
{
    if (desired < 1)
        return 0;
    RulesHost &host = rulesHost();
    // Scopes that name an entry are compared against these last path segments.
    const QString parentLeaf = pathLastSegment(parent.entryId).toString();
    const QString topLeaf = pathLastSegment(topLevelSelection.entryId).toString();

    std::vector<SourcedLimit> limits;
    // Modifiers are evaluated against the parent and the top-level selection, so a limit can
    // differ from the raw data.
    for (const auto &constraint :
         processConstraintModifiers(orEmpty(entry.constraints), parent, &entry, topLevelSelection))
        limits.push_back({constraint, entry.id});
    QSet<QString> requiredTargets;
    for (const auto &link : orEmpty(entry.entryLinks)) {
        const EntryOrGroup resolved = host.getSelectionEntryFromEntryLink(*link);
        const auto *target = std::get_if<Shared<SelectionEntry>>(&resolved);
        if (!target || !*target)
            continue;
        const SelectionEntry &linked = **target;
        const auto &own = orEmpty(linked.constraints);
        // Only linked entries with a raw parent-scoped "min" contribute. Their limits join the
        // list, and their ids become the required targets used by the top-level filter below.
        if (!std::any_of(own.begin(), own.end(),
                         [](const auto &c) { return c->scope == u"parent" && c->type == u"min"; }))
            continue;
        requiredTargets.insert(linked.id);
        for (const auto &constraint : processConstraintModifiers(own, parent, &linked, topLevelSelection))
            limits.push_back({constraint, linked.id});
    }

    const SelectionList &parentChildren = roster::children(parent);
    const SelectionList &topChildren = roster::children(topLevelSelection);
    for (const auto &[constraint, sourceId] : limits) {
        // Every type other than "max" is skipped, as are constraints with a negative value.
        if (constraint->type != u"max" || constraint->value < 0)
            continue;
        qint64 bound = constraint->value;
        qint64 count = 0;
        const QString &scope = constraint->scope;
        // The scope picks what is counted: the parent's subtree, the top-level selection's
        // subtree, or, for "parent" with a group id, the parent's children in that group, with the
        // bound scaled by the parent's number.
        if (scope == parentLeaf) {
            count = countBelow(parentChildren, sourceId, nullptr);
        } else if (scope == topLeaf || scope == u"unit" || scope == u"root-entry") {
            count = countBelow(topChildren, sourceId, nullptr);
        } else if (scope == u"parent" && options.selectionEntryGroupId) {
            count = countBelow(parentChildren, sourceId, &*options.selectionEntryGroupId);
            // Example: max 3 per parent, with parentNumber 2 and 4 already present, gives bound 6
            // and room 2, so a desired 5 becomes 2.
            bound = saturating::mul(bound, options.parentNumber);
        } else {
            continue;
        }
        // Room goes negative when the roster is already over the limit; the final clamp turns that
        // into 0.
        const qint64 room = saturating::sub(bound, count);
        if (room < desired)
            qCDebug(lcRules) << "    Reduced from" << desired << "to" << room;
        desired = std::min(desired, room);
    }

    // The temporary cap counts the entry across the whole top-level selection, whatever the
    // constraint scopes say.
    if (const auto cap = TemporaryPickCaps::capFor(entry.id))
        desired = std::min(desired, saturating::sub(*cap, countBelow(topChildren, entry.id, nullptr)));

    const auto parentPointers = roster::pointers(parentChildren);
    // Turns conditional error modifiers into a ceiling, so that adding more would make the
    // condition fire. Counts always come from the parent's children, whichever scope the condition
    // names.
    auto applyModifiers = [&](const OptionalList<Modifier> &modifiers, bool topLevel) {
        for (const auto &modifier : orEmpty(modifiers)) {
            const auto &conditions = orEmpty(modifier->conditions);
            const auto &groups = orEmpty(modifier->conditionGroups);
            if (modifier->type == u"add" && modifier->field == u"error" && (!conditions.empty() || !groups.empty())) {
                SharedList<Condition> all = conditions;
                for (const auto &group : groups) {
                    const auto flattened = host.getAllConditionsFromGroup(*group);
                    all.insert(all.end(), flattened.begin(), flattened.end());
                }
                for (const auto &condition : all) {
                    // For the top-level entry, only conditions about required linked entries or
                    // the parent itself apply, and those about the parent at force or roster scope
                    // are left out.
                    if (topLevel && !requiredTargets.contains(condition->childId) && condition->childId != parentLeaf)
                        continue;
                    if (topLevel && condition->childId == parentLeaf
                        && (condition->scope == u"force" || condition->scope == u"roster"))
                        continue;
                    const qint64 n = countIn(parentPointers, condition->childId);
                    // Example: "greaterThan 2" with 1 present allows 1, keeping the count at 2 or
                    // below; "atLeast 2" with none present allows 1, keeping it below 2.
                    if (condition->type == u"greaterThan")
                        desired = std::min(desired, saturating::sub(condition->value, n));
                    else if (condition->type == u"atLeast" || condition->type == u"equalTo")
                        desired = std::min(desired, saturating::sub(saturating::sub(condition->value, 1), n));
                }
            } else if (modifier->type == u"set" && modifier->field == u"hidden" && modifier->value == u"true"
                       && !conditions.empty()) {
                // Only the first condition is examined. When the parent already holds enough of
                // that child, the entry would be hidden, so nothing may be added.
                const Condition &condition = *conditions.front();
                if (condition.scope == parentLeaf && condition.type == u"atLeast"
                    && countBelow(parentChildren, condition.childId, nullptr) >= condition.value)
                    desired = 0;
            }
        }
    };
    // The entry's own modifiers apply unfiltered, while the top-level entry's modifiers go through
    // the topLevel filter.
    applyModifiers(entry.modifiers, false);
    if (topLevelEntry)
        applyModifiers(topLevelEntry->modifiers, true);
    qCDebug(lcRules) << "  Final max allowed:" << std::max<qint64>(desired, 0);
    return std::max<qint64>(desired, 0);
}

qint64 applyErrorModifierAdjustment(qint64 quantity, const SharedList<Modifier> &modifiers,
                                    const SelectionList &selections)
{
    // Zero or negative quantities come back unchanged.
    if (quantity < 1)
        return quantity;
    const auto pointers = roster::pointers(selections);
    // Evaluates one condition against the host's count among the given selections; condition types
    // not listed here never hold.
    auto holds = [&](const Condition &condition) {
        const qint64 n = countIn(pointers, condition.childId);
        if (condition.type == u"greaterThan")
            return n > condition.value;
        if (condition.type == u"lessThan")
            return n < condition.value;
        if (condition.type == u"atLeast")
            return n >= condition.value;
        if (condition.type == u"equalTo")
            return n == condition.value;
        return false;
    };
    for (const auto &modifier : modifiers) {
        const auto &conditions = orEmpty(modifier->conditions);
        const auto &groups = orEmpty(modifier->conditionGroups);
        if (modifier->type != u"add" || modifier->field != u"error" || (conditions.empty() && groups.empty()))
            continue;
        for (const auto &group : groups) {
            // An "and" group whose direct conditions all hold caps the quantity at 1. Nested
            // groups are not flattened here, unlike in getMaxAllowedToAdd.
            if (group->type == u"and"
                && std::all_of(group->conditions.begin(), group->conditions.end(),
                               [&](const auto &condition) { return holds(*condition); }))
                quantity = std::min<qint64>(quantity, 1);
        }
        // Plain conditions act only when the condition group list is present and empty; a missing
        // list skips them. The result is not clamped and can fall below zero.
        if (!conditions.empty() && modifier->conditionGroups && modifier->conditionGroups->empty()) {
            for (const auto &condition : conditions) {
                const qint64 n = countIn(pointers, condition->childId);
                if (condition->type == u"greaterThan")
                    quantity = std::min(quantity, saturating::sub(condition->value, n));
                else if (condition->type == u"atLeast" || condition->type == u"equalTo")
                    quantity = std::min(quantity, saturating::sub(saturating::sub(condition->value, 1), n));
            }
        }
    }
    return quantity;
}

qint64 requiredChildMin(const Selection &parent, const Selection &child)
{
    // Reads the constraints stored on the child selection itself, with no modifiers applied.
    std::optional<qint64> largest;
    for (const auto &constraint : orEmpty(child.constraints)) {
        if (constraint->field == u"selections" && constraint->type == u"min" && constraint->scope == u"parent"
            && constraint->value > 0)
            largest = std::max<qint64>(largest.value_or(0), constraint->value);
    }
    // Returns the largest positive per-parent minimum times the parent's number, with 0 counted as
    // 1: min 2 under a parent numbering 3 gives 6, and no such constraint gives 0.
    return largest ? saturating::mul(*largest, std::max<qint64>(parent.number, 1)) : 0;
}

std::optional<qint64> absoluteChildMax(const Selection &child)
{
    // Keeps the smallest non-negative unit- or roster-scoped selections maximum, and stays empty
    // when there is none; other scopes are ignored.
    std::optional<qint64> smallest;
    for (const auto &constraint : orEmpty(child.constraints)) {
        if (constraint->field == u"selections" && constraint->type == u"max" && constraint->value >= 0
            && (constraint->scope == u"unit" || constraint->scope == u"roster"))
            smallest = smallest ? std::min<qint64>(*smallest, constraint->value) : constraint->value;
    }
    return smallest;
}

} // namespace kestrine
