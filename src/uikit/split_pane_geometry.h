#pragma once

namespace kestrine {

inline constexpr double kSplitDividerWidth = 9;

// The widths of a split pane's sides for a total width, the primary view's ratio and the
// companion's minimum width (lowered to half the room when both minimums do not fit).
struct SplitPaneGeometry
{
    double available = 0;
    double minimum = 0;
    double primary = 0;
    double companion = 0;
};

[[nodiscard]] SplitPaneGeometry splitPaneGeometry(double totalWidth, double ratio,
                                                  double minPaneWidth);

} // namespace kestrine
