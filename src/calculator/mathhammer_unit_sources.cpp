/*
 * Turns roster selections into attacking units for the calculator. unitsOf keeps the selections
 * that isUnit accepts in each force and collects units by the id in their "attached" field. It
 * then emits one attacker per unit that is not attached to another unit of the same force, with
 * its leaders appended as members. With leaders present, combinedSelection builds one selection
 * named after all members, and groupedOf merges their profiles. openFromBuilder hands a builder
 * selection and its other armed units to the launcher, and opponentList loads the saved opponent
 * roster.
 */
#include "calculator/mathhammer_unit_sources.h"

#include "calculator/mathhammer_launcher.h"

#include "games/opponent_list_store.h"


#include <QHash>

namespace kestrine {

namespace {

bool hasWeapons(const MathhammerAttacker &attacker)
{
    return !attacker.weapons().empty();
}

} // namespace

bool MathhammerUnitSources::isUnit(const Selection &selection)
{
    // A selection with no type counts as not a unit.
    const QString type = selection.type.value_or(QString());
    if (type != u"unit" && type != u"model")
        return false;
    // Without categories nothing can exclude the selection.
    if (!selection.categories)
        return true;
    for (const Category &category : *selection.categories) {
        if (category.primary && (category.name == u"Configuration" || category.name == u"Order of Battle"))
            return false;
    }
    return true;
}

SelectionPtr MathhammerUnitSources::combinedSelection(const SelectionList &members)
{
    // Members must not be empty; the first member supplies the id, so the attacker keeps the
    // unit's id.
    const SelectionPtr &unit = members.front();
    QStringList names;
    for (const SelectionPtr &member : members)
        names.append(member->name);
    // A unit "Squad" with the leader "Captain" is named "Squad + Captain".
    auto combined = std::make_shared<Selection>(unit->id, names.join(QStringLiteral(" + ")), unit->entryId, unit->number);
    combined->type = unit->type;
    combined->categories = unit->categories;
    combined->selections = members;
    return combined;
}

GroupedProfiles MathhammerUnitSources::groupedOf(const SelectionList &members)
{
    // Members must not be empty; a single member uses the plain grouping rather than the merge.
    if (members.size() < 2)
        return getAllProfilesGrouped(*members.front());
    const SelectionList others(members.begin() + 1, members.end());
    return getMergedProfilesForAttachedGroup(*members.front(), others);
}

MathhammerAttacker MathhammerUnitSources::attacker(const SelectionPtr &selection, MathhammerUnitSource source,
                                                   SelectionList members)
{
    // With no members given, the selection alone is the unit.
    if (members.empty())
        members = {selection};
    const GroupedProfiles grouped = groupedOf(members);
    return MathhammerAttacker::fromGrouped(selection, grouped, std::move(members), source);
}

MathhammerAttacker MathhammerUnitSources::attachedAttacker(const SelectionPtr &unit, const SelectionList &leaders)
{
    SelectionList members{unit};
    members.insert(members.end(), leaders.begin(), leaders.end());
    // Without leaders the unit's own selection is used rather than a combined one.
    const SelectionPtr selection = leaders.empty() ? unit : combinedSelection(members);
    return attacker(selection, MathhammerUnitSource::reference, members);
}

std::vector<MathhammerAttacker> MathhammerUnitSources::unitsOf(const ArmyList &list, MathhammerUnitSource source)
{
    std::vector<MathhammerAttacker> attackers;
    for (const ForcePtr &force : list.forces()) {
        SelectionList units;
        for (const SelectionPtr &selection : force->selections) {
            if (selection && isUnit(*selection))
                units.push_back(selection);
        }
        QHash<QString, SelectionList> leadersOf;
        QSet<QString> unitIds;
        for (const SelectionPtr &unit : units) {
            unitIds.insert(unit->id);
            const QString attached = unit->attached.value_or(QString());
            // Leaders are collected under the id of the unit they name, in roster order.
            if (!attached.isEmpty())
                leadersOf[attached].push_back(unit);
        }
        for (const SelectionPtr &unit : units) {
            const QString attached = unit->attached.value_or(QString());
            // A unit attached to another unit of this force is skipped because it joins that
            // unit's members. If it names an id outside the force, it stays an attacker of its
            // own.
            if (!attached.isEmpty() && unitIds.contains(attached))
                continue;
            SelectionList members{unit};
            const SelectionList leaders = leadersOf.value(unit->id);
            members.insert(members.end(), leaders.begin(), leaders.end());
            const SelectionPtr selection = leaders.empty() ? unit : combinedSelection(members);
            // Each bodyguard is followed by the leaders attached to it, which matches what
            // attachedAttacker builds for reference units.
            attackers.push_back(MathhammerAttacker::fromGrouped(selection, groupedOf(members), members, source));
        }
    }
    return attackers;
}

void MathhammerUnitSources::openFromBuilder(const SelectionPtr &selection, const ArmyListPtr &list)
{
    if (!selection || !list)
        return;
    const GroupedProfiles grouped = getAllProfilesGrouped(*selection);
    const QString openedId = selection->id;
    // The callable captures the list and the opened id, and it gathers the units only when it is
    // invoked.
    AttackerCandidates candidates = [list, openedId] {
        std::vector<MathhammerAttacker> others;
        for (const MathhammerAttacker &unit : unitsOf(*list, MathhammerUnitSource::ownList)) {
            // Leaves out the opened unit itself and every unit without weapons.
            if (unit.id() != openedId && hasWeapons(unit))
                others.push_back(unit);
        }
        return others;
    };
    // The opened unit's profiles are grouped from its selection alone, without any attached
    // leaders.
    MathhammerLauncher::open(std::move(candidates), list->gameSystemId, grouped, list, selection);
}

QCoro::Task<ArmyListPtr> MathhammerUnitSources::opponentList(QString gameSystemId)
{
    // The store is chosen by the game that the system id maps to.
    OpponentListStore store(OpponentListStore::gameOf(gameSystemId));
    co_await store.load();
    ArmyListPtr list = store.list;
    co_return list;
}

} // namespace kestrine
