#pragma once

#include "gamedata/profile.h"

#include <QString>

#include <optional>

namespace kestrine {

// Average attacks of a weapon profile's "A" value (a number or a dice expression like 2D3+1).
[[nodiscard]] std::optional<double> weaponAverageAttacks(const Profile &profile);
// The average attacks, positive infinity when there is none.
[[nodiscard]] double weaponModeAttacksKey(const Profile &profile);
// The lower-cased name that the modes of one weapon share ("➤ Plasma gun - supercharge").
[[nodiscard]] QString weaponBaseKey(const Profile &profile);
// Orders modes of one weapon by attacks, fewer first; 0 for anything else.
[[nodiscard]] int compareWeaponModes(const Profile &a, const Profile &b);

} // namespace kestrine
