/*
 * Declares the plain records that make up one overlay snapshot. OverlayState holds up to two
 * OverlayListData sides, each with units, stratagems and rules, and units nest profiles,
 * characteristics and sub-selections. The records hold no behaviour beyond toJson and two derived
 * flags, and the overlay state builder fills them.
 */
#pragma once

#include "foundation/json.h"
#include "gamedata/keyword_display.h"
#include "gamedata/ordered_map.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace kestrine {

// The records of the overlay state served at /api/state. Each toJson writes its keys in the order
// the fields are declared; absent optional values are written as null.

struct OverlayCharacteristic final
{
    QString name;
    QString value;
    [[nodiscard]] Json toJson() const;
};

struct OverlayProfile final
{
    QString name;
    QString typeName;
    std::vector<OverlayCharacteristic> characteristics;
    // Absent below 2.
    std::optional<qint64> count;
    [[nodiscard]] Json toJson() const;
};

struct OverlaySubSelection final
{
    // "E: " before an enhancement's name.
    QString name;
    qint64 number = 0;
    bool hasUsedWeapons = false;
    bool hasUsedAbilities = false;
    std::optional<qint64> weaponUsedCount;
    [[nodiscard]] Json toJson() const;
};

struct OverlayUnit final
{
    QString id;
    QString name;
    // True when the unit is open in the viewer. The builder fills the three profile lists only for
    // expanded units and sorts expanded units first.
    bool expanded = false;
    // Lines such as "3x Frag grenades (2 used)" for one-shot weapons with spent uses.
    QStringList usedWeapons;
    QStringList usedAbilities;
    std::vector<OverlayProfile> unitProfiles;
    std::vector<OverlayProfile> weaponProfiles;
    std::vector<OverlayProfile> otherProfiles;
    std::vector<OverlaySubSelection> subSelections;
    std::optional<QString> notes;
    std::optional<NamedCounters> counters;
    // Models of this selection alone, whereas the bracketed total in the name also counts units
    // merged into it.
    qint64 selectionModelCount = 0;
    QStringList abilities;
    QStringList keywords;
    std::vector<KeywordGroup> keywordGroups;
    [[nodiscard]] Json toJson() const;
};

struct OverlayRule final
{
    QString id;
    QString name;
    QString description;
    [[nodiscard]] Json toJson() const;
};

struct OverlayDetachment final
{
    QString name;
    std::vector<OverlayRule> rules;
    [[nodiscard]] Json toJson() const;
};

struct OverlayStratagem final
{
    QString id;
    QString name;
    qint64 cpCost = 0;
    std::optional<QString> whenRules;
    std::optional<QString> targetRules;
    std::optional<QString> effectRules;
    std::optional<QString> restrictionRules;
    std::optional<QString> secondaryEffect;
    qint64 secondaryEffectAdditionalCpCost = 0;
    [[nodiscard]] Json toJson() const;
};

// One side of the game.
struct OverlayListData final
{
    QString name;
    std::optional<QString> detachmentName;
    std::vector<OverlayUnit> units;
    std::vector<OverlayUnit> killedUnits;
    std::vector<OverlayStratagem> stratagems;
    std::vector<OverlayRule> armyRules;
    std::vector<OverlayRule> detachmentRules;
    std::vector<OverlayDetachment> detachments;

    // Derived rather than stored: a side has open army rules exactly when this vector is
    // non-empty, so the flag cannot disagree with the rules written.
    [[nodiscard]] bool armyRulesExpanded() const { return !armyRules.empty(); }
    [[nodiscard]] bool detachmentRulesExpanded() const { return !detachmentRules.empty(); }
    [[nodiscard]] Json toJson() const;
};

struct OverlayState final
{
    std::optional<OverlayListData> playerList;
    std::optional<OverlayListData> opponentList;
    [[nodiscard]] Json toJson() const;
};

} // namespace kestrine
