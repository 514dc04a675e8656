#pragma once

#include "foundation/json.h"
#include "gamedata/profile.h"

#include <QList>
#include <QString>

namespace kestrine {

// The readable text of a profile: "Name: value." parts on one line, then the description.
[[nodiscard]] QString catalogueProfileText(const Profile &profile);
// {"name", "typeName", "characteristics": [{"name", "value"}]}.
[[nodiscard]] Json catalogueProfileJson(const Profile &profile);
// Profile JSON turned back into profiles; anything but a list gives none.
[[nodiscard]] QList<Profile> catalogueProfilesFrom(const Json &json);

} // namespace kestrine
