/*
 * Answers, without a full validation, whether an entry that an army may take only once is already
 * used somewhere in the list. isOncePerForce decides whether the limit applies, and both lookups
 * return no match when it does not. alreadyInForce looks only at top-level selections of every
 * force. heldByOther walks the options below every other top-level selection through holds. An
 * entry matches a selection only when the last "::" segment of the selection's entry-id path
 * equals the entry id exactly.
 */
#include "rules/validation/force_unique_use.h"

#include "rules/engine/list_helpers.h"
#include "rules/engine/roster_access.h"

namespace kestrine::ForceUniqueUse {

namespace {

QStringView leafOf(const QString &entryId)
{
    const qsizetype at = entryId.lastIndexOf(u"::");
    return at < 0 ? QStringView(entryId) : QStringView(entryId).mid(at + 2);
}

} // namespace

bool isOncePerForce(const SelectionEntry &entry)
{
    for (const auto &constraint : detail::orEmpty(entry.constraints)) {
        // Only a limit of exactly max 1 on selections, with roster or force scope, counts. Other
        // limits, even max 0, do not.
        if (constraint->type == u"max" && constraint->value == 1 && constraint->field == u"selections"
            && (constraint->scope == u"roster" || constraint->scope == u"force"))
            return true;
    }
    return false;
}

bool alreadyInForce(const SelectionEntry &entry, const ArmyList &list)
{
    if (!isOncePerForce(entry))
        return false;
    for (const auto &force : list.forces()) {
        for (const auto &selection : force->selections) {
            if (leafOf(selection->entryId) == entry.id)
                return true;
        }
    }
    return false;
}

std::optional<QString> heldByOther(const SelectionEntry &entry, const ArmyList &list, const Selection &editing)
{
    if (!isOncePerForce(entry))
        return std::nullopt;
    for (const auto &force : list.forces()) {
        for (const auto &selection : force->selections) {
            // The edited selection is skipped both by address and by id, so that a copy of it is
            // not reported as another holder.
            if (selection.get() == &editing || selection->id == editing.id)
                continue;
            if (holds(*selection, entry.id))
                return selection->name;
        }
    }
    return std::nullopt;
}

bool holds(const Selection &selection, const QString &entryId)
{
    for (const auto &child : roster::children(selection)) {
        if (leafOf(child->entryId) == entryId || holds(*child, entryId))
            return true;
    }
    return false;
}

} // namespace kestrine::ForceUniqueUse
