/*
 * Builds new hidden placeholder entries and groups, one object per call, to stand in for lookup
 * misses.
 */
#include "rules/engine/unresolved_entries.h"

namespace kestrine {

std::shared_ptr<SelectionEntry> makeUnresolvedEntry()
{
    auto entry = std::make_shared<SelectionEntry>();
    // Only the name and hidden flag are set; the id keeps its default, which is how callers spot a
    // miss.
    entry->name = QStringLiteral("Default Entry");
    entry->hidden = true;
    return entry;
}

std::shared_ptr<SelectionEntryGroup> makeUnresolvedGroup(const QString &name)
{
    auto group = std::make_shared<SelectionEntryGroup>();
    group->name = name;
    group->hidden = true;
    // The modifier groups are set explicitly to an empty list.
    group->modifierGroups = SharedList<ModifierGroup>{};
    return group;
}

} // namespace kestrine
