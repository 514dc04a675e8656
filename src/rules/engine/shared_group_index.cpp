/*
 * Builds and keeps SharedGroupIndex's two id lookups over a shared group list. refresh skips the
 * work while isFor still matches. Otherwise it drops both tables and refills them: the flat table
 * from the list itself, and the nested table by a recursive walk through child groups.
 */
#include "rules/engine/shared_group_index.h"

#include "rules/engine/list_helpers.h"

namespace kestrine {

void SharedGroupIndex::refresh(const std::shared_ptr<SharedList<SelectionEntryGroup>> &groups)
{
    // Same object and same length means the cached tables still stand. A list that grew or shrank
    // in place still triggers a rebuild.
    if (groups && isFor(*groups))
        return;
    _groups = groups;
    // -1 marks "no list", so isFor can never match after a null refresh.
    _length = groups ? qsizetype(groups->size()) : -1;
    _listed.clear();
    _walked.clear();
    if (!groups)
        return;
    for (const auto &group : *groups) {
        // Only the first group of each id is kept, and later duplicates in the list are skipped.
        if (!_listed.contains(group->id))
            _listed.insert(group->id, group);
    }
    walk(*groups);
}

void SharedGroupIndex::walk(const SharedList<SelectionEntryGroup> &groups)
{
    for (const auto &group : groups) {
        // An id already recorded is not descended into again. This also stops a group nested under
        // a group of its own id from recursing without end.
        if (_walked.contains(group->id))
            continue;
        _walked.insert(group->id, group.get());
        walk(detail::orEmpty(group->selectionEntryGroups));
    }
}

} // namespace kestrine
