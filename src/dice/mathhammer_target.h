#pragma once

#include "dice/target_group.h"
#include "dice/weapon_breakdown.h"
#include "foundation/json.h"

#include <optional>
#include <vector>

namespace kestrine {

// Operations on target maps: the one map format of every dice target.
class MathhammerTarget final
{
public:
    MathhammerTarget() = delete;

    // Never empty: stored (fingerprint-checked) or raw groups, else the flat statline.
    [[nodiscard]] static std::vector<TargetGroup> groupsOf(const Json &target);
    [[nodiscard]] static std::optional<std::vector<TargetGroup>> storedGroups(const Json &target);
    [[nodiscard]] static std::optional<std::vector<TargetGroup>> rawGroups(const Json &target);
    [[nodiscard]] static QString fingerprintOf(const Json &target);
    [[nodiscard]] static bool isComposite(const Json &target);
    [[nodiscard]] static bool hasCharacterGroup(const Json &target);

    // The normalised map that the engines read.
    [[nodiscard]] static Json resolve(const Json &target, const QString &fallbackName);
    // {"modifier", "type"}; also reads the AP option.
    [[nodiscard]] static Json parseHitModifierOption(const QString &option);
    // {"modifier", "type", "condition"}.
    [[nodiscard]] static Json parseWoundModifierOption(const QString &option);

    // The stored form of the target with these groups.
    [[nodiscard]] static Json withGroups(const Json &target, const std::vector<TargetGroup> &groups);
    [[nodiscard]] static std::vector<TargetGroup> defaultOrder(const std::vector<TargetGroup> &groups);
    [[nodiscard]] static int unitToughness(
        const std::vector<TargetGroup> &groups, const std::optional<std::vector<double>> &modelsLeft = std::nullopt);
    [[nodiscard]] static std::optional<double> pointsDestroyed(
        const Json &target, const std::optional<std::vector<double>> &groupKills, double modelsKilled);
    [[nodiscard]] static std::optional<std::vector<double>> groupKillsOf(const std::vector<WeaponBreakdown> &rows);
};

} // namespace kestrine
