/*
 * Decides whether a selection entry's modifiers add a named category. Both names are reduced to
 * ImportNameMatcher::normalize keys before comparing. Each add-category modifier's value is
 * treated as a category id and resolved against the rules host's shared category entries.
 */
#include "text_import/category_evidence.h"

#include "text_import/import_name_matcher.h"

#include "rules/engine/rules_host.h"

#include "gamedata/modifier.h"

namespace kestrine {

namespace {

bool addsCategory(const Modifier &modifier, const QString &key)
{
    // Only modifiers of type "add" on the "category" field count; all others are skipped.
    if (modifier.type != QStringLiteral("add") || modifier.field != QStringLiteral("category"))
        return false;
    for (const Shared<CategoryEntry> &category : rulesHost().sharedCategoryEntries) {
        // The first category with that id decides, whether its name matches or not; null entries
        // are skipped.
        if (category && category->id == modifier.value)
            return ImportNameMatcher::normalize(category->name) == key;
    }
    return false;
}

} // namespace

bool addsCategoryNamed(const SelectionEntry &entry, const QString &token)
{
    const QString key = ImportNameMatcher::normalize(token);
    // The token is normalized once here; absent modifiers count as an empty list.
    for (const Shared<Modifier> &modifier : entry.modifiers.value_or(SharedList<Modifier>{})) {
        if (modifier && addsCategory(*modifier, key))
            return true;
    }
    for (const Shared<ModifierGroup> &group : entry.modifierGroups) {
        // A null group contributes no modifiers.
        for (const Shared<Modifier> &modifier : group ? group->modifiers : SharedList<Modifier>{}) {
            if (modifier && addsCategory(*modifier, key))
                return true;
        }
    }
    return false;
}

} // namespace kestrine
