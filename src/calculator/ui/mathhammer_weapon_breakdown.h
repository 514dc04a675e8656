#pragma once

#include "dice/weapon_breakdown.h"

#include <QString>
#include <QWidget>

#include <vector>

namespace kestrine {

// Texts of the per-weapon breakdown, shared by the table and the list.
namespace mathhammer_breakdown_text {

// The name without a leading multi-profile marker.
[[nodiscard]] QString weaponLabel(const WeaponBreakdown &row);
[[nodiscard]] bool hasDevastating(const WeaponBreakdown &row);
// The value and, when devastating wounds count, the devastating figure joined by the separator.
[[nodiscard]] QString failedSavesText(const WeaponBreakdown &row, const QString &separator);
[[nodiscard]] QString damageText(const WeaponBreakdown &row, const QString &separator);

} // namespace mathhammer_breakdown_text

// The wide form: one row per weapon.
class MathhammerBreakdownTable final : public QWidget
{
public:
    explicit MathhammerBreakdownTable(const std::vector<WeaponBreakdown> &rows, QWidget *parent = nullptr);
};

// The narrow form: one card per weapon.
class MathhammerBreakdownList final : public QWidget
{
public:
    explicit MathhammerBreakdownList(const std::vector<WeaponBreakdown> &rows, QWidget *parent = nullptr);
};

} // namespace kestrine
