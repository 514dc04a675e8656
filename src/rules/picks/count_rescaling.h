#pragma once

#include "gamedata/selection.h"
#include "gamedata/selection_entry.h"

namespace kestrine {

// Removes the picks below the unit that are hidden now (own flag, an ancestor entry, the entry or
// its option group), children before their parents; true when any was removed.
bool assessHidden(Selection &unit, const SharedList<SelectionEntryGroup> &sharedGroups);

// After the option's number changed from oldCount, rescales everything below it proportionally
// (halves rounded away from zero).
void scaleContentsWithOption(Selection &option, qint64 oldCount);

// After a model stack's number changed by `change`, moves its wargear along group by group; split
// weapon groups spread the change instead.
void updateChildSelections(Selection &stack, const SelectionEntry &entry, qint64 change);

// The children grouped by their group id path (absent: the empty key), keys in first-seen order.
[[nodiscard]] std::vector<std::pair<QString, SelectionList>> childrenByEntryGroup(const Selection &selection);

// Upgrades of a whole model stack rather than per-model wargear: the name contains "upgrade".
[[nodiscard]] bool isUpgradeChild(const Selection &selection);

} // namespace kestrine
