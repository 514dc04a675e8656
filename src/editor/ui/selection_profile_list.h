#pragma once

#include "gamedata/profile.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QWidget;

namespace kestrine {

// Runs for a keyword tapped in a profile.
using ProfileKeywordAction = std::function<void(const QString &keyword)>;

// The profiles of a game other than 40k, stacked 12 units apart: each with its name and type
// (the unit's own profile without them) above a grid of its characteristics, values shown as
// rich text. With a keyword action, the "Keywords" values are chips that run it.
[[nodiscard]] QWidget *buildSelectionProfileList(const std::vector<std::shared_ptr<Profile>> &profiles,
                                                 const Profile *ownProfile, const ProfileKeywordAction &onKeyword = {});

} // namespace kestrine
