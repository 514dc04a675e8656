#pragma once

#include <QString>

// The wound roll shared by the closed-form engine and the simulation.
namespace kestrine::wound_roll {

// The unmodified roll needed to wound: 2+ at double toughness, 3+ above, 4+ equal, 5+ above
// half, 6+ otherwise.
[[nodiscard]] int baseRoll(int strength, int toughness);

// Whether a target's wound modifier applies: "always", "s_gt_t" or "s_gte_t".
[[nodiscard]] bool targetConditionHolds(const QString &condition, int strength, int toughness);

// Whether the attacker's wound modifier applies: "s_le_t", "s_lt_t", "s_eq_t", "s_ge_t" or
// "s_gt_t"; any other condition always holds.
[[nodiscard]] bool attackerConditionHolds(const QString &condition, int strength, int toughness);

} // namespace kestrine::wound_roll
