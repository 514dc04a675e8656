#pragma once

#include "calculator/mathhammer_attackers.h"

#include "foundation/json.h"
#include "gamedata/selection.h"

#include <optional>

namespace kestrine {

// The calculator data kept in secure storage while a calculator is open, so that the route can be
// rebuilt without arguments: the first unit, its weapons and their counts.
struct MathhammerSavedData final
{
    SelectionPtr selection;
    ProfileList weaponProfiles;
    ProfileCounts profileCounts;

    // None when "selection", "weaponProfiles" or "profileCounts" is missing or of another kind.
    [[nodiscard]] static std::optional<MathhammerSavedData> fromRecord(const Json &record);

    // {"id", "name", "entryId", "number"}; the name is the title of all attacking units.
    [[nodiscard]] static Json selectionMap(const Selection &selection, const QString &title);
    // {"name", "typeId", "typeName", "hidden", "id", "characteristics"}.
    [[nodiscard]] static Json profileMap(const Profile &profile);
    [[nodiscard]] static Json countsMap(const ProfileCounts &counts);
};

} // namespace kestrine
