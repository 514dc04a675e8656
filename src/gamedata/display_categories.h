#pragma once

#include "gamedata/army_list.h"
#include "gamedata/common_elements.h"
#include "gamedata/game_profile.h"
#include "gamedata/game_system.h"
#include "gamedata/selection_entry.h"

#include <memory>

namespace kestrine {

// The ordered category headings under which a roster's units are grouped. Compared by identity:
// a function that adds nothing answers the list it was given.
using CategoryHeadings = std::shared_ptr<const SharedList<CategoryEntry>>;

// The fifteen fixed headings of the 40k game profiles; always the same list.
[[nodiscard]] const CategoryHeadings &kSystemCategories();

// The fixed headings for profiles that take them from the shared categories, else the data's own.
[[nodiscard]] CategoryHeadings displayCategoriesForGame(const GameProfile &profile,
                                                        const SharedList<ForceEntry> &forceEntries,
                                                        const ForceList &forces,
                                                        const SharedList<SelectionEntry> &rootEntries,
                                                        const SharedList<CategoryEntry> &sharedCategories);
// The fixed headings followed by the visible "Allies:" categories of the data.
[[nodiscard]] CategoryHeadings displayCategoriesFromShared(const SharedList<CategoryEntry> &sharedCategories);
// The categories of the roster's forces (or else of the force entries), then the primary
// categories of the root entries.
[[nodiscard]] CategoryHeadings displayCategoriesFromData(const SharedList<ForceEntry> &forceEntries,
                                                         const SharedList<CategoryEntry> &categoryEntries,
                                                         const ForceList &forces = {},
                                                         const SharedList<SelectionEntry> &rootEntries = {});
// The headings followed by the primary categories of the list's units that they lack.
[[nodiscard]] CategoryHeadings displayCategoriesForList(const CategoryHeadings &headings,
                                                        const ArmyList *list);

} // namespace kestrine
