#pragma once

#include "gamedata/profile.h"

#include <QString>

#include <optional>
#include <vector>

namespace kestrine {

struct MathhammerSimulationInputs;

// One column and line point of a distribution chart.
struct MonteCarloChartPoint final
{
    double value = 0.0;
    // Runs with exactly this value, and with at least it, in percent.
    double percent = 0.0;
    double cumulative = 0.0;

    bool operator==(const MonteCarloChartPoint &) const = default;
};

struct MonteCarloChartData final
{
    std::vector<MonteCarloChartPoint> points;
    double axisMin = 0.0;
    double axisMax = 0.0;
};

// The pure parts of the simulation view.
class MonteCarloViewRules final
{
public:
    MonteCarloViewRules() = delete;

    // None for an empty distribution.
    [[nodiscard]] static std::optional<MonteCarloChartData> chartData(const std::vector<int> &distribution);
    // "damage" with one decimal, every other step truncated to a whole number.
    [[nodiscard]] static QString medianText(const QString &step, double median);
    // Percentage of runs whose value is at least the median; 0 without runs.
    [[nodiscard]] static double chanceAtOrAboveMedian(const std::vector<int> &distribution, double median);
    [[nodiscard]] static QString stepLabel(const QString &step);
    [[nodiscard]] static bool hasOverallBlock(const QString &step);

    [[nodiscard]] static bool profilesChanged(const std::vector<Profile> &a, const std::vector<Profile> &b);
    // Whether new inputs of the view start a run: another weapon type, other profiles, other
    // prepared parameters or another target. The title alone never does.
    [[nodiscard]] static bool startsRun(const MathhammerSimulationInputs &old, const MathhammerSimulationInputs &next);
};

} // namespace kestrine
