/*
 * Turns the per-run results of a simulation into chart points, axis bounds and labels, and decides
 * when changed view inputs call for a new run. chartData() tallies each value, then builds
 * "exactly" and "at least" percentages in one pass from the highest value down. startsRun() checks
 * cheap differences first and compares profiles by their contents before it falls back to the
 * parameters' own inequality and the target.
 */
#include "calculator/monte_carlo_chart_data.h"

#include "calculator/mathhammer_screen_model.h"

#include <QHash>

#include <algorithm>
#include <map>

namespace kestrine {

std::optional<MonteCarloChartData> MonteCarloViewRules::chartData(const std::vector<int> &distribution)
{
    if (distribution.empty())
        return std::nullopt;
    // std::map keeps values ascending, so begin() is the smallest value and rbegin() the largest.
    std::map<int, int> counts;
    for (int value : distribution)
        ++counts[value];
    const double runs = double(distribution.size());
    MonteCarloChartData data;
    double running = 0.0;
    std::vector<MonteCarloChartPoint> descending;
    // Walking from the highest value makes the running sum the share of runs at or above each
    // value. For {1,1,2,3}: 3 gives 25/25, 2 gives 25/50, 1 gives 50/100.
    for (auto it = counts.rbegin(); it != counts.rend(); ++it) {
        const double share = it->second / runs * 100.0;
        running += share;
        // Clamping keeps floating-point drift in the sum from pushing the last cumulative value
        // past 100.
        descending.push_back({double(it->first), share, std::clamp(running, 0.0, 100.0)});
    }
    // Reversed so the points are stored in ascending value order.
    data.points.assign(descending.rbegin(), descending.rend());
    // Half a unit of margin on each side so the end columns are not cut off, with the lower bound
    // never below 0. Values 0..7 give an axis of 0..7.5.
    data.axisMin = std::max(0.0, counts.begin()->first - 0.5);
    data.axisMax = counts.rbegin()->first + 0.5;
    return data;
}

QString MonteCarloViewRules::medianText(const QString &step, double median)
{
    if (step == u"damage")
        return QString::number(median, 'f', 1);
    // The cast truncates toward zero, so 2.7 shows as "2".
    return QString::number(qint64(median));
}

double MonteCarloViewRules::chanceAtOrAboveMedian(const std::vector<int> &distribution, double median)
{
    if (distribution.empty())
        return 0.0;
    // Each whole-number result is compared against the fractional median, so with a median of 2.5
    // only runs of 3 or more count.
    const auto count = std::count_if(distribution.begin(), distribution.end(), [median](int v) { return v >= median; });
    return double(count) / double(distribution.size()) * 100.0;
}

QString MonteCarloViewRules::stepLabel(const QString &step)
{
    static const QHash<QString, QString> labels = {
        {QStringLiteral("attacks"), QStringLiteral("Attacks")},        {QStringLiteral("hits"), QStringLiteral("Hits")},
        {QStringLiteral("wounds"), QStringLiteral("Wounds")},          {QStringLiteral("failedSaves"), QStringLiteral("Failed Saves")},
        {QStringLiteral("damage"), QStringLiteral("Damage")},          {QStringLiteral("modelsKilled"), QStringLiteral("Models Killed")},
    };
    // An unknown step is returned as its own label.
    return labels.value(step, step);
}

bool MonteCarloViewRules::hasOverallBlock(const QString &step)
{
    return step == u"damage" || step == u"modelsKilled";
}

bool MonteCarloViewRules::profilesChanged(const std::vector<Profile> &a, const std::vector<Profile> &b)
{
    if (&a == &b)
        return false;
    if (a.size() != b.size())
        return true;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Profiles are compared by position, then by characteristics as name-to-value maps, so
        // reordered characteristics are not a change. With duplicate names, the later value
        // replaces the earlier one in the map.
        if (a[i].name != b[i].name || a[i].characteristics.size() != b[i].characteristics.size())
            return true;
        QHash<QString, QString> first;
        QHash<QString, QString> second;
        for (const Characteristic &c : a[i].characteristics)
            first.insert(c.name, c.value);
        for (const Characteristic &c : b[i].characteristics)
            second.insert(c.name, c.value);
        if (first.size() != second.size())
            return true;
        for (auto it = first.begin(); it != first.end(); ++it) {
            const auto other = second.constFind(it.key());
            if (other == second.constEnd() || *other != it.value())
                return true;
        }
    }
    return false;
}

bool MonteCarloViewRules::startsRun(const MathhammerSimulationInputs &old, const MathhammerSimulationInputs &next)
{
    if (old.isRanged != next.isRanged)
        return true;
    // When either side has no parameters, a run starts unless both lack them.
    if (!old.parameters || !next.parameters)
        return old.parameters != next.parameters;
    if (profilesChanged(old.parameters->weaponProfiles, next.parameters->weaponProfiles))
        return true;
    // Reached only when the profile contents are equal, so this catches differences outside the
    // profiles.
    if (old.parameters != next.parameters)
        return true;
    return old.target != next.target;
}

} // namespace kestrine
