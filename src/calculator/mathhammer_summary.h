#pragma once

#include "gamedata/selection.h"

#include "foundation/json.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace kestrine {

class MathhammerScreenModel;

// One weapon line of a summary: the profile and its shown name.
struct MathhammerSummaryWeapon final
{
    ProfilePtr profile;
    QString name;
};

// One target line of a summary's damage results, as display texts.
struct MathhammerSummaryTarget final
{
    QString target;
    QString toughness;
    QString wounds;
    QString save;
    QString invul;
    QString damage;
    QString kills;
    QString trade;
    QStringList modifierParts;
    // For a target of several model groups: the group labels and the firing order names.
    std::optional<QStringList> groupLabels;
    QStringList firingOrder;
};

// What the calculator's export card and its text summary show, read from the screen model.
namespace mathhammer_summary {

// The name of a re-roll level (0 to 4).
[[nodiscard]] QString rerollText(int level);
[[nodiscard]] QStringList activeModifierLabels(const MathhammerScreenModel &model);
// The weapons of the shown type that are not switched off: one line per multi-profile weapon
// (its chosen mode), then the single profiles.
[[nodiscard]] std::vector<MathhammerSummaryWeapon> weaponRows(const MathhammerScreenModel &model);
// The user's edit of the characteristic, else the profile's value; "-" when it has none.
[[nodiscard]] QString characteristicValue(const MathhammerScreenModel &model, const Profile &profile, const QString &name);
// Changed by the rules or edited by the user.
[[nodiscard]] bool isCharacteristicModified(const MathhammerScreenModel &model, const Profile &profile,
                                            const QString &name);
// The value followed by "*" when it is modified.
[[nodiscard]] QString characteristicCell(const MathhammerScreenModel &model, const Profile &profile, const QString &name);
// The printed keywords, then the added ones that are new, each with "*".
[[nodiscard]] QString keywordsText(const MathhammerScreenModel &model, const Profile &profile);
// "BS" for ranged attacks, "WS" for melee.
[[nodiscard]] QString skillColumn(const MathhammerScreenModel &model);
[[nodiscard]] std::vector<MathhammerSummaryTarget> targetRows(MathhammerScreenModel &model);

// The tab-separated text that users paste into spreadsheets. No cell breaks the table or runs as
// a formula: tabs and line breaks inside a cell become blanks, and a name that begins with "=",
// "+", "-" or "@" gets a leading apostrophe.
[[nodiscard]] QString textSummary(MathhammerScreenModel &model);
[[nodiscard]] QString safeCell(const QString &text);
[[nodiscard]] QString safeNameCell(const QString &text);

} // namespace mathhammer_summary

} // namespace kestrine
