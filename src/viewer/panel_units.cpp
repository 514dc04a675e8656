/*
 * Decides which units of a force the viewer's panel shows, and how kill taps and counter rows act
 * on them. PanelUnits keeps references to a RosterGrouping and to the caller's killed-id set, so
 * both must outlive it, and every query reads them fresh. An attachment group with two or more
 * living members becomes one combined selection built by the grouping, and all of its member ids
 * are then kept out of the category cards. decideKillTap, forceOf and findSelectionInArmyList
 * search a whole ArmyList. counterRows splits keys of the form "<counter> (<unit>)" and resolves
 * each row to the selection whose counter it reads and changes.
 */
#include "viewer/panel_units.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace kestrine {

namespace {

// Stable, so units with equal names keep their input order.
void sortByName(SelectionList &selections)
{
    std::stable_sort(selections.begin(), selections.end(),
                     [](const SelectionPtr &a, const SelectionPtr &b) { return a->name < b->name; });
}

// Only a category flagged primary counts; a non-primary entry with the same id does not, and a
// selection without a category list never matches.
bool hasPrimaryCategory(const Selection &selection, const QString &categoryId)
{
    if (!selection.categories)
        return false;
    return std::any_of(selection.categories->begin(), selection.categories->end(),
                       [&](const Category &c) { return c.primary && c.entryId == categoryId; });
}

// Pre-order depth-first search: the node itself, then each child subtree in order, returning the
// first hit; the argument must be non-null since it is dereferenced.
SelectionPtr findIn(const SelectionPtr &selection, const QString &id)
{
    if (selection->id == id)
        return selection;
    if (!selection->selections)
        return nullptr;
    for (const SelectionPtr &child : *selection->selections) {
        if (SelectionPtr found = findIn(child, id))
            return found;
    }
    return nullptr;
}

} // namespace

PanelUnits::PanelUnits(RosterGrouping &grouping, const QSet<QString> &killedIds, bool crusade)
    : _grouping(grouping)
    , _killed(killedIds)
    , _crusade(crusade)
{
}

// Keeps group order, so the front of the result is the first member not in the killed set.
SelectionList PanelUnits::livingMembers(const AttachmentGroup &group) const
{
    SelectionList living;
    for (const SelectionPtr &member : group.members) {
        if (!isKilled(member->id))
            living.push_back(member);
    }
    return living;
}

// Collects every member id, dead ones included, of each group with at least two living members.
// For a group of three with one killed, all three ids are returned, so the dead member is not
// listed under its category either. A group with one survivor contributes nothing, and that
// survivor shows as an ordinary unit.
QSet<QString> PanelUnits::groupedIds(const Force &force) const
{
    QSet<QString> ids;
    for (const AttachmentGroup &group : _grouping.attachmentGroups(force)) {
        if (livingMembers(group).size() < 2)
            continue;
        for (const SelectionPtr &member : group.members)
            ids.insert(member->id);
    }
    return ids;
}

// Outside crusade mode every selection is listable; in crusade mode only deployed ones are.
bool PanelUnits::listable(const Selection &selection) const
{
    return !_crusade || selection.isDeployed();
}

SelectionList PanelUnits::findAttachedUnits(const Force &force) const
{
    SelectionList combined;
    for (const AttachmentGroup &group : _grouping.attachmentGroups(force)) {
        const SelectionList living = livingMembers(group);
        // The combined selection is built from living members only, so a killed member drops out
        // of the tile.
        if (living.size() >= 2)
            combined.push_back(_grouping.buildCombinedSelection(living));
    }
    sortByName(combined);
    return combined;
}

