/*
 * Chooses the category headings that group units on screen. `displayCategoriesForGame` picks, by
 * game profile, either a fixed system list extended with shared allied categories or a list
 * gathered from the forces and entries of the data. `displayCategoriesForList` then appends
 * primary categories found in a list's selections. Headings are immutable shared lists, and the
 * extending functions return the pointer they were given when they add nothing.
 */
#include "gamedata/display_categories.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace kestrine {

namespace {

Shared<CategoryEntry> heading(const QString &id, const QString &name)
{
    // A bare heading: only the id and name are set, with no constraints or modifiers.
    auto entry = std::make_shared<CategoryEntry>();
    entry->id = id;
    entry->name = name;
    return entry;
}

} // namespace

const CategoryHeadings &kSystemCategories()
{
    // Built on first use and shared afterwards; a function-local static is initialised exactly
    // once, even with concurrent first callers.
    static const CategoryHeadings headings = [] {
        const std::pair<const char16_t *, const char16_t *> rows[] = {
            {u"4ac9-fd30-1e3d-b249", u"Configuration"},
            {u"ac7e-be7b-eb02-4752", u"Order of Battle"},
            {u"4f3a-f0f7-6647-348d", u"Epic Hero"},
            {u"9cfd-1c32-585f-7d5c", u"Character"},
            {u"e338-111e-d0c6-b687", u"Battleline"},
            {u"cf47-a0d7-7207-29dc", u"Infantry"},
            {u"ba07-411c-2832-1f79", u"Dedicated Transport"},
            {u"14a0-40c9-2748-ae6e", u"Mounted"},
            {u"4c3e-9310-a516-3590", u"Beast"},
            {u"b00b-5bae-444f-964e", u"Swarm"},
            {u"2471-e2e0-3f55-d6cb", u"Drone"},
            {u"9693-cf84-fe69-37a9", u"Monster"},
            {u"dbd4-63-af05-998", u"Vehicle"},
            {u"19d7-9c74-2140-5851", u"Fortification"},
            {u"887b-ab87-92a2-20f5", u"Allied Units"},
        };
        SharedList<CategoryEntry> list;
        // The list keeps the order of the rows.
        for (const auto &[id, name] : rows)
            list.push_back(heading(QString::fromUtf16(id), QString::fromUtf16(name)));
        return std::make_shared<const SharedList<CategoryEntry>>(std::move(list));
    }();
    return headings;
}

CategoryHeadings displayCategoriesForGame(const GameProfile &profile,
                                          const SharedList<ForceEntry> &forceEntries,
                                          const ForceList &forces,
                                          const SharedList<SelectionEntry> &rootEntries,
                                          const SharedList<CategoryEntry> &sharedCategories)
{
    // The profile flag alone decides between the fixed-plus-allies list and the list built from
    // the data.
    if (profile.categoriesFromShared)
        return displayCategoriesFromShared(sharedCategories);
    return displayCategoriesFromData(forceEntries, sharedCategories, forces, rootEntries);
}

CategoryHeadings displayCategoriesFromShared(const SharedList<CategoryEntry> &sharedCategories)
{
    const CategoryHeadings &fixed = kSystemCategories();
    QSet<QString> ids;
    for (const auto &entry : *fixed)
        ids.insert(entry->id);
    SharedList<CategoryEntry> kept;
    for (const auto &entry : sharedCategories) {
        // A shared category is kept only if it is visible, its trimmed name starts with "Allies:"
        // and its id is not yet present. This also drops duplicate ids within `sharedCategories`,
        // keeping the first.
        if (entry->hidden || !entry->name.trimmed().startsWith(QStringLiteral("Allies:"))
            || ids.contains(entry->id))
            continue;
        ids.insert(entry->id);
        kept.push_back(entry);
    }
    if (kept.empty())
        return fixed;
    // Copies the fixed list of pointers, so the cached list is never changed.
    SharedList<CategoryEntry> list = *fixed;
    list.insert(list.end(), kept.begin(), kept.end());
    return std::make_shared<const SharedList<CategoryEntry>>(std::move(list));
}

CategoryHeadings displayCategoriesFromData(const SharedList<ForceEntry> &forceEntries,
                                           const SharedList<CategoryEntry> &categoryEntries,
                                           const ForceList &forces,
                                           const SharedList<SelectionEntry> &rootEntries)
{
    // A later category entry with the same id replaces an earlier one in this lookup.
    QHash<QString, Shared<CategoryEntry>> byId;
    for (const auto &entry : categoryEntries)
        byId.insert(entry->id, entry);
    SharedList<CategoryEntry> added;
    QSet<QString> addedIds;
    const auto add = [&](const QString &id, const QString &name) {
        // Empty ids are ignored, and the first occurrence of an id fixes its position. When the id
        // names a known category entry, that entry is used instead of a bare heading made from the
        // link's name.
        if (id.isEmpty() || addedIds.contains(id))
            return;
        addedIds.insert(id);
        const auto found = byId.constFind(id);
        added.push_back(found != byId.constEnd() ? *found : heading(id, name));
    };
    for (const ForcePtr &force : forces) {
        for (const Category &category : force->categories)
            add(category.entryId, category.name);
    }
    // Force entries' category links are a fallback used only when no force contributed a category;
    // root entries are added either way.
    if (added.empty()) {
        for (const auto &forceEntry : forceEntries) {
            for (const auto &link : forceEntry->categoryLinks)
                add(link->targetId, link->name);
        }
    }
    for (const auto &entry : rootEntries) {
        if (!entry->categoryLinks)
            continue;
        for (const auto &link : *entry->categoryLinks) {
            // Only the primary links of root entries add headings.
            if (link->primary)
                add(link->targetId, link->name);
        }
    }
    return std::make_shared<const SharedList<CategoryEntry>>(std::move(added));
}

CategoryHeadings displayCategoriesForList(const CategoryHeadings &headings, const ArmyList *list)
{
    // A null list leaves the headings untouched.
    if (!list)
        return headings;
    QSet<QString> ids;
    QSet<QString> names;
    for (const auto &entry : *headings) {
        ids.insert(entry->id);
        names.insert(entry->name);
    }
    SharedList<CategoryEntry> appended;
    for (const ForcePtr &force : list->forces()) {
        for (const SelectionPtr &selection : force->selections) {
            if (!selection->categories)
                continue;
            for (const Category &category : *selection->categories) {
                // A selection adds a heading only for a primary category with a non-empty id not
                // seen before.
                if (!category.primary || category.entryId.isEmpty() || ids.contains(category.entryId))
                    continue;
                // A name already present also blocks the category, so two ids sharing one name
                // give a single heading.
                if (names.contains(category.name))
                    continue;
                ids.insert(category.entryId);
                names.insert(category.name);
                appended.push_back(heading(category.entryId, category.name));
            }
        }
    }
    if (appended.empty())
        return headings;
    // Copies the given list so the shared input stays unchanged.
    SharedList<CategoryEntry> result = *headings;
    result.insert(result.end(), appended.begin(), appended.end());
    return std::make_shared<const SharedList<CategoryEntry>>(std::move(result));
}

} // namespace kestrine
