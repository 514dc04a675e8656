/*
 * Answers attachment questions for the rules engine from the selections' attached links alone.
 * topLevel gathers each force's top-level selections. attachmentPartners pairs units linked in
 * either direction, and the group members and link counts build on it. The buff classifiers
 * inspect modifiers and profile descriptions, and the association-driven check walks affects paths
 * and nested condition groups. flattenAttachmentChains rewrites chained links so each one points
 * straight at its chain's end, and it is the only member that changes the list.
 */
#include "rules/roster_attachments.h"

#include "rules/path_segments.h"
#include "rules/roster_access.h"

#include "gamedata/army_list.h"
#include "gamedata/modifier.h"
#include "gamedata/selection_entry.h"

#include <deque>

namespace kestrine {

namespace {

// Collects the top-level selections of every force, force by force, without their children.
std::vector<const Selection *> topLevel(const ArmyList &list)
{
    std::vector<const Selection *> result;
    for (const auto &force : list.forces()) {
        for (const auto &selection : force->selections)
            result.push_back(selection.get());
    }
    return result;
}

// An absent link reads as an empty id.
QString attachedTo(const Selection &selection)
{
    return selection.attached.value_or(QString());
}

bool matchesChild(const Selection &selection, const QString &childId)
{
    // A child id matches when it is a segment of the entry path or of the entry-group path, or the
    // entry id of one of the selection's categories.
    if (pathHasSegment(selection.entryId, childId) || pathHasSegment(roster::entryGroupId(selection), childId))
        return true;
    const auto &categories = roster::categories(selection);
    return std::any_of(categories.begin(), categories.end(), [&childId](const Category &c) { return c.entryId == childId; });
}

bool statesUnitWideEffect(const Selection &selection)
{
    // A selection without profiles is checked as having none.
    for (const auto &profile : selection.profiles ? *selection.profiles : ProfileList()) {
        for (const auto &c : profile->characteristics) {
            // The match ignores case; e.g. "Models in this unit gain +1" matches on both phrases.
            if (c.name == u"Description"
                && (c.value.contains(u"this unit", Qt::CaseInsensitive) || c.value.contains(u"models in", Qt::CaseInsensitive)))
                return true;
        }
    }
    return false;
}

bool traversesAssociations(const std::optional<QString> &affects)
{
    if (!affects)
        return false;
    // Only the path before ".profiles." is checked; e.g. "self.group.profiles.x" splits into self
    // and group and counts as traversing.
    const qsizetype marker = affects->indexOf(u".profiles.");
    const QStringList segments = (marker < 0 ? *affects : affects->left(marker)).split(u'.');
    return segments.contains(u"group"_qs) || segments.contains(u"associations"_qs);
}

bool conditionsTraverse(const SharedList<Condition> &conditions)
{
    return std::any_of(conditions.begin(), conditions.end(), [](const auto &condition) {
        return condition->scope == u"group" || condition->scope == u"associations";
    });
}

// Recurses through nested groups, so a traversing condition at any depth counts.
bool groupsTraverse(const SharedList<ConditionGroup> &groups)
{
    for (const auto &group : groups) {
        if (conditionsTraverse(group->conditions) || groupsTraverse(group->conditionGroups))
            return true;
    }
    return false;
}

bool isAssociationDriven(const Modifier &modifier)
{
    // Absent conditions or groups are checked as empty lists, which never traverse.
    static const SharedList<Condition> noConditions;
    static const SharedList<ConditionGroup> noGroups;
    return traversesAssociations(modifier.affects)
        || conditionsTraverse(modifier.conditions ? *modifier.conditions : noConditions)
        || groupsTraverse(modifier.conditionGroups ? *modifier.conditionGroups : noGroups);
}

} // namespace

bool RosterAttachments::isDetachmentGatedLeaderBuff(const Modifier &modifier, const Selection &selection,
                                                    const Selection &topLevelSelection, const ArmyList &list)
{
    // Only modifiers on the top-level selection itself that have at least one condition qualify.
    if (selection.id != topLevelSelection.id || !modifier.conditions || modifier.conditions->empty())
        return false;
    QSet<QString> detachmentEntryIds;
    for (const Selection *unit : topLevel(list)) {
        // Units whose name contains "Detachment" supply the ids: the last path segment of each of
        // their children.
        if (!unit->name.contains(u"Detachment"))
            continue;
        for (const auto &child : roster::children(*unit))
            detachmentEntryIds.insert(pathLastSegment(child->entryId).toString());
    }
    // The buff is gated when any condition's childId is one of those detachment entry ids.
    return std::any_of(modifier.conditions->begin(), modifier.conditions->end(),
                       [&](const auto &condition) { return detachmentEntryIds.contains(condition->childId); });
}

bool RosterAttachments::isUnitScopeUpgradeBuff(const Modifier &modifier, const Selection &selection)
{
    return modifier.scope == u"root-entry" && selection.type == u"upgrade" && statesUnitWideEffect(selection);
}

bool RosterAttachments::isExtendableLocalForcesUnitBuff(const Modifier &modifier, const Selection &selection,
                                                        const Selection &topLevelSelection, const ArmyList &list)
{
    // Requires an affects path outside forces, a scope that is set and is neither roster nor
    // force, an upgrade selection, at least one partner of the top-level unit, and a unit-wide
    // description.
    return modifier.affects && !modifier.affects->contains(u".forces.") && modifier.scope
        && *modifier.scope != u"roster" && *modifier.scope != u"force" && selection.type == u"upgrade"
        && !attachmentPartners(list, topLevelSelection).empty() && statesUnitWideEffect(selection);
}

bool RosterAttachments::entryHasAssociationDrivenBuffs(const SelectionEntry &entry)
{
    // Both direct modifiers and those in modifier groups are checked; the first association-driven
    // one answers true.
    for (const auto &modifier : entry.modifiers ? *entry.modifiers : SharedList<Modifier>()) {
        if (isAssociationDriven(*modifier))
            return true;
    }
    for (const auto &group : entry.modifierGroups) {
        for (const auto &modifier : group->modifiers) {
            if (isAssociationDriven(*modifier))
                return true;
        }
    }
    return false;
}

std::vector<const Selection *> RosterAttachments::attachmentPartners(const ArmyList &list, const Selection &unit)
{
    std::vector<const Selection *> result;
    for (const Selection *other : topLevel(list)) {
        // Skips the unit both by address and by id, so a copy of the unit is never its own
        // partner.
        if (other == &unit || other->id == unit.id)
            continue;
        // Links count both ways, covering others attached to this unit and the unit this one is
        // attached to; an empty link never matches.
        if (attachedTo(*other) == unit.id || (!attachedTo(unit).isEmpty() && attachedTo(unit) == other->id))
            result.push_back(other);
    }
    return result;
}

std::vector<const Selection *> RosterAttachments::attachmentGroupMembers(const ArmyList &list, const Selection &unit)
{
    std::vector<const Selection *> result;
    // A breadth-first walk over partners. Marking ids as seen keeps cycles and shared partners
    // from repeating, and the unit itself never enters the result; e.g. with B attached to A and C
    // to B, starting from A gives B, then C.
    QSet<QString> seen{unit.id};
    std::deque<const Selection *> queue{&unit};
    while (!queue.empty()) {
        const Selection *current = queue.front();
        queue.pop_front();
        for (const Selection *partner : attachmentPartners(list, *current)) {
            if (seen.contains(partner->id))
                continue;
            seen.insert(partner->id);
            result.push_back(partner);
            queue.push_back(partner);
        }
    }
    return result;
}

qint64 RosterAttachments::attachmentLinkCount(const ArmyList &list, const Selection &unit, const QString &childId)
{
    qint64 count = 0;
    for (const Selection *partner : attachmentPartners(list, unit)) {
        // An empty or "any" child id counts every partner; otherwise only partners matching the
        // child id count.
        if (childId.isEmpty() || childId == u"any" || matchesChild(*partner, childId))
            ++count;
    }
    return count;
}

bool RosterAttachments::partnerSourcesEquivalentBuff(const SelectionEntry &, const Modifier &)
{
    return false;
}

bool RosterAttachments::flattenAttachmentChains(ArmyList &list)
{
    bool changed = false;
    for (const auto &force : list.forces()) {
        // Links are resolved by selection id within one force only.
        QHash<QString, Selection *> byId;
        for (const auto &selection : force->selections)
            byId.insert(selection->id, selection.get());
        for (const auto &selection : force->selections) {
            const QString first = attachedTo(*selection);
            Selection *target = byId.value(first);
            // Only a selection whose target is itself attached forms a chain worth rewriting.
            if (!target || attachedTo(*target).isEmpty())
                continue;
            QSet<QString> visited{selection->id};
            Selection *end = target;
            bool cycle = false;
            // Follows links until a unit with no link or an id outside the force; a revisited id
            // marks a cycle.
            while (end && !attachedTo(*end).isEmpty()) {
                if (visited.contains(end->id)) {
                    cycle = true;
                    break;
                }
                visited.insert(end->id);
                end = byId.value(attachedTo(*end));
            }
            // A cycle or a link leading outside the force leaves the selection unchanged. E.g. A
            // to B to C, with C unattached, sets A to C, and later selections in the same pass
            // follow the rewritten link.
            if (cycle || !end || end->id == first)
                continue;
            selection->attached = end->id;
            changed = true;
        }
    }
    return changed;
}

} // namespace kestrine
