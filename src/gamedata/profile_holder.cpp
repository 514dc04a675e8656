/*
 * Walks a selection tree depth first, checking each parent before its children, to find the
 * selection that holds a given profile. A profile matches by id, or by its name together with its
 * type name.
 */
#include "gamedata/profile_holder.h"

namespace kestrine {

namespace {

bool holds(const Selection &selection, const Profile &profile)
{
    if (!selection.profiles)
        return false;
    for (const ProfilePtr &own : *selection.profiles) {
        // Null profile handles are skipped, and a name match counts only when the type name
        // matches too.
        if (own && (own->id == profile.id
                    || (own->name == profile.name && own->typeName == profile.typeName)))
            return true;
    }
    return false;
}

} // namespace

const Selection *findSelectionContainingProfile(const Selection &selection, const Profile &profile)
{
    if (holds(selection, profile))
        return &selection;
    if (!selection.selections)
        return nullptr;
    for (const SelectionPtr &child : *selection.selections) {
        if (!child)
            continue;
        if (const Selection *found = findSelectionContainingProfile(*child, profile))
            return found;
    }
    return nullptr;
}

} // namespace kestrine
