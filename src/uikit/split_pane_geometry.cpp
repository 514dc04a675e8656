/*
 * Divides a total width minus the divider between the primary and companion sides, clamping the
 * primary share so that each side gets the minimum width.
 */
#include "uikit/split_pane_geometry.h"

#include <algorithm>

namespace kestrine {

SplitPaneGeometry splitPaneGeometry(double totalWidth, double ratio, double minPaneWidth)
{
    SplitPaneGeometry g;
    g.available = std::max(0.0, totalWidth - kSplitDividerWidth);
    // For example, with total 309 and minimum 200, available is 300 and the minimum drops to 150.
    g.minimum = 2 * minPaneWidth > g.available ? g.available / 2 : minPaneWidth;
    g.primary = std::clamp(ratio * g.available, g.minimum, g.available - g.minimum);
    g.companion = g.available - g.primary;
    return g;
}

} // namespace kestrine
