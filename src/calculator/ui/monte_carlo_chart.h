#pragma once

#include "calculator/monte_carlo_chart_data.h"

class QChart;

namespace kestrine {

// The distribution chart of a step: a column series against the right value axis and the
// cumulative line against the left 0 to 100 axis, over a numeric axis of fixed range.
[[nodiscard]] QChart *makeMonteCarloChart(const MonteCarloChartData &data);

} // namespace kestrine
