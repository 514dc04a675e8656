/*
 * Handles category modifiers for the RulesEngine. "add" gives a selection a category from the
 * host's shared category entries, "set-primary" makes one category primary, and both record the
 * asserted id per entry id while a pruning pass is running. handleModifiersPruningCategories runs
 * the modifier pass with a fresh record, then removes any category that some shared modifier could
 * add but that no modifier asserted this time and no category link of the entry provides.
 * modifierCategoryIds caches the ids those modifiers name, keyed on the shared entry list.
 */
#include "rules/engine/rules_engine.h"

#include "rules/engine/category_reconcile.h"
#include "rules/engine/list_helpers.h"
#include "rules/engine/path_segments.h"
#include "rules/engine/roster_access.h"
#include "rules/engine/rules_logging.h"

#include "gamedata/selection.h"
#include "gamedata/selection_id.h"

#include <unordered_set>

namespace kestrine {

using detail::orEmpty;

namespace {

// Each call generates a new unique id, so two categories made for the same entry id still differ
// by id.
Category newCategory(bool primary, const QString &entryId, const QString &name)
{
    Category category;
    category.primary = primary;
    category.entryId = entryId;
    category.id = generateUniqueId();
    category.name = name;
    return category;
}

// Walks the shared data once per element, collecting the ids category modifiers name.
struct CategoryIdCollector
{
    QSet<QString> ids;
    // Addresses of the entries, groups and links already walked, so an element reached twice,
    // including through a cycle, is collected only once.
    std::unordered_set<const void *> seen;

    bool first(const void *element) { return seen.insert(element).second; }

    // Lets collect take either an optional list or a plain one; an absent optional list counts as
    // empty.
    template <typename T> static const SharedList<T> &items(const OptionalList<T> &list) { return orEmpty(list); }
    template <typename T> static const SharedList<T> &items(const SharedList<T> &list) { return list; }

    template <typename Modifiers, typename Groups> void collect(const Modifiers &modifiers, const Groups &groups)
    {
        collectModifiers(items(modifiers));
        for (const auto &group : items(groups))
            collectModifiers(group->modifiers);
    }
    void collectModifiers(const SharedList<Modifier> &modifiers)
    {
        for (const auto &modifier : modifiers) {
            // Only "add" and "set-primary" modifiers on the "category" field count, and their
            // value is the category id.
            if (modifier->field == u"category" && (modifier->type == u"add" || modifier->type == u"set-primary"))
                ids.insert(modifier->value);
        }
    }

