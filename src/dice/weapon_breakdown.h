#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace kestrine {

// Expected results of one weapon profile, fired by `count` models, against one target.
struct WeaponBreakdown final
{
    QString name;
    int count = 0;
    double attacks = 0.0;
    double hits = 0.0;
    double wounds = 0.0;
    double failedSaves = 0.0;
    double devWounds = 0.0;
    double devDamage = 0.0;
    double damage = 0.0;
    double modelsKilled = 0.0;
    // Kills per model group of a composite target, in group order.
    std::optional<std::vector<double>> groupKills;

    [[nodiscard]] double totalWoundsToDamage() const { return failedSaves + devWounds; }
};

} // namespace kestrine
