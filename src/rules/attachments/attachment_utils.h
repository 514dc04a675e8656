#pragma once

#include "gamedata/selection.h"

#include <QString>

#include <functional>
#include <vector>

namespace kestrine {

class ArmyList;

// Re-points, force by force, each unit attached to a unit that is attached onward at the end of
// the chain. Chains that run into a cycle or an id no unit of the force carries stay as they are.
// True when an `attached` changed.
bool flattenAttachmentChains(ArmyList &list);

// The attached groups of a list: per target unit of a force, the units attached to it sorted by
// name, then the target. Units the filter refuses take no part; groups sorted by combined name.
[[nodiscard]] std::vector<SelectionList>
computeAttachmentGroups(const ArmyList &list, const std::function<bool(const Selection &)> &filter);

// The names joined with " + ".
[[nodiscard]] QString attachedUnitsCombinedName(const SelectionList &units);

} // namespace kestrine
