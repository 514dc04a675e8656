/*
 * Decides which units a leader or support unit may join and how many attachment links it has, and
 * reads modifier paths that cross an attachment. Attach associations are gathered from the unit's
 * entry and from the entries of its live picks, then each candidate is tested against an
 * association's conditions and condition groups. Conditions count matches of a child id in a
 * selection tree through treeMatchCount and combine those counts in evalCondition and evalGroup.
 * The path helpers cut an affects path at ".profiles." and only inspect or rewrite the head before
 * it. All members are static and keep no state between calls.
 */
#include "rules/attachments/leader_association_service.h"

#include "rules/attachments/attached_buff_service.h"
#include "rules/engine/comparison.h"
#include "rules/engine/list_helpers.h"
#include "rules/engine/path_segments.h"
#include "rules/engine/roster_access.h"

#include "gamedata/modifier.h"
#include "gamedata/selection_entry.h"

#include <QSet>
#include <QStringList>

namespace kestrine {

using detail::orEmpty;

namespace {

// The head of an affects path ends at this marker; normalizeAssociationAffects keeps the text from
// it onward unchanged.
const QString kProfilesMarker = QStringLiteral(".profiles.");

// Cuts at the first marker, so "group.entries.profiles.X" gives "group.entries"; a path without
// the marker comes back whole.
QString affectsHead(const QString &affects)
{
    const qsizetype marker = affects.indexOf(kProfilesMarker);
    return marker < 0 ? affects : affects.left(marker);
}

// Appends to out in the entry's own order, so callers can gather from several entries into one
// list.
void appendAttachAssociations(const SelectionEntry &entry, SharedList<Association> &out)
{
    for (const auto &association : orEmpty(entry.associations)) {
        if (association->action == u"group")
            out.push_back(association);
    }
}

// Walks depth-first, handling each child before its own children.
void collectFromDescendants(const Selection &selection,
                            const LeaderAssociationService::EntryLookup &entryOf,
                            SharedList<Association> &out)
{
    for (const auto &child : roster::children(selection)) {
        // A pick with number 0 or less contributes nothing itself, but its children are still
        // searched on the next line; with no lookup only the walk happens.
        if (child->number > 0 && entryOf) {
            if (const Shared<SelectionEntry> entry = entryOf(*child))
                appendAttachAssociations(*entry, out);
        }
        collectFromDescendants(*child, entryOf, out);
    }
}

// Matches when the child id passes pathHasSegment against the selection's entry id or entry group
// id, or when one of its categories has exactly that entry id.
bool selectionMatches(const Selection &selection, const QString &childId)
{
    if (pathHasSegment(selection.entryId, childId) ||
        pathHasSegment(roster::entryGroupId(selection), childId))
        return true;
    const auto &categories = roster::categories(selection);
    return std::any_of(categories.begin(), categories.end(), [&childId](const Category &category) {
        return category.entryId == childId;
    });
}

// An empty or "any" child id gives 1 or 0 from the root's number alone, whatever lies below.
// Otherwise a root with number 1 and children numbered 3 and 0, all matching, gives 1+3+1=5, or 1
// when rootOnly.
qint64 treeMatchCount(const Selection &selection, const QString &childId, bool rootOnly)
{
    if (childId.isEmpty() || childId == u"any")
        return selection.number > 0 ? 1 : 0;
    qint64 count = 0;
    if (selectionMatches(selection, childId))
        count += selection.number > 0 ? selection.number : 1;
    if (!rootOnly) {
        for (const auto &child : roster::children(selection))
            count += treeMatchCount(*child, childId, false);
    }
    return count;
}

bool evalCondition(const Condition &condition, const Selection &candidate, const Selection &unit)
{
    // queryFromSelf switches the tree under test from the candidate to the joining unit.
    const Selection &subject = condition.queryFromSelf ? unit : candidate;
    if (isInstanceCheckType(condition.type)) {
        // Instance checks on a candidate look only at its root selection; on the unit itself the
        // whole tree is counted. The other instance-check type holds only when the count is 0.
        const qint64 count = treeMatchCount(subject, condition.childId, !condition.queryFromSelf);
        return condition.type == u"instanceOf" ? count > 0 : count < 1;
    }
    // The numeric types are the rules engine's own comparisons; any other type never holds.
    return compareValues(treeMatchCount(subject, condition.childId, false), condition.value,
                         condition.type);
}

// Every member is evaluated before combining, with no short-circuit. An empty group holds, and any
// type other than "and" is combined as "or".
bool evalGroup(const ConditionGroup &group, const Selection &candidate, const Selection &unit)
{
    std::vector<bool> results;
    for (const auto &condition : group.conditions)
        results.push_back(evalCondition(*condition, candidate, unit));
    for (const auto &nested : group.conditionGroups)
        results.push_back(evalGroup(*nested, candidate, unit));
    if (results.empty())
        return true;
    if (group.type == u"and")
        return std::all_of(results.begin(), results.end(), [](bool held) { return held; });
    return std::any_of(results.begin(), results.end(), [](bool held) { return held; });
}

// Only the conditions in this list are checked here; groupsCountAssociations handles nesting.
bool conditionsCountAssociations(const SharedList<Condition> &conditions)
{
    return std::any_of(
        conditions.begin(), conditions.end(),
        [](const Shared<Condition> &condition) { return condition->field == u"associations"; });
}

// Recurses through nested groups at any depth and stops at the first condition whose field is
// "associations".
bool groupsCountAssociations(const SharedList<ConditionGroup> &groups)
{
    return std::any_of(groups.begin(), groups.end(), [](const Shared<ConditionGroup> &group) {
        return conditionsCountAssociations(group->conditions) ||
               groupsCountAssociations(group->conditionGroups);
    });
}

} // namespace

SharedList<Association>
LeaderAssociationService::attachAssociations(const Selection &unit, const SelectionEntry *unitEntry,
                                             const EntryLookup &entryOf)
{
    // The unit entry's associations come first; a null unitEntry just skips them.
    SharedList<Association> result;
    if (unitEntry)
        appendAttachAssociations(*unitEntry, result);
    collectFromDescendants(unit, entryOf, result);
    return result;
}

Shared<Association> LeaderAssociationService::groupAssociationOf(const SelectionEntry &entry)
{
    for (const auto &association : orEmpty(entry.associations)) {
        if (association->action == u"group")
            return association;
    }
    return nullptr;
}

QString LeaderAssociationService::roleLabel(const Association &association)
{
    if (!association.label.isEmpty())
        return association.label;
    return association.name == u"Supporting" ? QStringLiteral("Support") : QStringLiteral("Leader");
}

// Keeps the candidates' order. An empty association list accepts no candidate.
SelectionList
LeaderAssociationService::eligibleUnitsAny(const SharedList<Association> &associations,
                                           const SelectionList &candidates, const Selection &unit)
{
    SelectionList result;
    for (const auto &candidate : candidates) {
        const bool accepted = std::any_of(
            associations.begin(), associations.end(), [&](const Shared<Association> &association) {
                return isEligibleTarget(*association, *candidate, unit);
            });
        if (accepted)
            result.push_back(candidate);
    }
    return result;
}

// Rejects the joining unit itself, matched by id, and candidates with number 0 or less. A "unit"
// child id needs a candidate of type "unit". After that every condition and every group must hold,
// so an association without either accepts the candidate.
bool LeaderAssociationService::isEligibleTarget(const Association &association,
                                                const Selection &candidate, const Selection &unit)
{
    if (candidate.id == unit.id || candidate.number <= 0)
        return false;
    if (association.childId == u"unit" && candidate.type != u"unit")
        return false;
    for (const auto &condition : association.conditions) {
        if (!evalCondition(*condition, candidate, unit))
            return false;
    }
    for (const auto &group : association.conditionGroups) {
        if (!evalGroup(*group, candidate, unit))
            return false;
    }
    return true;
}

// Each link is tested at its root only, with no descendants and no weighting by number. Two
// partners plus one destroyed bodyguard with "any" give 3.
qint64 LeaderAssociationService::attachmentLinkCount(const ArmyList &list, const Selection &unit,
                                                     const QString &childId)
{
    std::vector<const Selection *> links = AttachedBuffService::attachmentPartners(list, unit);
    for (const Selection *bodyguard : AttachedBuffService::destroyedBodyguardOf(list, unit))
        links.push_back(bodyguard);
    if (childId.isEmpty() || childId == u"any")
        return static_cast<qint64>(links.size());
    return std::count_if(links.begin(), links.end(), [&childId](const Selection *link) {
        return selectionMatches(*link, childId);
    });
}

bool LeaderAssociationService::affectsTraversesAssociations(const std::optional<QString> &affects)
{
    // A missing path never traverses anything.
    if (!affects)
        return false;
    const QStringList segments = affectsHead(*affects).split(u'.');
    return segments.contains(u"group"_qs) || segments.contains(u"associations"_qs);
}

bool LeaderAssociationService::associationAffectsIncludesSelf(const QString &affects)
{
    // Unlike affectsTraversesAssociations, an "associations" segment alone does not count here.
    return affectsHead(affects).split(u'.').contains(u"group"_qs);
}

// "group.entries.recursive.model.profiles.X" keeps only "model" and becomes
// "self.entries.recursive.model.profiles.X". A head with nothing left after dropping gives
// "self.entries.recursive.profiles.X".
QString LeaderAssociationService::normalizeAssociationAffects(const QString &affects)
{
    const qsizetype marker = affects.indexOf(kProfilesMarker);
    // Paths without the marker are returned as they are, even when their segments name group or
    // associations.
    if (marker < 0 || !affectsTraversesAssociations(affects))
        return affects;
    static const QSet<QString> dropped{u"group"_qs, u"associations"_qs, u"self"_qs, u"entries"_qs,
                                       u"recursive"_qs};
    QStringList kept;
    for (const QString &segment : affects.left(marker).split(u'.')) {
        if (!dropped.contains(segment))
            kept << segment;
    }
    QString result = QStringLiteral("self.entries.recursive");
    if (!kept.isEmpty())
        result += u'.' + kept.join(u'.');
    return result + affects.mid(marker);
}

bool LeaderAssociationService::modifierIsAssociationDriven(const Modifier &modifier)
{
    // Any one of the three tests is enough, and they are tried in this order.
    return affectsTraversesAssociations(modifier.affects) ||
           conditionsCountAssociations(orEmpty(modifier.conditions)) ||
           groupsCountAssociations(orEmpty(modifier.conditionGroups));
}

bool LeaderAssociationService::entryHasAssociationDrivenBuffs(const SelectionEntry &entry)
{
    for (const auto &modifier : orEmpty(entry.modifiers)) {
        if (modifierIsAssociationDriven(*modifier))
            return true;
    }
    // Only the modifiers held directly by each modifier group are checked, not groups nested
    // inside them.
    for (const auto &group : entry.modifierGroups) {
        for (const auto &modifier : group->modifiers) {
            if (modifierIsAssociationDriven(*modifier))
                return true;
        }
    }
    return false;
}

} // namespace kestrine
