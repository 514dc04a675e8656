/*
 * Spreads a change in a stack's model count over the weapon picks of one option group when those
 * picks are split between options. groupFor finds the option group a pick path ends in,
 * perModelMax reads its per-model limit, and isSplit decides whether the picks differ from one
 * full set per model. scale changes the counts, choosing the standard option through
 * standardOption and rescaling each changed pick's contents with scaleContentsWithOption. Upgrade
 * children are left out of the split test and of the choice.
 */
#include "rules/picks/split_pick_scaling.h"

#include "rules/picks/count_rescaling.h"
#include "rules/engine/list_helpers.h"
#include "rules/engine/path_segments.h"
#include "rules/picks/pick_limits.h"
#include "rules/engine/saturating.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace kestrine::SplitPickScaling {

using detail::orEmpty;

namespace {

// Keeps the picks for which isUpgradeChild is false, in their order.
SelectionList nonUpgradePicks(const SelectionList &picks)
{
    SelectionList result;
    std::copy_if(picks.begin(), picks.end(), std::back_inserter(result),
                 [](const auto &pick) { return !isUpgradeChild(*pick); });
    return result;
}

// Chooses the pick that takes growth first: one whose path ends in the default entry id, or has it
// as second-to-last segment as when reached through a link with that id; else the largest pick
// with no absolute max, first on ties; else the pick with the most room left under its max. Empty
// picks give null.
SelectionPtr standardOption(const SelectionList &picks, const QString &defaultId)
{
    if (!defaultId.isEmpty()) {
        for (const auto &pick : picks) {
            const QStringList segments = pathSegments(pick->entryId);
            if ((!segments.isEmpty() && segments.last() == defaultId)
                || (segments.size() >= 2 && segments[segments.size() - 2] == defaultId))
                return pick;
        }
    }
    SelectionPtr best;
    for (const auto &pick : picks) {
        if (!absoluteChildMax(*pick) && (!best || pick->number > best->number))
            best = pick;
    }
    if (best)
        return best;
    // Reached only when every pick has an absolute max, so the dereference below always has a
    // value.
    qint64 bestRoom = 0;
    for (const auto &pick : picks) {
        const qint64 room = saturating::sub(*absoluteChildMax(*pick), pick->number);
        if (!best || room > bestRoom) {
            best = pick;
            bestRoom = room;
        }
    }
    return best;
}

// Depth-first search of the nested groups for the target id, then of the shared groups the links
// point to; a link matches by its own id or its target's id and yields the shared group. visited
// keeps each group id from being searched twice, so groups that link to each other end.
const SelectionEntryGroup *walk(const SharedList<SelectionEntryGroup> &groups, const SharedList<EntryLink> &links,
                                const QString &target, const SharedList<SelectionEntryGroup> *sharedGroups,
                                QSet<QString> &visited)
{
    for (const auto &group : groups) {
        if (visited.contains(group->id))
            continue;
        visited.insert(group->id);
        if (group->id == target)
            return group.get();
        if (const auto *found =
                walk(orEmpty(group->selectionEntryGroups), orEmpty(group->entryLinks), target, sharedGroups, visited))
            return found;
    }
    // Without shared groups, links are not followed at all.
    if (!sharedGroups)
        return nullptr;
    for (const auto &link : links) {
        if (link->type != u"selectionEntryGroup")
            continue;
        const auto shared = std::find_if(sharedGroups->begin(), sharedGroups->end(),
                                         [&link](const auto &group) { return group->id == link->targetId; });
        if (shared == sharedGroups->end())
            continue;
        if (link->id == target || (*shared)->id == target)
            return shared->get();
        if (visited.contains((*shared)->id))
            continue;
        visited.insert((*shared)->id);
        if (const auto *found = walk(orEmpty((*shared)->selectionEntryGroups), orEmpty((*shared)->entryLinks), target,
                                     sharedGroups, visited))
            return found;
    }
    return nullptr;
}

} // namespace

