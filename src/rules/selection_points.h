#pragma once

#include <QString>

namespace kestrine {

class Selection;

// The points of a selection with its children: each selection's cost of the points type times its
// number, cost texts read as real numbers and the sum rounded half away from zero.
[[nodiscard]] int selectionPoints(const Selection &selection, const QString &pointsTypeId);

} // namespace kestrine
