#pragma once

#include "gamedata/selection_entry.h"

namespace kestrine {

// The shared lists that info links are resolved against; an absent list counts as empty.
struct SharedInfoSources final
{
    const SharedList<Profile> *profiles = nullptr;
    const SharedList<SelectionEntry> *selectionEntries = nullptr;
    const SharedList<InfoGroup> *infoGroups = nullptr;
    const SharedList<Rule> *rules = nullptr;
};

// A copy of the entry whose profiles and rules include those reached through its info links and
// info groups, its child entries resolved the same way. Reads the current rules host (hidden
// tests, flattened profile modifiers) and fails as rulesHost() does when none is installed.
[[nodiscard]] Shared<SelectionEntry> resolveProfiles(const SelectionEntry &entry,
                                                     const SharedInfoSources &sources);
// A copy of the group with its entries and subgroups resolved.
[[nodiscard]] Shared<SelectionEntryGroup> resolveProfiles(const SelectionEntryGroup &group,
                                                          const SharedInfoSources &sources);

} // namespace kestrine
