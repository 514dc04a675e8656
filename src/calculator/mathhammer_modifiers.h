#pragma once

#include "dice/mathhammer_config.h"
#include "foundation/json.h"

#include <QString>
#include <QStringList>

namespace kestrine {

// The calculator's situational modifiers, with their initial values. The weapon type is not one
// of them: it is never stored and never reset.
struct MathhammerModifiers final
{
    int hitModifier = 0;
    int woundModifier = 0;
    int apModifier = 0;
    int damageModifier = 0;
    int attacksModifier = 0;
    int skillModifier = 0;
    int strengthModifier = 0;
    int hitRerollLevel = 0;
    int woundRerollLevel = 0;
    bool damageReroll = false;
    bool attackReroll = false;
    bool cover = false;
    int withinRange = 0;
    bool stationary = false;
    bool devastatingWounds = false;
    bool lethalHits = false;
    bool overwatch = false;
    int sustainedHits = 0;
    int criticalHitOn = 6;
    int criticalWoundOn = 6;
    bool charged = false;
    int precision = 1;
    int feelNoPain = 0;
    QString woundModifierCondition = QStringLiteral("none");
    int singleRerollStage = 0;
    int singleRerollCount = 1;
    int flipToSixStage = 0;
    int flipToSixCount = 1;
    int rerollOneDamage = 0;
    int indirectFire = 0;

    // The thirty members of the "mathhammer.modifiers" map, in stored order.
    [[nodiscard]] Json toStoredMap() const;
    // Reads a stored map, older forms included. Each member is decoded on its own: a member of the
    // wrong type leaves that field at its initial value and is named in a debug line.
    [[nodiscard]] static MathhammerModifiers fromStoredMap(const Json &stored);

    // The engine configuration without weapon edits or targets.
    [[nodiscard]] MathhammerConfig config(bool isRanged, bool is11eRules) const;

    bool operator==(const MathhammerModifiers &) const = default;
};

} // namespace kestrine
