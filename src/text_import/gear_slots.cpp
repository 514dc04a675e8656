/*
 * Keeps planned choices within slot and count limits. Group paths are compared by nesting.
 * Per-parent maxima come from the entry's own constraint and the group maximum, scaled by the
 * parent's number. A max-one group counts as full once planned and wanted children reach the
 * parent's number. When several children share a name, the one whose slot no other wanted entry
 * claims is preferred. Sibling text lines reserve a max-one slot when all of their candidate
 * matches fall in that one group.
 */
#include "text_import/gear_line_planning.h"

#include "text_import/unit_convergence.h"

#include "rules/engine/rules_host.h"

#include <algorithm>

namespace kestrine {

// Equal, or one path ends with "::" followed by the other: "a::b" and "b" nest, while "ab" and "b"
// do not.
bool UnitActionPlanning::nestedGroupPaths(const QString &a, const QString &b)
{
    return a == b || a.endsWith(QStringLiteral("::") + b) || b.endsWith(QStringLiteral("::") + a);
}

// Scales the first "max" constraint with parent scope, and the group maximum, by the parent's
// number, at least 1, and returns the smaller. Parent 3, constraint 2, groupMax 1 gives min(6, 3)
// = 3. A negative constraint value still ends the search but gives no entry cap; with neither cap
// it returns nullopt.
std::optional<qint64> UnitActionPlanning::maxPerParentCount(const EntryCandidate &candidate, const Selection &parent)
{
    const qint64 n = std::max<qint64>(parent.number, 1);
    std::optional<qint64> byEntry;
    for (const Shared<Constraint> &constraint : candidate.entry->constraints.value_or(SharedList<Constraint>{})) {
        if (constraint && constraint->type == QStringLiteral("max") && constraint->scope == QStringLiteral("parent")) {
            if (constraint->value >= 0)
                byEntry = n * constraint->value;
            break;
        }
    }
    std::optional<qint64> byGroup;
    if (candidate.groupMax)
        byGroup = n * *candidate.groupMax;
    if (byEntry && byGroup)
        return std::min(*byEntry, *byGroup);
    return byEntry ? byEntry : byGroup;
}

// A parent numbering 1 or less is always full. Otherwise it sums planned actions in the same group
// plus wanted, not-yet-planned existing children in it. Example: 2 planned and 3 existing on a
// parent of 5 is full.
bool UnitActionPlanning::maxOneGroupFull(const UnitPlan &plan, const Selection &parent, const EntryCandidate &candidate)
{
    if (parent.number <= 1)
        return true;
    const auto sameGroup = [&](const QString &path) { return !path.isEmpty() && nestedGroupPaths(path, candidate.group); };
    QSet<QString> planned;
    qint64 sum = 0;
    for (const PlannedAction &action : plan.actions) {
        if (action.parent.get() == &parent && sameGroup(action.candidate.group)) {
            planned.insert(action.candidate.entry->id);
            sum += action.number;
        }
    }
    const QSet<QString> wanted = plan.wantedIn(parent);
    for (const SelectionPtr &child : parent.selections.value_or(SelectionList{})) {
        const QString id = selectionEntryIdOf(*child);
        if (wanted.contains(id) && !planned.contains(id) && sameGroup(child->entryGroupId.value_or(QString())))
            sum += child->number;
    }
    return sum >= parent.number;
}

SelectionPtr UnitActionPlanning::childByName(const Selection &selection, const QString &name)
{
    for (const SelectionPtr &child : selection.selections.value_or(SelectionList{})) {
        if (ImportNameMatcher::score(name, child->name) >= 90)
            return child;
    }
    return nullptr;
}

// With fewer than two name hits this is plain childByName. Otherwise it returns the first hit
// whose slot is not in any group the plan wants for a different entry, or the first hit when all
// are claimed.
SelectionPtr UnitActionPlanning::childByNameInUnclaimedSlot(const Selection &selection, const QString &name,
                                                            const UnitPlan &plan)
{
    SelectionList named;
    for (const SelectionPtr &child : selection.selections.value_or(SelectionList{})) {
        if (ImportNameMatcher::score(name, child->name) >= 90)
            named.push_back(child);
    }
    if (named.size() < 2)
        return childByName(selection, name);
    const auto claims = plan.wantedSlots.value(&selection);
    const auto claimedByOther = [&](const Selection &child) {
        const QString slot = child.entryGroupId.value_or(QString());
        if (slot.isEmpty())
            return false;
        const QString id = selectionEntryIdOf(child);
        for (auto claim = claims.constBegin(); claim != claims.constEnd(); ++claim) {
            if (claim.key() == id)
                continue;
            for (const QString &path : claim.value()) {
                if (!path.isEmpty() && UnitConvergence::storageInExactGroup(slot, path))
                    return true;
            }
        }
        return false;
    };
    for (const SelectionPtr &child : named) {
        if (!claimedByOther(*child))
            return child;
    }
    return named.front();
}

// For each other line of the group, matches at least 65 among this parent's non-model scope
// candidates are found. When all of them sit in one non-empty group path, that path is recorded as
// claimed by those names. Results are cached per parent.
const QHash<QString, QSet<QString>> &GearLinePlanning::siblingExclusiveSlots(const Selection &parent)
{
    if (const auto cached = _exclusiveSlots.constFind(&parent); cached != _exclusiveSlots.constEnd())
        return *cached;
    CandidateList pool;
    for (const Scope &scope : _scopes) {
        if (scope.first.get() != &parent)
            continue;
        std::copy_if(scope.second.begin(), scope.second.end(), std::back_inserter(pool),
                     [](const EntryCandidate &c) { return !isModelCandidate(c); });
    }
    QHash<QString, QSet<QString>> claims;
    for (const ItemRecipe &item : _group.items) {
        if (!isOtherLine(item))
            continue;
        const auto matches =
            ImportNameMatcher::allMatches(item.name, pool, [](const EntryCandidate &c) { return c.entry->name; }, 65);
        if (matches.empty())
            continue;
        const QString path = matches.front().item.group;
        if (path.isEmpty()
            || std::any_of(matches.begin(), matches.end(), [&](const auto &m) { return m.item.group != path; }))
            continue;
        for (const auto &match : matches)
            claims[path].insert(ImportNameMatcher::normalize(match.item.entry->name));
    }
    return *_exclusiveSlots.insert(&parent, claims);
}

// Only max-one groups can be reserved, and only when a same-named candidate is also offered in
// another group. The slot is then reserved if sibling lines claim it for some other name.
bool GearLinePlanning::slotReservedBySibling(const Selection &parent, const CandidateList &candidates,
                                             const EntryCandidate &candidate)
{
    if (candidate.groupMax != 1 || candidate.group.isEmpty())
        return false;
    const QString key = ImportNameMatcher::normalize(candidate.entry->name);
    const bool elsewhere = std::any_of(candidates.begin(), candidates.end(), [&](const EntryCandidate &other) {
        return other.group != candidate.group && ImportNameMatcher::normalize(other.entry->name) == key;
    });
    if (!elsewhere)
        return false;
    const auto &claims = siblingExclusiveSlots(parent);
    const auto claimed = claims.constFind(candidate.group);
    if (claimed == claims.constEnd())
        return false;
    return std::any_of(claimed->begin(), claimed->end(), [&](const QString &k) { return k != key; });
}

// Drops a match whose parent has wanted groups but not the matched entry, when its slot is exactly
// one of those groups. It must also be true that the parent entry offers the same id in a max-one
// group that is neither the slot's exact group nor nested with any wanted group.
bool GearLinePlanning::slotClaimedElsewhere(const NameMatch &match)
{
    const SelectionPtr &parent = match.path.back();
    const QSet<QString> groups = _plan.wantedGroups.value(parent.get());
    if (groups.isEmpty())
        return false;
    const QString id = selectionEntryIdOf(*match.selection);
    if (_plan.wantedIn(*parent).contains(id))
        return false;
    const std::optional<QString> slot = match.selection->entryGroupId;
    if (std::none_of(groups.begin(), groups.end(),
                     [&](const QString &g) { return UnitConvergence::storageInExactGroup(slot, g); }))
        return false;
    // The parent's entry is looked up directly, so a missing entry or an empty id keeps the match.
    const Shared<SelectionEntry> entry = _p._host.getSharedEntryForSelection(*parent);
    if (!entry || entry->id.isEmpty())
        return false;
    for (const EntryCandidate &candidate : _p.gearCandidatesFor(*entry)) {
        if (candidate.entry->id != id || candidate.groupMax != 1 || candidate.group.isEmpty())
            continue;
        const bool nested = std::any_of(groups.begin(), groups.end(), [&](const QString &g) {
            return UnitActionPlanning::nestedGroupPaths(g, candidate.group);
        });
        if (!UnitConvergence::storageInExactGroup(slot, candidate.group) && !nested)
            return true;
    }
    return false;
}

} // namespace kestrine
