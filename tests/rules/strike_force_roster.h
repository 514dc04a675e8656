#pragma once

#include "rules/defaults/default_build_repair.h"
#include "rules/picks/entry_candidate_finder.h"
#include "rules/picks/force_building.h"
#include "rules/engine/rules_host.h"
#include "rules/picks/selection_edits.h"

#include "gamedata/army_list.h"

#include <QStringList>

#include <memory>
#include <stdexcept>

namespace kestrine::test {

// The sixteen units of a 1,980-point Space Marines Strike Force over the 10th-edition data, in the
// order they are added, each at its default build.
inline const QStringList kStrikeForceUnits{
    QStringLiteral("Captain"),
    QStringLiteral("Captain in Terminator Armour"),
    QStringLiteral("Librarian"),
    QStringLiteral("Chaplain in Terminator Armour"),
    QStringLiteral("Lieutenant"),
    QStringLiteral("Intercessor Squad"),
    QStringLiteral("Intercessor Squad"),
    QStringLiteral("Tactical Squad"),
    QStringLiteral("Assault Intercessor Squad"),
    QStringLiteral("Hellblaster Squad"),
    QStringLiteral("Terminator Squad"),
    QStringLiteral("Redemptor Dreadnought"),
    QStringLiteral("Repulsor Executioner"),
    QStringLiteral("Land Raider"),
    QStringLiteral("Gladiator Lancer"),
    QStringLiteral("Predator Destructor"),
};

inline const QString kSpaceMarinesFaction = QStringLiteral("Imperium - Adeptus Astartes - Space Marines");

// The host's linked entry of the name; throws when the data has none.
inline Shared<SelectionEntry> linkedEntryNamed(const RulesHost &host, const QString &name)
{
    for (const auto &entry : host.selectionEntriesFromLinks) {
        if (entry->name == name)
            return entry;
    }
    throw std::runtime_error("no linked entry " + name.toStdString());
}

// Picks the named option below the unit the way the selection editor does (a Warlord pick
// included); false when the unit's entry offers no such option.
inline bool pickOption(RulesHost &host, Selection &unit, const QString &name)
{
    const Shared<SelectionEntry> entry = host.getSharedEntryForSelection(unit);
    for (const auto &candidate : EntryCandidateFinder::childCandidates(*entry)) {
        if (candidate.entry->name != name)
            continue;
        AddSelectionOptions add;
        if (!candidate.link.isEmpty())
            add.entryLinkId = candidate.link;
        add.selectionEntryGroupId = candidate.group;
        add.topLevelSection = &unit;
        add.warlordAllowed = true;
        addSelectionToSelection(unit, candidate.entry, add);
        return true;
    }
    return false;
}

// Installs the default-build repair that the application's start-up installs for as long as it
// lives, then puts back the previous state (none).
struct ApplicationDefaultBuildRepair
{
    ApplicationDefaultBuildRepair() { DefaultBuildRepair::install(); }
    ~ApplicationDefaultBuildRepair() { setDefaultBuildRepair({}); }
    ApplicationDefaultBuildRepair(const ApplicationDefaultBuildRepair &) = delete;
    ApplicationDefaultBuildRepair &operator=(const ApplicationDefaultBuildRepair &) = delete;
};

// Adds the Strike Force's units to the force through the engine's add operation, `copies` times
// over. `wait` runs one task to its end.
template <typename Wait> void addStrikeForceUnits(const RulesHost &host, const ForcePtr &force, Wait wait,
                                                  int copies = 1)
{
    for (int copy = 0; copy < copies; ++copy) {
        for (const QString &name : kStrikeForceUnits)
            wait(addSelectionFromEntry(force, linkedEntryNamed(host, name)));
    }
}

// A new list on the host with one "Army Roster" force (its configuration at the defaults: Gladius
// Task Force, Strike Force) holding the Strike Force's units `copies` times over, added as the
// application adds them (default builds repaired), with the first Captain as Warlord. The host
// holds the loaded Space Marines data and the list afterwards.
template <typename Wait> std::shared_ptr<ArmyList> buildStrikeForce(RulesHost &host, Wait wait, int copies = 1)
{
    ArmyList::Fields fields;
    fields.gameSystemId = host.gameSystem().value()->id;
    auto list = std::make_shared<ArmyList>(fields);
    host.armyList().setValue(list);
    for (const auto &entry : host.gameSystem().value()->forceEntries) {
        if (entry->name == u"Army Roster")
            wait(addForceFromEntry(list, entry, host.gameSystem().value(), kSpaceMarinesFaction));
    }
    if (list->forces().empty())
        throw std::runtime_error("no Army Roster force");
    const ForcePtr force = list->forces().front();
    {
        const ApplicationDefaultBuildRepair repair;
        addStrikeForceUnits(host, force, wait, copies);
    }
    for (const auto &unit : force->selections) {
        if (unit->name != u"Captain")
            continue;
        if (!pickOption(host, *unit, QStringLiteral("Warlord")))
            throw std::runtime_error("the Captain offers no Warlord pick");
        break;
    }
    return list;
}

} // namespace kestrine::test
