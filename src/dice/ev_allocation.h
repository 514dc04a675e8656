#pragma once

#include "dice/ev_defender.h"

#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace kestrine {

// What one weapon did to a multi-group defender, in expected values.
struct EvWeaponOutcome final
{
    double failedSaves = 0.0;
    double mortalWounds = 0.0;
    double damage = 0.0;
    double mortalDamage = 0.0;
    std::vector<double> groupKills;
};

// Expected failed saves and damage of one weapon, walked over the groups of an EvDefender.
class EvAllocation final
{
public:
    EvAllocation() = delete;

    using Distribution = std::map<int, double>;
    // (group, wounds to remove, mortal) -> expected rolls to remove them from one model.
    using RollsCallback = std::function<double(int, int, bool)>;
    // group -> roll the save needs; 7 or more: no save.
    using SaveCallback = std::function<int(int)>;
    using FaceWalk = std::vector<std::pair<double, double>>;

    [[nodiscard]] static double rollsPerModel(int count, const Distribution &distribution, double fnp = 0.0);
    [[nodiscard]] static Distribution withDamageReroll(
        const Distribution &distribution, int wounds, std::optional<double> mean = std::nullopt);
    static EvWeaponOutcome walkWeapon(EvDefender &defender, bool precision, const RollsCallback &rollsPerModel,
        const SaveCallback &saveNeeded, double attacks, double devastating, double facing);

    [[nodiscard]] static FaceWalk faceWalk(
        const std::vector<double> &budgets, const std::vector<int> &saves, double facing, double attacks);
    [[nodiscard]] static FaceWalk exactFaceWalk(
        const std::vector<double> &counts, const std::vector<double> &budgets, const std::vector<int> &saves);
    [[nodiscard]] static FaceWalk evenFaceWalk(
        const std::vector<double> &budgets, const std::vector<int> &saves, double facing);
    [[nodiscard]] static double choose(int n, int k);
};

} // namespace kestrine