// A group whose members are all killed comes first as one combined tile. Every other killed
// top-level selection follows singly in force order, including the dead member of a partly living
// group. Groups are not sorted by name here.
SelectionList PanelUnits::killedUnits(const Force &force) const
{
    SelectionList killed;
    QSet<QString> noted;
    for (const AttachmentGroup &group : _grouping.attachmentGroups(force)) {
        const bool allDead = std::all_of(group.members.begin(), group.members.end(),
                                         [this](const SelectionPtr &m) { return isKilled(m->id); });
        if (!allDead)
            continue;
        killed.push_back(_grouping.buildCombinedSelection(group.members));
        for (const SelectionPtr &member : group.members)
            noted.insert(member->id);
    }
    for (const SelectionPtr &selection : force.selections) {
        if (isKilled(selection->id) && !noted.contains(selection->id))
            killed.push_back(selection);
    }
    return killed;
}

// The Attached Units card lists only listable combined tiles in units but every combined tile in
// pointUnits, and it is added only when at least one tile is listable.
std::vector<PanelUnits::CategoryCard> PanelUnits::categoryCards(const Force &force,
                                                                const CategoryHeadings &headings) const
{
    std::vector<CategoryCard> cards;
    const QSet<QString> grouped = groupedIds(force);
    const SelectionList attached = findAttachedUnits(force);
    SelectionList shownAttached;
    for (const SelectionPtr &unit : attached) {
        if (listable(*unit))
            shownAttached.push_back(unit);
    }
    if (!shownAttached.empty())
        cards.push_back({kAttachedUnitsId, u"Attached Units"_s, shownAttached, attached});
    // Without headings only the attached card can be returned.
    if (!headings)
        return cards;
    for (const Shared<CategoryEntry> &category : *headings) {
        if (category->name == u"Configuration" || category->name == u"Order of Battle")
            continue;
        // present is set by any listable ungrouped unit in the category, dead or not, so a
        // category whose units are all killed still gets a card with an empty list.
        bool present = false;
        SelectionList units;
        for (const SelectionPtr &selection : force.selections) {
            if (grouped.contains(selection->id) || !listable(*selection)
                || !hasPrimaryCategory(*selection, category->id))
                continue;
            present = true;
            if (!isKilled(selection->id))
                units.push_back(selection);
        }
        if (!present)
            continue;
        sortByName(units);
        cards.push_back({category->id, category->name, units, units});
    }
    return cards;
}

// An explicit attached id is looked up among the force's top-level selections. Otherwise, if the
// selection's id matches a combined tile, the main unit is the top-level selection named by the
// text before the first " + ": "A + B" gives "A".
SelectionPtr PanelUnits::mainUnitForAttached(const Selection &selection, const Force &force) const
{
    const auto byId = [&](const QString &id) -> SelectionPtr {
        const auto found = std::find_if(force.selections.begin(), force.selections.end(),
                                        [&](const SelectionPtr &s) { return s->id == id; });
        return found == force.selections.end() ? nullptr : *found;
    };
    // An empty attached string counts as absent and falls through to the combined-tile lookup.
    if (selection.attached && !selection.attached->isEmpty())
        return byId(*selection.attached);
    for (const SelectionPtr &combined : findAttachedUnits(force)) {
        if (combined->id != selection.id)
            continue;
        const qsizetype plus = combined->name.indexOf(u" + "_s);
        if (plus < 0)
            return nullptr;
        const QString main = combined->name.left(plus);
        const auto found = std::find_if(force.selections.begin(), force.selections.end(),
                                        [&](const SelectionPtr &s) { return s->name == main; });
        return found == force.selections.end() ? nullptr : *found;
    }
    return nullptr;
}

