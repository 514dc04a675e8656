#pragma once

#include <QString>

namespace kestrine::editor_text {

// The points label of a cost in points, e.g. "1,250 pts".
QString pointsLabel(double points);

} // namespace kestrine::editor_text
