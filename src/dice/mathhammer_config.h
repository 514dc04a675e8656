#pragma once

#include "foundation/json.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <vector>

namespace kestrine {

// The calculator's settings for one computation; built whole and never changed.
struct MathhammerConfig final
{
    bool isRanged;
    bool stationary;
    bool charged;
    bool cover;
    bool overwatch;
    bool lethalHits;
    bool devastatingWounds;
    bool damageReroll;
    bool attackReroll;
    bool is11eRules;
    int hitModifier;
    int woundModifier;
    int apModifier;
    int damageModifier;
    int skillModifier;
    int strengthModifier;
    int attacksModifier;
    int criticalHitOn;
    int criticalWoundOn;
    int hitRerollLevel;
    int woundRerollLevel;
    int singleRerollStage;
    int singleRerollCount;
    int flipStage;
    int flipCount;
    int rerollOneDamage;
    int sustainedHits;
    int indirectFire;
    int withinRange;
    QString woundModifierCondition;
    int precision;
    // Keywords added per weapon, keyed by profile key.
    QHash<QString, QStringList> addedKeywords;
    // Edited values keyed "<profile key>::<characteristic name>".
    QHash<QString, QString> characteristicEdits;
    std::vector<Json> targets;

    // The 31 modifier values in declared order, for fingerprints and cache signatures.
    [[nodiscard]] Json modifierValues() const;
    [[nodiscard]] MathhammerConfig withTargets(std::vector<Json> newTargets) const;
    // The values the calculator passes when nothing was changed.
    [[nodiscard]] static MathhammerConfig defaults(bool isRanged);
};

} // namespace kestrine
