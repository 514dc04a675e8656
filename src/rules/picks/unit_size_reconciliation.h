#pragma once

#include <QSet>
#include <QString>

namespace kestrine {

class Selection;
struct SelectionEntry;

// Brings a unit back in line with its chosen size: with `sizeSelectionChanged`, option groups that
// the size controls and whose model count left their range are cleared and refilled with their
// minimum; model entries whose limits the size controls are reset to their minimum when out of
// range. Does nothing for an empty id set. Reads the installed rules host.
void reconcileSizeModelGroups(Selection &unit, const SelectionEntry &entry,
                              const QSet<QString> &sizeControlledConstraintIds, bool sizeSelectionChanged);

} // namespace kestrine
