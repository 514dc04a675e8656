/*
 * Puts the six attack-sequence steps in one fixed order. Both a whole run and one weapon's share
 * can then be read by step name or by index in that order. Per-weapon results are kept in a small
 * keyed list that replaces entries in place. The results getters return empty values for an
 * unknown step or weapon and do not insert it.
 */
#include "dice/simulation_models.h"

#include <cmath>

namespace kestrine {

const QStringList &monte_carlo_step::all()
{
    // valueAt uses this order as its index: attacks is 0 and modelsKilled is 5.
    static const QStringList steps{attacks, hits, wounds, failedSaves, damage, modelsKilled};
    return steps;
}

namespace {

// Shared by MonteCarloRun and MonteCarloWeaponResult, which have the same field names. Damage is
// rounded half away from zero, so 2.5 reads as 3.
template <typename Record> int stepValueAt(const Record &record, int stepIndex)
{
    switch (stepIndex) {
    case 0:
        return record.attacks;
    case 1:
        return record.hits;
    case 2:
        return record.wounds;
    case 3:
        return record.failedSaves;
    case 4:
        return static_cast<int>(std::lround(record.damage));
    case 5:
        return record.modelsKilled;
    default:
        return 0;
    }
}

template <typename Record> int stepValue(const Record &record, const QString &step)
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

int MonteCarloWeaponResult::valueAt(int stepIndex) const
{
    return stepValueAt(*this, stepIndex);
}

int MonteCarloRun::valueAt(int stepIndex) const
{
    return stepValueAt(*this, stepIndex);
}

void MonteCarloWeaponResults::insert(const QString &key, const MonteCarloWeaponResult &result)
{
    // Searches the list in order. A repeated key overwrites its result but keeps its first
    // position.
    for (auto &entry : _entries) {
        if (entry.first == key) {
            entry.second = result;
            return;
        }
    }
    _entries.emplace_back(key, result);
}

// The returned pointer points into the vector, so a later insert that grows the vector invalidates
// it.
const MonteCarloWeaponResult *MonteCarloWeaponResults::find(const QString &key) const
{
    for (const auto &entry : _entries) {
        if (entry.first == key)
            return &entry.second;
    }
    return nullptr;
}

MonteCarloWeaponResult MonteCarloWeaponResults::value(const QString &key) const
{
    const MonteCarloWeaponResult *result = find(key);
    return result ? *result : MonteCarloWeaponResult{};
}

std::vector<int> MonteCarloResults::getDistributionForStep(const QString &step) const
{
    // QHash::value returns a default, empty vector for a missing step without inserting it.
    return distributions.value(step);
}

MonteCarloStatistics MonteCarloResults::getStatisticsForStep(const QString &step) const
{
    return statistics.value(step);
}

std::vector<int> MonteCarloResults::getWeaponDistributionForStep(const QString &weaponKey,
                                                                 const QString &step) const
{
    // constFind keeps a missing weapon key from being inserted; the result for it is empty.
    const auto weapon = weaponDistributions.constFind(weaponKey);
    return weapon == weaponDistributions.cend() ? std::vector<int>{} : weapon->value(step);
}

MonteCarloStatistics MonteCarloResults::getWeaponStatisticsForStep(const QString &weaponKey,
                                                                   const QString &step) const
{
    const auto weapon = weaponStatistics.constFind(weaponKey);
    return weapon == weaponStatistics.cend() ? MonteCarloStatistics{} : weapon->value(step);
}

} // namespace kestrine
