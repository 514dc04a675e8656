#pragma once

#include "gamedata/army_list.h"
#include "gamedata/game_system.h"
#include "gamedata/selection_entry.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>

namespace kestrine {

// Adds a force for the force entry to the list and, for 40k data, the configuration entries every
// list of that kind starts with ("Show/Hide Options", detachment, battle size or Order of Battle);
// for other systems the linked entries the data requires. Completes when all are added. Reads the
// installed rules host and fails as rulesHost() does without one, keeping what was added.
QCoro::Task<> addForceFromEntry(ArmyListPtr list, Shared<ForceEntry> forceEntry, Shared<GameSystem> gameSystem,
                                QString catalogueName);

// Makes a new top-level unit of the force from the entry, with its modifiers applied, its saved
// default or its default picks, size defaults and repairs, appends it and calls the callback.
// The rules host's selected selection holds the new unit afterwards. An error before the unit is
// appended leaves the force unchanged.
QCoro::Task<> addSelectionFromEntry(ForcePtr force, Shared<SelectionEntry> entry,
                                    std::function<void()> callback = {});

// The default-build repair of a unit just added without a saved default; the repairs install it
// once at start-up, and without one nothing is repaired.
using DefaultBuildRepairFunction = std::function<void(Selection &unit, Force &force)>;
void setDefaultBuildRepair(DefaultBuildRepairFunction repair);

} // namespace kestrine
