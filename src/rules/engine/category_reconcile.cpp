/*
 * Keeps a selection's categories in step with its entry's category links. reconcileCategories adds
 * a category for each link the selection lacks and updates names that have changed.
 * pruneStaleModifierCategories removes categories that only a modifier could have added, that no
 * modifier asserted in the last pass and that the entry does not link, and fixes primary flags
 * when a primary one is removed.
 */
#include "rules/engine/category_reconcile.h"

#include "rules/engine/list_helpers.h"

#include "gamedata/selection.h"
#include "gamedata/selection_entry.h"

#include <algorithm>

namespace kestrine::CategoryReconcile {

using detail::orEmpty;

// Matches each category's entryId against the link's targetId. An existing category keeps its id
// and primary flag; only its name follows the link.
void reconcileCategories(Selection &selection, const SelectionEntry &entry)
{
    const auto &links = orEmpty(entry.categoryLinks);
    if (links.empty())
        return;
    if (!selection.categories)
        selection.categories.emplace();
    auto &categories = *selection.categories;
    for (const auto &link : links) {
        const auto found = std::find_if(categories.begin(), categories.end(),
                                        [&link](const Category &c) { return c.entryId == link->targetId; });
        if (found == categories.end())
            categories.push_back(Category::fromCategoryLink(*link));
        else if (found->name != link->name)
            found->name = link->name;
    }
}

// A category is removed only when its id is a modifier category id, is not asserted and is not
// linked by the entry. Returns true when anything was removed.
bool pruneStaleModifierCategories(Selection &selection, const SelectionEntry &entry,
                                  const QSet<QString> &asserted,
                                  const QSet<QString> &modifierCategoryIds)
{
    if (!selection.categories)
        return false;
    const auto &links = orEmpty(entry.categoryLinks);
    const auto linkOf = [&links](const QString &id) -> const CategoryLink * {
        for (const auto &link : links) {
            if (link->targetId == id)
                return link.get();
        }
        return nullptr;
    };
    auto &categories = *selection.categories;
    bool removedPrimary = false;
    const auto before = categories.size();
    std::erase_if(categories, [&](const Category &category) {
        if (!modifierCategoryIds.contains(category.entryId) || asserted.contains(category.entryId)
            || linkOf(category.entryId))
            return false;
        removedPrimary = removedPrimary || category.primary;
        return true;
    });
    const bool entryHasPrimary =
        std::any_of(links.begin(), links.end(), [](const auto &link) { return link->primary; });
    // When a removed category was primary and the entry has a primary link, each remaining
    // category becomes primary exactly when its link is primary. Without a primary link, the flags
    // are left as they are.
    if (removedPrimary && entryHasPrimary) {
        for (auto &category : categories) {
            const CategoryLink *link = linkOf(category.entryId);
            category.primary = link && link->primary;
        }
    }
    return categories.size() != before;
}

} // namespace kestrine::CategoryReconcile
