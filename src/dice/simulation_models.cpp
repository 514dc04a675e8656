#include "dice/simulation_models.h"

#include <cmath>

namespace kestrine {

const QStringList &monte_carlo_step::all()
{
    static const QStringList steps{attacks, hits, wounds, failedSaves, damage, modelsKilled};
    return steps;
}

namespace {

template <typename Record>
int stepValue(const Record &record, const QString &step)
{
    if (step == monte_carlo_step::attacks)
        return record.attacks;
    if (step == monte_carlo_step::hits)
        return record.hits;
    if (step == monte_carlo_step::wounds)
        return record.wounds;
    if (step == monte_carlo_step::failedSaves)
        return record.failedSaves;
    if (step == monte_carlo_step::damage)
        return static_cast<int>(std::lround(record.damage));
    if (step == monte_carlo_step::modelsKilled)
        return record.modelsKilled;
    return 0;
}

} // namespace

int MonteCarloWeaponResult::valueOf(const QString &step) const
{
    return stepValue(*this, step);
}

int MonteCarloRun::valueOf(const QString &step) const
{
    return stepValue(*this, step);
}

std::vector<int> MonteCarloResults::getDistributionForStep(const QString &step) const
{
    return distributions.value(step);
}

MonteCarloStatistics MonteCarloResults::getStatisticsForStep(const QString &step) const
{
    return statistics.value(step);
}

std::vector<int> MonteCarloResults::getWeaponDistributionForStep(const QString &weaponKey, const QString &step) const
{
    const auto weapon = weaponDistributions.constFind(weaponKey);
    return weapon == weaponDistributions.cend() ? std::vector<int>{} : weapon->value(step);
}

MonteCarloStatistics MonteCarloResults::getWeaponStatisticsForStep(const QString &weaponKey, const QString &step) const
{
    const auto weapon = weaponStatistics.constFind(weaponKey);
    return weapon == weaponStatistics.cend() ? MonteCarloStatistics{} : weapon->value(step);
}

} // namespace kestrine
