#pragma once

#include "dice/mathhammer_engine.h"
#include "dice/target_group.h"
#include "foundation/json.h"
#include "gamedata/handles.h"

#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace kestrine {

// A weapon profile and the number of models that fire it.
using FiringWeapon = std::pair<Shared<Profile>, int>;

// The change single-use rerolls and flips make to one weapon.
struct SingleUseDelta final
{
    double dev = 0.0;
    double facing = 0.0;
    double hits = 0.0;
    double wounds = 0.0;
};

// Orders weapons for a target of several model groups.
class FiringOrder final
{
public:
    FiringOrder() = delete;

    [[nodiscard]] static std::vector<int> automatic(const std::vector<std::map<int, double>> &distributions,
        const std::vector<TargetGroup> &groups, const std::vector<bool> &precisionFlags, bool aimsPrecision);
    [[nodiscard]] static std::vector<int> withManual(const QStringList &keys, const std::vector<int> &automaticOrder,
        const std::optional<QStringList> &manualOrder);
};

// Per-weapon results against a target of two or more model groups, weapon after weapon over one
// expected defender.
class MathhammerComposite final
{
public:
    explicit MathhammerComposite(const MathhammerEngine &engine);

    [[nodiscard]] std::vector<WeaponBreakdown> breakdowns(
        const std::vector<FiringWeapon> &weapons, const Json &target, int globalFeelNoPain) const;
    [[nodiscard]] bool aimsPrecision(
        const std::vector<FiringWeapon> &weapons, const Json &target, int globalFeelNoPain = 0) const;
    [[nodiscard]] std::optional<int> singleUseWeapon(const std::vector<FiringWeapon> &weapons, const Json &target) const;
    [[nodiscard]] PreSaveRecord preSave(const Profile &profile, int count, int toughness, const Json &target) const;
    [[nodiscard]] int saveNeeded(
        const Profile &profile, const TargetGroup &group, const QStringList &keywords, const Json &target) const;
    [[nodiscard]] std::pair<int, std::vector<SingleUseDelta>> singleUseDeltas(const std::vector<FiringWeapon> &weapons,
        const std::vector<PreSaveRecord> &records, const QStringList &targetKeywords, int targetDamageModifier) const;

    // The weapons in firing order; fewer than two come back unchanged.
    [[nodiscard]] std::vector<FiringWeapon> order(const std::vector<FiringWeapon> &weapons, const Json &target,
        const std::optional<QStringList> &manualOrder) const;
    [[nodiscard]] static QStringList occurrenceKeys(const QStringList &names);

private:
    [[nodiscard]] std::map<int, double> damageDistribution(const Profile &profile, int targetDamageModifier) const;
    [[nodiscard]] std::optional<int> bestSingleUse(
        const std::vector<FiringWeapon> &weapons, const std::vector<PreSaveRecord> &records) const;

    const MathhammerEngine &_engine;
};

} // namespace kestrine
