#pragma once

#include "gamedata/selection.h"

namespace kestrine {

// The selection, or the first of its descendants (depth first, in order), that has a profile with
// the profile's id, or with its name and type name; null when none has.
[[nodiscard]] const Selection *findSelectionContainingProfile(const Selection &selection,
                                                              const Profile &profile);

} // namespace kestrine