std::optional<qint64> perModelMax(const SelectionEntryGroup *group)
{
    if (!group)
        return std::nullopt;
    // Takes the smallest when several such limits exist, e.g. max 2 and max 1 give 1.
    std::optional<qint64> smallest;
    for (const auto &constraint : orEmpty(group->constraints)) {
        if (constraint->field == u"selections" && constraint->type == u"max" && constraint->scope == u"parent"
            && constraint->value >= 0)
            smallest = smallest ? std::min<qint64>(*smallest, constraint->value) : constraint->value;
    }
    return smallest;
}

// Example: 5 models before with 3 bolters and 2 flamers is split, since a pick differs from 5; one
// pick of 5 alone is not, nor is any group without a positive per-model max.
bool isSplit(const SelectionEntryGroup *group, const SelectionList &picks, qint64 modelsBefore)
{
    if (modelsBefore <= 0)
        return false;
    const auto max = perModelMax(group);
    if (!max || *max <= 0)
        return false;
    const SelectionList p = nonUpgradePicks(picks);
    if (p.size() < 2)
        return false;
    return std::any_of(p.begin(), p.end(), [modelsBefore](const auto &pick) { return pick->number != modelsBefore; });
}

void scale(Selection &stack, const SelectionEntryGroup *group, const SelectionList &picks, qint64 modelsBefore,
           qint64 change)
{
    const SelectionList p = nonUpgradePicks(picks);
    if (p.empty() || change == 0 || modelsBefore <= 0)
        return;
    qint64 total = 0;
    for (const auto &pick : picks)
        total = saturating::add(total, pick->number);
    // Picks per model, rounded and at least 1, capped by the group's per-model max or by 1 without
    // one; 5 picks over 5 models with max 1 give step 1, so each model gained or lost moves one
    // pick.
    const qint64 perModel = std::max<qint64>(std::llround(double(total) / double(modelsBefore)), 1);
    const qint64 step = std::min(perModel, perModelMax(group).value_or(1));
    const SelectionPtr standard = standardOption(p, group ? group->defaultSelectionEntryId : QString());
    // Growth all goes to the standard option: with step 1 and change 2, 3 bolters become 5, and
    // its contents are rescaled from the old 3.
    if (change >= 1) {
        const qint64 old = standard->number;
        standard->number = saturating::add(old, saturating::mul(change, step));
        scaleContentsWithOption(*standard, old);
        return;
    }
    // Shrinkage takes change times step picks from the standard option first, then from the others
    // largest first, stable on ties; 3 bolters and 2 flamers losing 4 leave 0 bolters and 1
    // flamer.
    qint64 remaining = saturating::mul(-change, step);
    SelectionList order{standard};
    SelectionList others;
    std::copy_if(p.begin(), p.end(), std::back_inserter(others), [&](const auto &pick) { return pick != standard; });
    std::stable_sort(others.begin(), others.end(), [](const auto &a, const auto &b) { return a->number > b->number; });
    order.insert(order.end(), others.begin(), others.end());
    for (const auto &pick : order) {
        if (remaining <= 0)
            break;
        const qint64 take = std::min(remaining, pick->number);
        const qint64 old = pick->number;
        pick->number -= take;
        remaining -= take;
        // A pick left with a count is rescaled from its old count; one brought to 0 is removed
        // from the stack's children if it is one of them, without rescaling.
        if (pick->number > 0) {
            scaleContentsWithOption(*pick, old);
        } else if (stack.selections) {
            auto &children = *stack.selections;
            if (const auto found = std::find(children.begin(), children.end(), pick); found != children.end())
                children.erase(found);
        }
    }
}

// Searches for the group named by the path's last segment; an empty path or last segment gives
// null.
const SelectionEntryGroup *groupFor(const SelectionEntry &entry, const QString &path,
                                    const SharedList<SelectionEntryGroup> *sharedGroups)
{
    if (path.isEmpty())
        return nullptr;
    const QString target = pathLastSegment(path).toString();
    if (target.isEmpty())
        return nullptr;
    QSet<QString> visited;
    return walk(orEmpty(entry.selectionEntryGroups), orEmpty(entry.entryLinks), target, sharedGroups, visited);
}

} // namespace kestrine::SplitPickScaling
