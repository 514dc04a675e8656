#pragma once

#include "gamedata/profile.h"

#include <memory>
#include <vector>

class QWidget;

namespace kestrine {

// The profiles of a game other than 40k, stacked 12 units apart: each with its name and type
// (the unit's own profile without them) above a grid of its characteristics, values shown as
// rich text.
[[nodiscard]] QWidget *buildSelectionProfileList(const std::vector<std::shared_ptr<Profile>> &profiles,
                                                 const Profile *ownProfile);

} // namespace kestrine
