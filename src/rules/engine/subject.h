#pragma once

#include "gamedata/common_elements.h"
#include "gamedata/profile.h"
#include "gamedata/selection_entry.h"

#include <QString>

#include <variant>

namespace kestrine {

class Selection;

// What a modifier belongs to while it is evaluated: a roster selection, or a game-data element
// when hidden state is judged. Any other kind of element (a force, a cost) is `std::monostate`.
using Subject = std::variant<std::monostate, const Selection *, const SelectionEntry *,
                             const SelectionEntryGroup *, const Rule *, const Profile *,
                             const InfoGroup *, const InfoLink *, const CategoryEntry *>;

[[nodiscard]] inline const Selection *subjectSelection(const Subject &subject)
{
    const auto *selection = std::get_if<const Selection *>(&subject);
    return selection ? *selection : nullptr;
}

// The id of an entry or group subject; nullptr for any other kind.
[[nodiscard]] inline const QString *subjectEntryOrGroupId(const Subject &subject)
{
    if (const auto *entry = std::get_if<const SelectionEntry *>(&subject))
        return &(*entry)->id;
    if (const auto *group = std::get_if<const SelectionEntryGroup *>(&subject))
        return &(*group)->id;
    return nullptr;
}

} // namespace kestrine