// A killed selection that is the bodyguard of a group whose members are all dead revives the whole
// group; any other killed selection revives alone. A living selection that is the first living
// member of a group with two or more living members offers those members to choose from; otherwise
// it is killed alone. When no force holds the id, no groups are found.
KillTap decideKillTap(const Selection &selection, const ArmyList &list, const RosterGrouping &grouping,
                      const QSet<QString> &killedIds)
{
    const ForcePtr force = forceOf(list, selection.id);
    std::vector<AttachmentGroup> groups;
    if (force)
        groups = grouping.attachmentGroups(*force);
    if (killedIds.contains(selection.id)) {
        for (const AttachmentGroup &group : groups) {
            if (group.bodyguardId != selection.id)
                continue;
            const bool allDead = std::all_of(group.members.begin(), group.members.end(),
                                             [&](const SelectionPtr &m) { return killedIds.contains(m->id); });
            if (allDead)
                return {KillTap::Kind::ReviveGroup, group.members};
        }
        return {KillTap::Kind::ReviveOne, {}};
    }
    for (const AttachmentGroup &group : groups) {
        SelectionList living;
        for (const SelectionPtr &member : group.members) {
            if (!killedIds.contains(member->id))
                living.push_back(member);
        }
        if (living.size() >= 2 && living.front()->id == selection.id)
            return {KillTap::Kind::ChooseFromGroup, living};
    }
    return {KillTap::Kind::KillOne, {}};
}

ForcePtr forceOf(const ArmyList &list, const QString &selectionId)
{
    // Checks top-level selections only, taking forces in list order.
    for (const ForcePtr &force : list.forces()) {
        if (std::any_of(force->selections.begin(), force->selections.end(),
                        [&](const SelectionPtr &s) { return s->id == selectionId; }))
            return force;
    }
    return nullptr;
}

SelectionPtr findSelectionInArmyList(const ArmyList &list, const QString &id)
{
    // Forces in list order, each top-level selection searched with its nested selections depth
    // first.
    for (const ForcePtr &force : list.forces()) {
        for (const SelectionPtr &selection : force->selections) {
            if (SelectionPtr found = findIn(selection, id))
                return found;
        }
    }
    return nullptr;
}

qint64 CounterRow::value() const
{
    // Zero when there is no target, no counter map, or no entry for targetKey.
    return target && target->counters ? target->counters->value(targetKey, 0) : 0;
}

void CounterRow::increment() const
{
    // A row without a target cannot change anything.
    if (target)
        target->incrementCounter(targetKey);
}

void CounterRow::decrement() const
{
    if (target)
        target->decrementCounter(targetKey);
}

// Returns no rows when the selection has no counters. A name containing " + " marks a combined
// tile.
std::vector<CounterRow> counterRows(const SelectionPtr &selection, const ArmyList &list, const RosterGrouping &grouping)
{
    std::vector<CounterRow> rows;
    if (!selection->counters || selection->counters->isEmpty())
        return rows;
    const bool combined = selection->name.contains(u" + "_s);
    const SelectionList members = grouping.membersOf(selection);
    for (const auto &[key, value] : *selection->counters) {
        CounterRow row;
        row.key = key;
        row.counterName = key;
        // Splits on the last " (": "Wounds (Captain)" gives counter "Wounds" and unit "Captain";
        // mid skips the two characters " (" and chopped drops the final character.
        const qsizetype open = key.lastIndexOf(u" ("_s);
        if (open >= 0) {
            row.counterName = key.left(open);
            row.unitName = key.mid(open + 2).chopped(1);
        }
        // On a combined tile a per-member key targets that member's plain counter name.
        if (combined && row.unitName) {
            row.targetKey = row.counterName;
            // The recorded member first; only without one the first top-level unit of that name.
            for (const SelectionPtr &member : members) {
                if (member->name == *row.unitName && member->counters && member->counters->contains(row.counterName)) {
                    row.target = member;
                    break;
                }
            }
            // This pass assigns only while no target is set, so the first matching unit in force
            // order wins.
            for (const ForcePtr &force : list.forces()) {
                for (const SelectionPtr &unit : force->selections) {
                    if (!row.target && unit->name == *row.unitName && unit->counters
                        && unit->counters->contains(row.counterName))
                        row.target = unit;
                }
            }
        } else {
            // Otherwise the whole key is used on the selection itself, found again in the list by
            // id, or null if it is absent.
            row.targetKey = key;
            row.target = findSelectionInArmyList(list, selection->id);
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

} // namespace kestrine
