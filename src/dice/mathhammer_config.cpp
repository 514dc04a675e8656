/*
 * Builds the settings fingerprint array, copies a config with new targets, and supplies the
 * untouched default settings.
 */
#include "dice/mathhammer_config.h"

namespace kestrine {

Json MathhammerConfig::modifierValues() const
{
    // The array order must stay equal to the declared field order, because consumers compare these
    // values positionally.
    return Json::array({isRanged, stationary, charged, cover, overwatch, lethalHits, devastatingWounds,
        damageReroll, attackReroll, is11eRules, hitModifier, woundModifier, apModifier, damageModifier,
        skillModifier, strengthModifier, attacksModifier, criticalHitOn, criticalWoundOn, hitRerollLevel,
        woundRerollLevel, singleRerollStage, singleRerollCount, flipStage, flipCount, rerollOneDamage,
        sustainedHits, indirectFire, withinRange, woundModifierCondition, precision});
}

MathhammerConfig MathhammerConfig::withTargets(std::vector<Json> newTargets) const
{
    MathhammerConfig copy = *this;
    copy.targets = std::move(newTargets);
    return copy;
}

// Critical hits and wounds default to 6. Single reroll count and flip count default to 1, the
// wound condition to "none", and precision to 1. Edits, added keywords and targets start empty.
MathhammerConfig MathhammerConfig::defaults(bool isRanged)
{
    return MathhammerConfig{isRanged, false, false, false, false, false, false, false, false, false, 0, 0, 0, 0, 0, 0,
        0, 6, 6, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, QStringLiteral("none"), 1, {}, {}, {}};
}

} // namespace kestrine
