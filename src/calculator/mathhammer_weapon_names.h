#pragma once

#include "gamedata/selection.h"

#include <QString>

#include <utility>
#include <vector>

namespace kestrine::weapon_names {

// Profiles of one multi-profile weapon are named with this marker, the weapon, " - " and the mode.
inline constexpr char16_t kMultiProfileMarker = 0x27A4;

// The name without its first marker, trimmed.
[[nodiscard]] QString stripped(const QString &name);
// The stripped name up to its last "-", trimmed; the whole stripped name without a "-".
[[nodiscard]] QString baseName(const QString &name);
// The part after the last "-", trimmed; without a "-" empty for grouping, else the stripped name.
[[nodiscard]] QString profileLabel(const QString &name, bool forGrouping);
// Keys "<base name>::<n>" (n from 1) to the profiles of one weapon, in order of first appearance;
// a profile whose label the entry holds already opens a new entry.
[[nodiscard]] std::vector<std::pair<QString, ProfileList>> groupByBaseName(const ProfileList &profiles);
// Lower case with every run of "-" and white space removed, for comparing keywords.
[[nodiscard]] QString normalizeKeyword(const QString &text);
// The name, or its base name, followed by " (x<count>)" when two or more fire.
[[nodiscard]] QString displayName(const Profile &profile, int count, bool showBaseOnly);

} // namespace kestrine::weapon_names
