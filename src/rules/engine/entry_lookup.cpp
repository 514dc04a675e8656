/*
 * Looks up shared entries by id and searches entry trees for entries and entry links. entryIndex()
 * maps ids to the host's shared entries and is rebuilt only when the list changes identity or
 * length; path-segment lookups use it and choose by the preceding segment.
 * findChildEntryRecursively searches children, groups and resolved links while guarding cycles
 * with the ids on the current path. The findEntryByIdIn… and findEntryLinkById… families instead
 * share one set of visited group ids, so each linked shared group is entered at most once per
 * search.
 */
#include "rules/engine/rules_engine.h"

#include "rules/engine/list_helpers.h"
#include "rules/engine/path_segments.h"
#include "rules/engine/roster_access.h"
#include "rules/engine/unresolved_entries.h"

namespace kestrine {

using detail::orEmpty;

const RulesEngine::EntryIndex &RulesEngine::entryIndex()
{
    const auto &list = _host.sharedSelectionEntries;
    // Keeping the shared pointer in _indexedListHold keeps the indexed list alive. A new list
    // therefore cannot reuse its address and pass this check.
    if (_indexedList == list.get() && _indexedLength == qsizetype(list->size()))
        return _entryIndex;
    _entryIndex.clear();
    // Entries that share an id are all kept, in list order. Lookups take the front unless the path
    // picks another.
    for (const auto &entry : *list)
        _entryIndex[entry->id].push_back(entry);
    _indexedList = list.get();
    _indexedListHold = list;
    _indexedLength = qsizetype(list->size());
    return _entryIndex;
}

const CategoryEntry *RulesEngine::sharedCategoryEntry(const QString &id) const
{
    // When a pass map is installed, only that map is consulted, and ids missing from it give
    // nullptr.
    if (_passCategories)
        return _passCategories->value(id);
    for (const auto &category : _host.sharedCategoryEntries) {
        if (category->id == id)
            return category.get();
    }
    return nullptr;
}

Shared<SelectionEntry> RulesEngine::getSharedEntryByPathSegments(const QStringList &segments,
                                                                 qsizetype index)
{
    // An index out of range or an empty segment yields a placeholder entry, not nullptr.
    if (index < 0 || index >= segments.size() || segments[index].isEmpty())
        return makeUnresolvedEntry();
    const EntryIndex &entries = entryIndex();
    const auto found = entries.constFind(segments[index]);
    if (found == entries.cend() || found->empty())
        return makeUnresolvedEntry();
    // Example: with segments [x, L1, E] and index 2, the entry with id E whose entryLinkid is L1
    // wins. If there is none, the first entry listed under E is used.
    if (index > 0 && !segments[index - 1].isEmpty()) {
        for (const auto &entry : *found) {
            if (entry->entryLinkid == segments[index - 1])
                return entry;
        }
    }
    return found->front();
}

Shared<SelectionEntry> RulesEngine::getSharedEntryForSelection(const Selection &selection)
{
    const QStringList segments = pathSegments(roster::entryId(selection));
    return getSharedEntryByPathSegments(segments, segments.size() - 1);
}

Shared<SelectionEntry> RulesEngine::findSelectionEntryWithFallback(const Selection &selection,
                                                                   const QString &id)
{
    const QStringList segments = pathSegments(roster::entryId(selection));
    // Segment 1 is taken as the top entry. A placeholder there ends the search with nullptr before
    // the host's child search runs.
    const Shared<SelectionEntry> top = getSharedEntryByPathSegments(segments, 1);
    if (top->id.isEmpty())
        return nullptr;
    return _host.findChildEntryRecursively(*top, id);
}

namespace {

// The ids of the entries on the current search path, so that data linking back to an entry
// above does not send the search round forever.
class SearchPath final
{
public:
    bool enter(const QString &id)
    {
        if (_ids.contains(id))
            return false;
        _ids.insert(id);
        return true;
    }
    void leave(const QString &id) { _ids.remove(id); }

private:
    QSet<QString> _ids;
};

Shared<SelectionEntry> findChild(RulesEngine &engine, const SelectionEntry &entry, const QString &id,
                                 SearchPath &path);

Shared<SelectionEntry> searchEntries(RulesEngine &engine, const SharedList<SelectionEntry> &entries,
                                     const QString &id, SearchPath &path)
{
    // The id is compared before enter(), so an entry already on the path can still be returned; it
    // is only prevented from being descended into.
    for (const auto &child : entries) {
        if (child->id == id)
            return child;
        if (!path.enter(child->id))
            continue;
        auto found = findChild(engine, *child, id, path);
        // Leaving after each descent makes this a path, not a visited set: a subtree reached
        // through two branches is searched twice.
        path.leave(child->id);
        if (found)
            return found;
    }
    return nullptr;
}

Shared<SelectionEntry> findChild(RulesEngine &engine, const SelectionEntry &entry, const QString &id,
                                 SearchPath &path)
{
    if (auto found = searchEntries(engine, orEmpty(entry.selectionEntries), id, path))
        return found;
    // Only one nested level of subgroups is searched here; subgroups deeper than that are not
    // visited.
    for (const auto &group : orEmpty(entry.selectionEntryGroups)) {
        if (auto found = searchEntries(engine, group->selectionEntries, id, path))
            return found;
        for (const auto &subgroup : orEmpty(group->selectionEntryGroups)) {
            if (auto found = searchEntries(engine, subgroup->selectionEntries, id, path))
                return found;
        }
    }
    for (const auto &link : orEmpty(entry.entryLinks)) {
        try {
            const Shared<SelectionEntry> resolved = engine.resolveEntryLink(*link);
            if (resolved->id == id)
                return resolved;
            // A resolved link whose id is already on the path is not descended into, which stops
            // data that links back to an ancestor.
            if (!path.enter(resolved->id))
                continue;
            auto found = findChild(engine, *resolved, id, path);
            path.leave(resolved->id);
            if (found)
                return found;
        } catch (const std::exception &) {
            // A link that cannot be resolved or searched is passed over.
        }
    }
    return nullptr;
}

} // namespace

// The root id goes on the path first, so a link back to the root is not descended into.
Shared<SelectionEntry> RulesEngine::findChildEntryRecursively(const SelectionEntry &entry,
                                                              const QString &id)
{
    SearchPath path;
    path.enter(entry.id);
    return findChild(*this, entry, id, path);
}

Shared<SelectionEntry> RulesEngine::findEntryByIdInTree(const Shared<SelectionEntry> &entry,
                                                        const QString &id,
                                                        QSet<QString> *visitedGroupIds)
{
    QSet<QString> ownVisited;
    // Each top call gets a fresh set, which nested calls share. Only group links are guarded;
    // nested entries are not.
    QSet<QString> &visited = visitedGroupIds ? *visitedGroupIds : ownVisited;
    if (entry->id == id)
        return entry;
    for (const auto &child : orEmpty(entry->selectionEntries)) {
        if (auto found = findEntryByIdInTree(child, id, &visited))
            return found;
    }
    for (const auto &group : orEmpty(entry->selectionEntryGroups)) {
        if (auto found = findEntryByIdInGroup(*group, id, visited))
            return found;
    }
    for (const auto &link : orEmpty(entry->entryLinks)) {
        // Only links of type selectionEntryGroup are followed here, and each target id at most
        // once per visited set.
        if (link->type != u"selectionEntryGroup" || visited.contains(link->targetId))
            continue;
        visited.insert(link->targetId);
        const auto group = getSelectionEntryGroupFromId(link->targetId);
        if (group->id.isEmpty())
            continue;
        if (auto found = findEntryByIdInGroup(*group, id, visited))
            return found;
    }
    return nullptr;
}

Shared<SelectionEntry> RulesEngine::findEntryByIdInGroup(const SelectionEntryGroup &group,
                                                         const QString &id,
                                                         QSet<QString> &visitedGroupIds)
{
    for (const auto &entry : group.selectionEntries) {
        if (auto found = findEntryByIdInTree(entry, id, &visitedGroupIds))
            return found;
    }
    for (const auto &nested : orEmpty(group.selectionEntryGroups)) {
        if (auto found = findEntryByIdInGroup(*nested, id, visitedGroupIds))
            return found;
    }
    for (const auto &link : orEmpty(group.entryLinks)) {
        if (link->type != u"selectionEntryGroup" || visitedGroupIds.contains(link->targetId))
            continue;
        visitedGroupIds.insert(link->targetId);
        const auto shared = getSelectionEntryGroupFromId(link->targetId);
        if (shared->id.isEmpty())
            continue;
        if (auto found = findEntryByIdInGroup(*shared, id, visitedGroupIds))
            return found;
    }
    return nullptr;
}

Shared<EntryLink> RulesEngine::findEntryLinkById(const SelectionEntry &entry, const QString &linkId,
                                                 QSet<QString> *visitedGroupIds)
{
    QSet<QString> ownVisited;
    QSet<QString> &visited = visitedGroupIds ? *visitedGroupIds : ownVisited;
    // The search order is the entry's links (with their nested links and linked groups), then its
    // groups, then its child entries, so the first hit in that order wins.
    for (const auto &link : orEmpty(entry.entryLinks)) {
        if (auto found = findEntryLinkByIdInLink(link, linkId, visited))
            return found;
    }
    for (const auto &group : orEmpty(entry.selectionEntryGroups)) {
        if (auto found = findEntryLinkByIdInGroup(*group, linkId, visited))
            return found;
    }
    for (const auto &child : orEmpty(entry.selectionEntries)) {
        if (auto found = findEntryLinkById(*child, linkId, &visited))
            return found;
    }
    return nullptr;
}

Shared<EntryLink> RulesEngine::findEntryLinkByIdInGroup(const SelectionEntryGroup &group,
                                                        const QString &linkId,
                                                        QSet<QString> &visitedGroupIds)
{
    for (const auto &link : orEmpty(group.entryLinks)) {
        if (auto found = findEntryLinkByIdInLink(link, linkId, visitedGroupIds))
            return found;
    }
    for (const auto &nested : orEmpty(group.selectionEntryGroups)) {
        if (auto found = findEntryLinkByIdInGroup(*nested, linkId, visitedGroupIds))
            return found;
    }
    for (const auto &entry : group.selectionEntries) {
        if (auto found = findEntryLinkById(*entry, linkId, &visitedGroupIds))
            return found;
    }
    return nullptr;
}

Shared<EntryLink> RulesEngine::findEntryLinkByIdInLink(const Shared<EntryLink> &link,
                                                       const QString &linkId,
                                                       QSet<QString> &visitedGroupIds)
{
    // A link is checked against the id first, then its nested links, then the shared group it
    // targets, if resolveSharedGroupLink allows it.
    if (link->id == linkId)
        return link;
    for (const auto &child : link->entryLinks) {
        if (auto found = findEntryLinkByIdInLink(child, linkId, visitedGroupIds))
            return found;
    }
    if (const auto group = resolveSharedGroupLink(*link, visitedGroupIds))
        return findEntryLinkByIdInGroup(*group, linkId, visitedGroupIds);
    return nullptr;
}

Shared<SelectionEntry> RulesEngine::getProcessedSelectionEntry(const Shared<SelectionEntry> &entry)
{
    const EntryIndex &entries = entryIndex();
    // The indexed shared entry is preferred. An id that is not listed gets a flattened copy of the
    // given entry.
    if (const auto found = entries.constFind(entry->id); found != entries.cend() && !found->empty())
        return found->front();
    return flattenedCopy(*entry);
}

} // namespace kestrine
