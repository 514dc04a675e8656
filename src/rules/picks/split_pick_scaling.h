#pragma once

#include "gamedata/selection.h"
#include "gamedata/selection_entry.h"

#include <optional>

namespace kestrine::SplitPickScaling {

// A group in which the models of one stack took different weapons (3 bolters, 2 flamers).
[[nodiscard]] bool isSplit(const SelectionEntryGroup *group, const SelectionList &picks, qint64 modelsBefore);
// Spreads a model-count change over the picks of a split group: growth goes to the standard
// option, shrinkage comes from it first and then from the largest picks.
void scale(Selection &stack, const SelectionEntryGroup *group, const SelectionList &picks, qint64 modelsBefore,
           qint64 change);
// The smallest "max" parent limit on selections of at least 0.
[[nodiscard]] std::optional<qint64> perModelMax(const SelectionEntryGroup *group);
// The group the path ends in, below the entry or reached through group links.
[[nodiscard]] const SelectionEntryGroup *groupFor(const SelectionEntry &entry, const QString &path,
                                                  const SharedList<SelectionEntryGroup> *sharedGroups);

} // namespace kestrine::SplitPickScaling
