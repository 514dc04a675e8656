/*
 * Brings a unit's model counts back within the limits its size option sets. When the size choice
 * changed, option groups whose constraints (or their entries' constraints) are size-controlled get
 * an effective selection range. Out-of-range groups have their child selections removed and
 * refilled to the minimum. Model hosts are then gathered, both direct model entries and entry
 * links that resolve to models, when their constraints are size-controlled. Each host's count is
 * checked against its effective limits and, when outside them, reset to the minimum. Every step
 * edits the unit's selection list in place, and non-repeating hosts run before repeating ones.
 */
#include "rules/picks/unit_size_reconciliation.h"

#include "rules/picks/default_fill.h"
#include "rules/engine/effective_constraints.h"
#include "rules/engine/list_helpers.h"
#include "rules/engine/path_segments.h"
#include "rules/engine/resolve_profiles.h"
#include "rules/engine/roster_access.h"
#include "rules/engine/rules_host.h"
#include "rules/engine/saturating.h"
#include "rules/picks/selection_edits.h"
#include "rules/picks/size_reconciler.h"

#include "gamedata/selection.h"

#include <algorithm>

namespace kestrine {

using detail::orEmpty;

namespace {

// Returns the value of the first "selections" constraint of the given type (such as "min" or
// "max"). With a null scope any scope matches; otherwise the scope must be equal.
std::optional<qint64> selectionsValue(const SharedList<Constraint> &constraints, const QString &type,
                                      const QString *scope = nullptr)
{
    for (const auto &c : constraints) {
        if (c->field == u"selections" && c->type == type && (!scope || c->scope == *scope))
            return c->value;
    }
    return std::nullopt;
}

bool anyIdIn(const SharedList<Constraint> &constraints, const QSet<QString> &ids)
{
    return std::any_of(constraints.begin(), constraints.end(), [&ids](const auto &c) { return ids.contains(c->id); });
}

// Looks at the group's constraints, its direct entries' constraints and, recursively, its nested
// groups. Past depth 64 it answers false, which bounds recursion on very deep nesting.
bool groupAffectedBySize(const SelectionEntryGroup &group, const QSet<QString> &ids, int depth = 0)
{
    if (depth > 64)
        return false;
    if (anyIdIn(orEmpty(group.constraints), ids))
        return true;
    for (const auto &entry : group.selectionEntries) {
        if (anyIdIn(orEmpty(entry->constraints), ids))
            return true;
    }
    const auto &nested = orEmpty(group.selectionEntryGroups);
    return std::any_of(nested.begin(), nested.end(),
                       [&](const auto &inner) { return groupAffectedBySize(*inner, ids, depth + 1); });
}

// A max of -1 means no upper bound.
struct Range
{
    qint64 min = 0;
    qint64 max = -1;
};

Range effectiveGroupRange(Selection &unit, const SelectionEntryGroup &group)
{
    const auto constraints = processConstraintModifiers(orEmpty(group.constraints), unit, &group, unit);
    const auto min = selectionsValue(constraints, QStringLiteral("min"));
    const auto max = selectionsValue(constraints, QStringLiteral("max"));
    if (min || max)
        return {min.value_or(0), max.value_or(-1)};
    const QString parent = QStringLiteral("parent");
    Range range;
    bool anyModel = false;
    qint64 maxSum = 0;
    for (const auto &entry : group.selectionEntries) {
        if (entry->type != u"model")
            continue;
        anyModel = true;
        const auto own = processConstraintModifiers(orEmpty(entry->constraints), unit, entry.get(), unit);
        // Saturating addition keeps large limits from overflowing.
        range.min = saturating::add(range.min, selectionsValue(own, QStringLiteral("min"), &parent).value_or(0));
        maxSum = saturating::add(maxSum, selectionsValue(own, QStringLiteral("max"), &parent).value_or(0));
    }
    if (anyModel)
        range.max = maxSum;
    return range;
}

// Matches when any segment of the child's group path equals the group id, so selections from
// nested groups count too.
bool inGroup(const Selection &child, const QString &groupId)
{
    return child.entryGroupId && pathHasSegment(*child.entryGroupId, groupId);
}

// One model count to police. linkId stays empty for a model entry placed directly on the unit.
struct ModelHost
{
    SharedList<Constraint> constraints;
    Shared<SelectionEntry> model;
    QString linkId;
    // Set from SizeReconciler::usesRepeats; hosts that repeat are reconciled last.
    bool repeats = false;
    // The element whose modifiers drive the constraints.
    Shared<SelectionEntry> sourceEntry;
};

// Limits prefer parent scope, then any scope, then 0 and -1. For example, with min 5, max 10 and a
// count of 12, every matching child is removed and one selection of 5 models is added. A count
// within range leaves the unit untouched.
void reconcileModelHost(Selection &unit, const ModelHost &host)
{
    const auto effective = processConstraintModifiers(host.constraints, unit, host.sourceEntry.get(), unit);
    const QString parent = QStringLiteral("parent");
    const qint64 min = selectionsValue(effective, QStringLiteral("min"), &parent)
                           .value_or(selectionsValue(effective, QStringLiteral("min")).value_or(0));
    const qint64 max = selectionsValue(effective, QStringLiteral("max"), &parent)
                           .value_or(selectionsValue(effective, QStringLiteral("max")).value_or(-1));
    const QString unitLeaf = pathLastSegment(unit.entryId).toString();
    // The last path segment must be the model id. For link hosts the path must also contain the
    // link id, or have the unit's own last segment just before the model. This keeps the same
    // model reached through another link from being counted.
    auto matches = [&](const Selection &child) {
        if (!pathLastSegmentIs(child.entryId, host.model->id))
            return false;
        if (host.linkId.isEmpty())
            return true;
        const QStringList segments = pathSegments(child.entryId);
        return segments.contains(host.linkId) || (segments.size() >= 2 && segments[segments.size() - 2] == unitLeaf);
    };
    qint64 count = 0;
    for (const auto &child : roster::children(unit)) {
        if (matches(*child))
            count = saturating::add(count, child->number);
    }
    // With max -1 only the minimum is checked.
    if (!(max >= 0 && count > max) && count >= min)
        return;
    if (unit.selections)
        std::erase_if(*unit.selections, [&](const auto &child) { return matches(*child); });
    // With min 0 the matching selections are only removed, and nothing is added back.
    if (min > 0) {
        AddSelectionOptions add;
        add.numberToAdd = min;
        if (!host.linkId.isEmpty())
            add.entryLinkId = host.linkId;
        add.topLevelSection = &unit;
        addSelectionToSelection(unit, host.model, add);
    }
}

} // namespace

// Returns at once on an empty id set.
void reconcileSizeModelGroups(Selection &unit, const SelectionEntry &entry, const QSet<QString> &ids,
                              bool sizeSelectionChanged)
{
    if (ids.isEmpty())
        return;
    RulesHost &host = rulesHost();
    if (sizeSelectionChanged) {
        for (const auto &group : orEmpty(entry.selectionEntryGroups)) {
            if (!groupAffectedBySize(*group, ids))
                continue;
            const Range range = effectiveGroupRange(unit, *group);
            qint64 count = 0;
            for (const auto &child : roster::children(unit)) {
                if (inGroup(*child, group->id))
                    count = saturating::add(count, child->number);
            }
            // Groups already within range keep their current selections.
            if (!((range.max >= 0 && count > range.max) || count < range.min))
                continue;
            if (unit.selections)
                std::erase_if(*unit.selections, [&](const auto &child) { return inGroup(*child, group->id); });
            DefaultFillOptions fill;
            fill.topLevelSelectionEntry = &entry;
            // minFillOnly asks the default fill for the group's minimum only.
            fill.minFillOnly = true;
            addDefaultSelectionsInGroup(unit, *group, unit, fill);
        }
    }
    std::vector<ModelHost> hosts;
    for (const auto &model : orEmpty(entry.selectionEntries)) {
        if (model->type == u"model" && anyIdIn(orEmpty(model->constraints), ids))
            hosts.push_back({orEmpty(model->constraints), model, {}, SizeReconciler::usesRepeats(*model), model});
    }
    const SharedInfoSources sources{&host.sharedProfiles, host.sharedSelectionEntries.get(), &host.sharedInfoGroups,
                                    &host.sharedRules};
    for (const auto &link : orEmpty(entry.entryLinks)) {
        const EntryOrGroup resolved = host.getSelectionEntryFromEntryLink(*link);
        const auto *target = std::get_if<Shared<SelectionEntry>>(&resolved);
        // Skips links that resolve to a group, to nothing, to an entry with an empty id, or to a
        // non-model.
        if (!target || !*target || (*target)->id.isEmpty() || (*target)->type != u"model")
            continue;
        // The link's own constraints are used when they hold a controlled id; otherwise the
        // target's constraints are used.
        const bool linkHas = anyIdIn(link->constraints, ids);
        if (!linkHas && !anyIdIn(orEmpty((*target)->constraints), ids))
            continue;
        // The link's modifiers drive its constraints; an entry carrying them under the link's id
        // stands in for the link.
        const Shared<SelectionEntry> source = copyWith(**target, [&link](SelectionEntry &copy) {
            copy.id = link->id;
            copy.modifiers = link->modifiers;
            copy.modifierGroups = link->modifierGroups;
        });
        // The model that gets added is the target with its profiles resolved from the host's
        // shared sources.
        hosts.push_back({linkHas ? link->constraints : orEmpty((*target)->constraints),
                         resolveProfiles(**target, sources), link->id, SizeReconciler::usesRepeats(*link), source});
    }
    // Stable partition puts non-repeating hosts first and keeps the original order within each
    // half.
    std::stable_partition(hosts.begin(), hosts.end(), [](const ModelHost &h) { return !h.repeats; });
    for (const auto &modelHost : hosts)
        reconcileModelHost(unit, modelHost);
}

} // namespace kestrine
