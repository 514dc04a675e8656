#pragma once

#include "gamedata/selection.h"
#include "gamedata/selection_entry.h"

#include <QString>

namespace kestrine {

// The named arguments of addDefaultSelectionsInGroup.
struct DefaultFillOptions final
{
    // Fill up to the group's minimum only: no optional wargear, no default beyond the shortfall.
    bool minFillOnly = false;
    // The "::" path of the enclosing groups of a nested group.
    QString parentGroupId;
    // How many of the receiver there are; scales group limits and "parent" constraints.
    qint64 parentNumber = 1;
    // The entry of the top-level selection, whose modifiers also bound the picks.
    const SelectionEntry *topLevelSelectionEntry = nullptr;
};

// Fills one option group below the receiver: its minimum picks and default entry, and under the
// Warhammer 40,000 heuristics the usual free wargear, nested groups, drones and unit sizes. Adds
// children to the receiver or raises the count of an existing child of the same entry. A group
// already being filled further up is not entered again. Reads the installed rules host.
void addDefaultSelectionsInGroup(Selection &receiver, const SelectionEntryGroup &group, Selection &topLevelSelection,
                                 const DefaultFillOptions &options = {});

// True when no rules host or no game system is loaded, or the loaded system is a 40k one.
[[nodiscard]] bool usesWh40kDefaultHeuristics();

} // namespace kestrine
