/*
 * Computes the unmodified wound roll from strength and toughness and decides whether conditional
 * wound modifiers apply. The target check fails on unknown condition names, while the attacker
 * check passes on them.
 */
#include "dice/wound_roll.h"

namespace kestrine::wound_roll {

int baseRoll(int strength, int toughness)
{
    // The checks run from the strongest case down and the first match wins: S8 vs T4 gives 2, S5
    // vs T4 gives 3, S3 vs T4 gives 5 because 6 > 4, and S2 vs T4 gives 6.
    if (strength >= 2 * toughness)
        return 2;
    if (strength > toughness)
        return 3;
    if (strength == toughness)
        return 4;
    if (2 * strength > toughness)
        return 5;
    return 6;
}

bool targetConditionHolds(const QString &condition, int strength, int toughness)
{
    return condition == QLatin1String("always")
           || (condition == QLatin1String("s_gt_t") && strength > toughness)
           || (condition == QLatin1String("s_gte_t") && strength >= toughness);
}

bool attackerConditionHolds(const QString &condition, int strength, int toughness)
{
    if (condition == QLatin1String("s_le_t"))
        return strength <= toughness;
    if (condition == QLatin1String("s_lt_t"))
        return strength < toughness;
    if (condition == QLatin1String("s_eq_t"))
        return strength == toughness;
    if (condition == QLatin1String("s_ge_t"))
        return strength >= toughness;
    if (condition == QLatin1String("s_gt_t"))
        return strength > toughness;
    return true;
}

} // namespace kestrine::wound_roll