    void walk(const SelectionEntry &entry)
    {
        if (!first(&entry))
            return;
        collect(entry.modifiers, entry.modifierGroups);
        for (const auto &child : orEmpty(entry.selectionEntries))
            walk(*child);
        for (const auto &group : orEmpty(entry.selectionEntryGroups))
            walk(*group);
        walkLinks(orEmpty(entry.entryLinks));
    }
    void walk(const SelectionEntryGroup &group)
    {
        if (!first(&group))
            return;
        collect(group.modifiers, group.modifierGroups);
        for (const auto &child : group.selectionEntries)
            walk(*child);
        for (const auto &nested : orEmpty(group.selectionEntryGroups))
            walk(*nested);
        walkLinks(orEmpty(group.entryLinks));
    }
    void walkLinks(const SharedList<EntryLink> &links)
    {
        // A link adds its own modifiers and recurses into its nested links and its groups.
        for (const auto &link : links) {
            if (!first(link.get()))
                continue;
            collect(link->modifiers, link->modifierGroups);
            walkLinks(link->entryLinks);
            for (const auto &group : link->selectionEntryGroups)
                walk(*group);
        }
    }
};

} // namespace

// Does nothing while _assertedCategories holds no map; handleModifiersPruningCategories gives it
// one for the length of its pass. Ids are keyed by entry id, so selections of the same entry share
// one set.
void RulesEngine::recordAssertedCategory(const Selection &selection, const QString &categoryId)
{
    if (_assertedCategories)
        (*_assertedCategories)[selection.entryId].insert(categoryId);
}

void RulesEngine::handleAddCategoryModifier(Selection &selection, const Modifier &modifier)
{
    const QString &id = modifier.value;
    qCDebug(lcRules).noquote() << u"Adding category for "_qs + selection.name + QStringLiteral(": ") + id;
    // Recorded before the duplicate check, so a category that is already present still counts as
    // asserted and survives pruning.
    recordAssertedCategory(selection, id);
    const auto &categories = roster::categories(selection);
    // Categories are matched by entryId, not by their own generated id.
    if (std::any_of(categories.begin(), categories.end(), [&id](const Category &c) { return c.entryId == id; })) {
        qCDebug(lcRules).noquote() << u"Category "_qs + id + QStringLiteral(" already exists for ") + selection.name;
        return;
    }
    const auto &entries = _host.sharedCategoryEntries;
    const auto found = std::find_if(entries.begin(), entries.end(), [&id](const auto &e) { return e->id == id; });
    // An id missing from the host's shared category entries is logged and ignored, after it has
    // already been recorded as asserted.
    if (found == entries.end()) {
        qCWarning(lcRules).noquote() << u"Category entry not found for id: "_qs + id;
        return;
    }
    if (!selection.categories)
        selection.categories.emplace();
    // A category added this way is never primary and takes its name from the shared entry.
    selection.categories->push_back(newCategory(false, id, (*found)->name));
    qCDebug(lcRules).noquote() << u"Added category "_qs + (*found)->name + QStringLiteral(" to ") + selection.name;
}

// Looks names up in gameSystem.categoryEntries, not in the host's shared category entries that the
// add modifier uses.
void RulesEngine::handleSetPrimaryModifier(Selection &selection, const Modifier &modifier,
                                           const GameSystem &gameSystem)
{
    const QString &id = modifier.value;
    recordAssertedCategory(selection, id);
    if (!selection.categories)
        selection.categories.emplace();
    auto &categories = *selection.categories;
    for (const auto &category : categories)
        qCDebug(lcRules).noquote() << u"Category: "_qs + category.name + QStringLiteral(" (") + category.entryId
                + QStringLiteral(") ") + (category.primary ? u"true"_qs : u"false"_qs);
    const auto match = [&id](const Category &c) { return c.entryId == id; };
    // If the id is already primary, nothing changes, and any other primary flags stay as they are.
    if (std::any_of(categories.begin(), categories.end(),
                    [&](const Category &c) { return match(c) && c.primary; }))
        return;
    // Otherwise every flag is cleared first, so one primary remains when the id is found or added.
    // For example, [A primary, B] with id B becomes [A, B primary].
    for (auto &category : categories)
        category.primary = false;
    if (const auto found = std::find_if(categories.begin(), categories.end(), match); found != categories.end()) {
        found->primary = true;
        qCDebug(lcRules).noquote() << u"Made existing category primary for "_qs + selection.name
                + QStringLiteral(": ") + found->name;
        return;
    }
    for (const auto &entry : gameSystem.categoryEntries) {
        if (entry->id == id) {
            qCDebug(lcRules).noquote() << u"Setting new primary category for "_qs + selection.name
                    + QStringLiteral(": ") + entry->name;
            categories.push_back(newCategory(true, id, entry->name));
            return;
        }
    }
    // A category the game system does not declare stays unset; the flags are already cleared.
}

// Reuses the ids while the shared entry list is the same object with the same size. Holding the
// list in _modifierCategoryListHold keeps it alive, so a new list cannot take over its address.
// The shared groups are walked whenever the ids are rebuilt.
const QSet<QString> &RulesEngine::modifierCategoryIds()
{
    const auto &list = _host.sharedSelectionEntries;
    if (_modifierCategoryList == list.get() && _modifierCategoryLength == qsizetype(list->size()))
        return _modifierCategoryIds;
    CategoryIdCollector collector;
    for (const auto &entry : *list)
        collector.walk(*entry);
    for (const auto &group : *_host.sharedSelectionEntryGroups)
        collector.walk(*group);
    _modifierCategoryIds = std::move(collector.ids);
    _modifierCategoryListHold = list;
    _modifierCategoryList = list.get();
    _modifierCategoryLength = qsizetype(list->size());
    return _modifierCategoryIds;
}

void RulesEngine::handleModifiersPruningCategories(Selection &topLevelSelection, bool rebuild)
{
    // The previous asserted map is swapped out here and put back both after success and when an
    // exception is rethrown, so an enclosing pass keeps its own map.
    auto kept = std::exchange(_assertedCategories, QHash<QString, QSet<QString>>());
    QSet<QString> appliedKeys;
    QSet<QString> resetRoots;
    try {
        handleModifiers(topLevelSelection, &appliedKeys, &resetRoots, &topLevelSelection, nullptr, rebuild);
    } catch (...) {
        _assertedCategories = std::move(kept);
        throw;
    }
    // This pass's records are moved out before the previous map is restored, and then drive the
    // pruning. With no modifier category ids, there is nothing to prune.
    const QHash<QString, QSet<QString>> asserted = std::move(*_assertedCategories);
    _assertedCategories = std::move(kept);
    const QSet<QString> &ids = modifierCategoryIds();
    if (ids.isEmpty())
        return;
    pruneCategories(topLevelSelection, asserted, ids);
}

// Recurses over the whole tree. Selections without categories are passed through to their
// children, but a selection with categories whose entry cannot be resolved stops the walk there,
// children included.
void RulesEngine::pruneCategories(Selection &selection, const QHash<QString, QSet<QString>> &asserted,
                                  const QSet<QString> &ids)
{
    if (selection.categories) {
        const Shared<SelectionEntry> entry = entryForSelection(selection);
        if (!entry)
            return;
        CategoryReconcile::pruneStaleModifierCategories(selection, *entry, asserted.value(selection.entryId), ids);
    }
    for (const auto &child : roster::children(selection))
        pruneCategories(*child, asserted, ids);
}

} // namespace kestrine
