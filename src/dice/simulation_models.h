#pragma once

#include "foundation/json.h"
#include "gamedata/profile.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace kestrine {

// The six stages of an attack sequence, the keys of every distribution and statistic.
namespace monte_carlo_step {
inline const QString attacks = QStringLiteral("attacks");
inline const QString hits = QStringLiteral("hits");
inline const QString wounds = QStringLiteral("wounds");
inline const QString failedSaves = QStringLiteral("failedSaves");
inline const QString damage = QStringLiteral("damage");
inline const QString modelsKilled = QStringLiteral("modelsKilled");
[[nodiscard]] const QStringList &all();
} // namespace monte_carlo_step

// What one simulation is asked to roll. Workers get their own copy of it.
struct MonteCarloParameters final
{
    // The firing weapons in firing order; only names and characteristics are read.
    std::vector<Profile> weaponProfiles;
    // Models firing each weapon, by profile key; a weapon without an entry fires once.
    QHash<QString, int> profileCounts;
    // For an edited weapon (by its index in weaponProfiles), the key its count is stored under.
    QHash<int, QString> originalProfileKeys;
    // The dice target map of the defender; "toughness" and "number" are required.
    Json target = Json::object();
    // The calculator's modifier map.
    Json modifiers = Json::object();
    // Batch b rolls with seed + b; without a seed every batch is seeded from the system.
    std::optional<std::uint64_t> seed;
};

// One weapon's share of a simulated sequence.
struct MonteCarloWeaponResult final
{
    int attacks = 0;
    int hits = 0;
    int wounds = 0;
    int failedSaves = 0;
    double damage = 0.0;
    int modelsKilled = 0;

    // The value under a step key; damage taken to the nearest integer, 0 for an unknown step.
    [[nodiscard]] int valueOf(const QString &step) const;
    // The value of the step at this index of monte_carlo_step::all().
    [[nodiscard]] int valueAt(int stepIndex) const;
};

// Per-weapon results by profile key, in firing order; a key fired twice keeps one entry, the
// later result. A few weapons per run, so a list beats a hash table here.
class MonteCarloWeaponResults final
{
public:
    void insert(const QString &key, const MonteCarloWeaponResult &result);
    [[nodiscard]] const MonteCarloWeaponResult *find(const QString &key) const;
    // The result under the key, all zeros when there is none.
    [[nodiscard]] MonteCarloWeaponResult value(const QString &key) const;
    [[nodiscard]] const std::vector<std::pair<QString, MonteCarloWeaponResult>> &entries() const
    {
        return _entries;
    }

private:
    std::vector<std::pair<QString, MonteCarloWeaponResult>> _entries;
};

// The outcome of one simulated attack sequence.
struct MonteCarloRun final
{
    int attacks = 0;
    int hits = 0;
    int wounds = 0;
    int failedSaves = 0;
    double damage = 0.0;
    int modelsKilled = 0;
    MonteCarloWeaponResults perWeapon;
    // Losses per model group, for targets of two or more groups.
    std::optional<std::vector<int>> groupKills;

    [[nodiscard]] int valueOf(const QString &step) const;
    [[nodiscard]] int valueAt(int stepIndex) const;
};

// "mean", "median", "mode" and "stdDev" of one distribution.
using MonteCarloStatistics = QHash<QString, double>;

struct MonteCarloGroupResult final
{
    QString name;
    int models = 0;
    bool character = false;
    double meanKills = 0.0;
    double wipeProbability = 0.0;
};

// The statistics of a whole simulation; built once, then only read.
struct MonteCarloResults final
{
    QHash<QString, std::vector<int>> distributions;
    QHash<QString, MonteCarloStatistics> statistics;
    QHash<QString, QHash<QString, std::vector<int>>> weaponDistributions;
    QHash<QString, QHash<QString, MonteCarloStatistics>> weaponStatistics;
    QStringList weaponKeys;
    QHash<QString, QString> weaponNames;
    double killProbability = 0.0;
    std::vector<MonteCarloGroupResult> groupResults;
    // How many sequences the statistics rest on.
    int runCount = 0;

    [[nodiscard]] std::vector<int> getDistributionForStep(const QString &step) const;
    [[nodiscard]] MonteCarloStatistics getStatisticsForStep(const QString &step) const;
    [[nodiscard]] std::vector<int> getWeaponDistributionForStep(const QString &weaponKey,
                                                                const QString &step) const;
    [[nodiscard]] MonteCarloStatistics getWeaponStatisticsForStep(const QString &weaponKey,
                                                                  const QString &step) const;
};

} // namespace kestrine
