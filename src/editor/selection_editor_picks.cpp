/*
 * Applies the selection editor's add, remove and choose actions to the child picks of a parent
 * Selection. Picks are matched either by the last "::" segment of their entry id or by a key built
 * from entry id and group id. A placeholder with empty ids stands for "not picked yet", so lookups
 * always return an object. Changing a pick's count also changes its children: groups that split a
 * count use split scaling, and other children move by one step. Every public action ends in
 * _finish, which hands the parent to the RulesHost for a rebuild.
 */
#include "editor/selection_editor_picks.h"

#include "rules/picks/count_rescaling.h"
#include "rules/engine/effective_constraints.h"
#include "rules/picks/group_pick_count.h"
#include "rules/picks/pick_limits.h"
#include "rules/engine/rules_host.h"
#include "rules/picks/selection_edits.h"
#include "rules/picks/split_pick_scaling.h"

#include <QHash>

#include <functional>

#include <algorithm>

namespace kestrine {
namespace {

// True only when there is both an automatic "min" and an automatic "max" on "selections"; either
// one alone is not enough, and missing constraints count as none.
bool hasAuto(const OptionalList<Constraint> &constraints)
{
    bool min = false;
    bool max = false;
    for (const auto &constraint : constraints.value_or(SharedList<Constraint>{})) {
        if (!constraint->automatic || constraint->field != u"selections")
            continue;
        min = min || constraint->type == u"min";
        max = max || constraint->type == u"max";
    }
    return min && max;
}

// Removes every direct child the predicate matches; a parent without a child list is left as it
// is.
void removeMatching(Selection &parent, const std::function<bool(const Selection &)> &match)
{
    if (!parent.selections)
        return;
    std::erase_if(*parent.selections, [&](const SelectionPtr &child) { return match(*child); });
}

// Matching is on the last segment, so every child of that entry goes at once, whatever its path
// prefix.
void removeWithLastSegment(Selection &pick, const QString &segment)
{
    removeMatching(pick, [&](const Selection &child) {
        return SelectionEditorPicks::lastSegment(child.entryId) == segment;
    });
}

// Compares object addresses, not values.
bool containsSelection(const SelectionList &list, const Selection *target)
{
    return std::any_of(list.begin(), list.end(), [&](const SelectionPtr &item) { return item.get() == target; });
}

} // namespace

SelectionEditorPicks::SelectionEditorPicks(RulesHost &host)
    : _host(host)
{}

// Example: "a::b::c" gives "c"; a path without "::" comes back whole.
QString SelectionEditorPicks::lastSegment(const QString &path)
{
    const qsizetype at = path.lastIndexOf(u"::");
    return at < 0 ? path : path.mid(at + 2);
}

// Example: entry "x" with no group gives "x|", so picks of one entry in different groups get
// different keys.
QString SelectionEditorPicks::selectionPathKey(const Selection &selection)
{
    return selection.entryId + u'|' + selection.entryGroupId.value_or(QString());
}

// A new object on each call, with number 0.
SelectionPtr SelectionEditorPicks::placeholder()
{
    return std::make_shared<Selection>(QString(), QStringLiteral("Default Selection"), QString(), 0);
}

// Any selection whose id and entry id are both empty counts as a placeholder, whatever its name.
bool SelectionEditorPicks::isPlaceholder(const Selection &selection)
{
    return selection.id.isEmpty() && selection.entryId.isEmpty();
}

// "Supply Limit" moves by 50 per add or remove; every other entry moves by 1.
qint64 SelectionEditorPicks::stepFor(const QString &entryName)
{
    static const QHash<QString, qint64> steps{{QStringLiteral("Supply Limit"), 50}};
    return steps.value(entryName, 1);
}

// Adds up the numbers of all siblings with the pick's path key, so a pick spread over several
// child selections counts as one total. A pick without an entry id, such as a placeholder, gives
// 0.
qint64 SelectionEditorPicks::getAggregateCount(const Selection &parent, const Selection &pick)
{
    if (pick.entryId.isEmpty() || !parent.selections)
        return 0;
    const QString key = selectionPathKey(pick);
    qint64 total = 0;
    for (const auto &child : *parent.selections) {
        if (selectionPathKey(*child) == key)
            total += child->number;
    }
    return total;
}

// entryId is compared with the last segment of each child's entry id, so callers pass a bare id.
// An empty group id accepts any group; otherwise the last group segments must match. The first
// match is returned, or a new placeholder when none matches.
SelectionPtr SelectionEditorPicks::getExistingSelection(const Selection &parent, const QString &entryId,
                                                        const QString &entryGroupId)
{
    if (parent.selections) {
        const QString groupSegment = lastSegment(entryGroupId);
        for (const auto &child : *parent.selections) {
            if (lastSegment(child->entryId) != entryId)
                continue;
            if (entryGroupId.isEmpty() || lastSegment(child->entryGroupId.value_or(QString())) == groupSegment)
                return child;
        }
    }
    return placeholder();
}

bool SelectionEditorPicks::hasSingleSelectionConstraint(const SelectionEntry &entry, const Selection &pick,
                                                        const Selection &parent) const
{
    // "Warlord" is always single. A pick or parent numbering more than one never is. Otherwise the
    // constraints are evaluated with modifiers against the selected unit, or the parent when none
    // is selected, and a max of 0 or 1 makes the pick single.
    if (entry.name == u"Warlord")
        return true;
    if (pick.number > 1 || parent.number > 1)
        return false;
    const auto unit = _host.selectedSelection().value();
    const SharedList<Constraint> effective = processConstraintModifiers(
        entry.constraints.value_or(SharedList<Constraint>{}), pick, &entry, unit ? *unit : parent);
    return std::any_of(effective.begin(), effective.end(), [](const Shared<Constraint> &constraint) {
        return constraint->type == u"max" && (constraint->value == 0 || constraint->value == 1);
    });
}

bool SelectionEditorPicks::isAutomaticCount(const SelectionEntry &entry, const Selection &parent,
                                            const std::optional<QString> &entryLinkId) const
{
    // The entry's own constraints decide first. Failing that, the constraints on the entry link
    // with that id in the parent's shared entry decide.
    if (hasAuto(entry.constraints))
        return true;
    if (!entryLinkId || entryLinkId->isEmpty())
        return false;
    const Shared<SelectionEntry> shared = _host.getSharedEntryForSelection(parent);
    if (!shared || !shared->entryLinks)
        return false;
    for (const auto &link : *shared->entryLinks) {
        if (link->id == *entryLinkId)
            return hasAuto(link->constraints);
    }
    return false;
}

void SelectionEditorPicks::handleAdd(const Shared<SelectionEntry> &entry, Selection &parent, Selection *existing,
                                     const QString &selectionEntryGroupId)
{
    SelectionPtr found;
    // When no pick is given, one is looked up; found keeps it alive until the method returns.
    if (!existing) {
        found = getExistingSelection(parent, entry->id, selectionEntryGroupId);
        existing = found.get();
    }
    // A real pick with a non-zero count grows by its step, for example Supply Limit from 50 to
    // 100, and its children are then raised. Otherwise a new child selection is added under the
    // group.
    if (existing->number != 0 && !isPlaceholder(*existing)) {
        existing->number += stepFor(entry->name);
        _updateChildSelectionsRecursively(*existing);
    } else {
        AddSelectionOptions options;
        options.selectionEntryGroupId = selectionEntryGroupId;
        options.warlordAllowed = true;
        addSelectionToSelection(parent, entry, options);
    }
    _finish(*entry, parent);
}

const SelectionEntryGroup *SelectionEditorPicks::_groupFor(const Selection &selection, const QString &path) const
{
    const Shared<SelectionEntry> shared = _host.getSharedEntryForSelection(selection);
    if (!shared)
        return nullptr;
    return SplitPickScaling::groupFor(*shared, path, _host.sharedSelectionEntryGroups.get());
}

// Runs after the pick's number has grown by one, so number - 1 is the count before the add.
void SelectionEditorPicks::_updateChildSelectionsRecursively(Selection &selection)
{
    if (!selection.selections || selection.selections->empty())
        return;
    for (const auto &[path, children] : childrenByEntryGroup(selection)) {
        // In a grouped path, a split group is scaled up by one from the old count. Otherwise each
        // child whose lower-cased name lacks "upgrade" gains one and its own children are raised
        // too.
        if (!path.isEmpty()) {
            const SelectionEntryGroup *group = _groupFor(selection, path);
            if (group && SplitPickScaling::isSplit(group, children, selection.number - 1)) {
                SplitPickScaling::scale(selection, group, children, selection.number - 1, 1);
                continue;
            }
            for (const auto &child : children) {
                if (child->name.toLower().contains(u"upgrade"))
                    continue;
                child->number += 1;
                _updateChildSelectionsRecursively(*child);
            }
            continue;
        }
        // Ungrouped children gain one unless they have an absolute max and are already at it. The
        // cap is lifted to the required minimum when that is larger: cap 2, required min 3, child
        // at 2 gives 3. Children recurse even when capped.
        for (const auto &child : children) {
            std::optional<qint64> cap = absoluteChildMax(*child);
            if (cap)
                cap = std::max(*cap, requiredChildMin(selection, *child));
            if (!cap || child->number < *cap)
                child->number += 1;
            _updateChildSelectionsRecursively(*child);
        }
    }
}

void SelectionEditorPicks::handleRemove(const Shared<SelectionEntry> &entry, Selection &parent, Selection *existing)
{
    SelectionPtr found;
    if (!existing) {
        found = getExistingSelection(parent, entry->id);
        existing = found.get();
    }
    const qint64 step = stepFor(entry->name);
    const qint64 aggregate = getAggregateCount(parent, *existing);
    // The comparison uses the total over all siblings with the same key. Above the step, the pick
    // shrinks by the step. Otherwise every sibling with its key is removed, and a placeholder
    // changes nothing.
    if (step < aggregate) {
        existing->number -= step;
        // Children follow only for models and for names containing "Drone", "and" or "&". These
        // are substring tests, so "Commander" also matches.
        const bool shrinks = entry->type == u"model" || entry->name.contains(u"Drone") || entry->name.contains(u"and")
                             || entry->name.contains(u"&");
        if (shrinks && existing->selections)
            _shrinkChildren(*existing, step);
    } else if (!existing->id.isEmpty()) {
        const QString key = selectionPathKey(*existing);
        removeMatching(parent, [&](const Selection &child) { return selectionPathKey(child) == key; });
    }
    _finish(*entry, parent);
}

void SelectionEditorPicks::_shrinkChildren(Selection &pick, qint64 step)
{
    // pick.number has already been lowered, so adding step back gives the count before the remove.
    const qint64 oldCount = pick.number + step;
    for (const auto &[path, children] : childrenByEntryGroup(pick)) {
        if (!path.isEmpty()) {
            const SelectionEntryGroup *group = _groupFor(pick, path);
            // A split group is scaled down by step from the old count instead of being trimmed
            // child by child.
            if (group && SplitPickScaling::isSplit(group, children, oldCount)) {
                SplitPickScaling::scale(pick, group, children, oldCount, -step);
                continue;
            }
        }
        for (const auto &child : children) {
            // Children taken out by an earlier removeWithLastSegment in this pass are skipped.
            if (!pick.selections || !containsSelection(*pick.selections, child.get()))
                continue; // removed with an earlier sibling of the same entry
            // Grouped "upgrade" children are capped at the new count. Ungrouped children with an
            // absolute max are left alone when they already fit. Other children lose step, and one
            // at or below step is removed along with its same-entry siblings. Example: 3 to 2
            // turns a child of 3 into 2 and removes a child of 1.
            if (!path.isEmpty() && child->name.toLower().contains(u"upgrade")) {
                child->number = std::min(child->number, pick.number);
            } else if (path.isEmpty() && absoluteChildMax(*child) && child->number <= pick.number) {
                continue;
            } else if (child->number > step) {
                child->number -= step;
            } else {
                removeWithLastSegment(pick, lastSegment(child->entryId));
            }
        }
    }
}

void SelectionEditorPicks::handleSingleSelection(const Shared<SelectionEntry> &entry, Selection &parent,
                                                 std::optional<bool> value,
                                                 const std::optional<QString> &entryLinkId, Selection *existing)
{
    // On select, a parent that has children and sits in a named entry group has that group cleared
    // first, then the entry is added with its link id. On deselect, only a real given pick is
    // removed, by its key.
    if (value.value_or(false)) {
        if (parent.selections && !parent.selections->empty() && parent.entryGroupId
            && !parent.entryGroupId->isEmpty())
            clearSelections(parent, *parent.entryGroupId);
        AddSelectionOptions options;
        options.entryLinkId = entryLinkId;
        options.warlordAllowed = true;
        addSelectionToSelection(parent, entry, options);
    } else if (existing && !existing->id.isEmpty()) {
        const QString key = selectionPathKey(*existing);
        removeMatching(parent, [&](const Selection &child) { return selectionPathKey(child) == key; });
    }
    _finish(*entry, parent);
}

void SelectionEditorPicks::switchGroupChoice(const Shared<SelectionEntry> &entry, Selection &parent, bool checked,
                                             const QString &groupPath, const std::optional<QString> &entryLinkId,
                                             const Selection *existing)
{
    // Checking removes every child stored in exactly groupPath before adding, so the group holds
    // one choice. Unchecking removes a real given pick by key; otherwise it removes every child
    // whose entry id ends with the entry's id.
    if (checked) {
        removeMatching(parent, [&](const Selection &child) { return storageInExactGroup(child.entryGroupId, groupPath); });
        AddSelectionOptions options;
        options.selectionEntryGroupId = groupPath;
        options.entryLinkId = entryLinkId;
        options.warlordAllowed = true;
        addSelectionToSelection(parent, entry, options);
    } else if (existing && !existing->id.isEmpty()) {
        const QString key = selectionPathKey(*existing);
        removeMatching(parent, [&](const Selection &child) { return selectionPathKey(child) == key; });
    } else {
        removeMatching(parent, [&](const Selection &child) { return child.entryId.endsWith(entry->id); });
    }
    _finish(*entry, parent);
}

void SelectionEditorPicks::_finish(const SelectionEntry &entry, Selection &parent)
{
    // Always requests a rebuild, with the selected unit as the top level. A size change is flagged
    // only when a unit is selected and the host counts the entry as a unit-size option for it.
    const auto unit = _host.selectedSelection().value();
    SelectionUpdateOptions options;
    options.topLevelSelection = unit.get();
    options.rebuild = true;
    options.sizeSelectionChanged = unit && _host.isUnitSizeOption(entry, *unit);
    _host.updateSelectedSelection(parent, options);
}

} // namespace kestrine
