#pragma once

#include "dice/dice_random.h"
#include "foundation/json.h"
#include "gamedata/profile.h"

#include <utility>
#include <vector>

namespace kestrine {

// Damage per wound of one weapon in the simulation: values in the order first produced.
struct SimulationDamage final
{
    std::vector<std::pair<int, double>> probabilities;
    int min = 1;
    int max = 1;

    [[nodiscard]] double average() const;
    [[nodiscard]] bool empty() const { return probabilities.empty(); }

    // The damage text with the attacker's and the target's damage modifiers (-2 halves, rounding
    // up).
    [[nodiscard]] static SimulationDamage parse(const QString &text, const Json &modifiers,
                                                const Json &target);
    // As parse, plus the weapon's Melta bonus within half range.
    [[nodiscard]] static SimulationDamage parseWithMelta(const QString &text,
                                                         const Profile &profile,
                                                         const Json &modifiers, const Json &target);

    // One value; an empty distribution throws FormatError before anything is drawn.
    [[nodiscard]] int roll(DiceRandom &random) const;
    // One value, rolled again once when reroll is set and it is below the average and the wounds.
    [[nodiscard]] int rollWithReroll(DiceRandom &random, int wounds, bool reroll,
                                     double average) const;
};

} // namespace kestrine
