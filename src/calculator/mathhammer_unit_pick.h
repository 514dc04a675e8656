#pragma once

#include "calculator/mathhammer_attackers.h"

#include <QString>

#include <optional>
#include <vector>

namespace kestrine {

// One section of the unit picker: a side's title and its units.
struct MathhammerUnitSection final
{
    QString title;
    std::vector<MathhammerAttacker> units;
};

// What the unit picker gives: a unit, or the way out to the reference data.
struct MathhammerUnitPick final
{
    std::optional<MathhammerAttacker> attacker;
    bool reference = false;

    [[nodiscard]] static MathhammerUnitPick referencePick() { return {std::nullopt, true}; }
};

} // namespace kestrine
