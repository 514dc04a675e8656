#pragma once

#include "gamedata/profile.h"

#include <QString>

namespace kestrine {

// The identity of a profile: its name and every characteristic but "Description", in stored
// order, so equal copies anywhere in a roster share one key.
[[nodiscard]] QString profileKey(const Profile &profile);

} // namespace kestrine
