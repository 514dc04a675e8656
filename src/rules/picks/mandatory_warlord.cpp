/*
 * Moves the Warlord pick to a newly added unit when that unit's data makes the pick compulsory, by
 * stripping optional Warlord picks from the other top-level units of its force. A Warlord pick is
 * a child selection whose lowercased name is "warlord". Whether it is compulsory comes from
 * mustHold, which resolves the selection's entry through the installed rules host and checks the
 * linked Warlord entry's constraints after modifiers. The recursive helpers walk the whole
 * selection tree, so picks held by nested selections are found and removed too.
 */
#include "rules/picks/mandatory_warlord.h"

#include "rules/engine/effective_constraints.h"
#include "rules/engine/list_helpers.h"
#include "rules/engine/roster_access.h"
#include "rules/engine/rules_host.h"
#include "rules/engine/rules_logging.h"

#include "gamedata/army_list.h"

#include <algorithm>

namespace kestrine::MandatoryWarlord {

using detail::orEmpty;

namespace {

bool isRequiredUnderParent(const Constraint &constraint)
{
    return constraint.type == u"min" && constraint.field == u"selections" && constraint.scope == u"parent"
        && constraint.value > 0;
}

bool anyRequired(const SharedList<Constraint> &constraints)
{
    return std::any_of(constraints.begin(), constraints.end(),
                       [](const auto &constraint) { return isRequiredUnderParent(*constraint); });
}

bool isWarlord(const Selection &selection)
{
    // Matches on the pick's name only, ignoring case; entry ids are not consulted.
    return selection.name.toLower() == u"warlord";
}

bool holdsWarlordPick(const Selection &selection)
{
    const auto &children = roster::children(selection);
    return std::any_of(children.begin(), children.end(), [](const auto &child) { return isWarlord(*child); });
}

bool holdsMandatoryWarlord(const Selection &selection)
{
    // A match needs the same selection to both hold the pick and be required to hold it; otherwise
    // the search continues into its children.
    if (holdsWarlordPick(selection) && mustHold(selection))
        return true;
    const auto &children = roster::children(selection);
    return std::any_of(children.begin(), children.end(),
                       [](const auto &child) { return holdsMandatoryWarlord(*child); });
}

bool removeOptionalWarlords(Selection &selection)
{
    if (!selection.selections)
        return false;
    bool removed = false;
    // All Warlord children of such a selection are erased together, while selections that must
    // hold theirs keep them.
    if (holdsWarlordPick(selection) && !mustHold(selection)) {
        std::erase_if(*selection.selections, [](const auto &child) { return isWarlord(*child); });
        removed = true;
    }
    for (const auto &child : *selection.selections)
        removed = removeOptionalWarlords(*child) || removed;
    return removed;
}

} // namespace

bool mustHold(const Selection &selection)
{
    RulesHost &host = rulesHost();
    const Shared<SelectionEntry> entry = host.getSharedEntryForSelection(selection);
    if (!entry)
        return false;
    for (const auto &link : orEmpty(entry->entryLinks)) {
        // Link names are matched by a case-sensitive substring and the resolved entry's name
        // exactly; links that resolve to a group are skipped.
        if (!link->name.contains(u"Warlord"))
            continue;
        const EntryOrGroup resolved = host.getSelectionEntryFromEntryLink(*link);
        const auto *target = std::get_if<Shared<SelectionEntry>>(&resolved);
        if (!target || !*target || (*target)->name != u"Warlord")
            continue;
        // The selection serves as both the parent and the top-level selection when the constraint
        // modifiers are evaluated.
        if (anyRequired(processConstraintModifiers(orEmpty((*target)->constraints), selection, target->get(), selection)))
            return true;
    }
    return false;
}

bool requiredUnder(const Selection &parent, const SelectionEntry &entry)
{
    return anyRequired(processConstraintModifiers(orEmpty(entry.constraints), parent, &entry, parent));
}

QStringList claim(Force &force, const Selection &unit)
{
    if (!holdsMandatoryWarlord(unit))
        return {};
    QStringList names;
    for (const auto &other : force.selections) {
        // The comparison is by address, so the unit itself is skipped even if another unit shares
        // its name.
        if (other.get() != &unit && removeOptionalWarlords(*other))
            names << other->name;
    }
    if (!names.isEmpty())
        qCInfo(lcRules).noquote() << u"Warlord moved to "_qs + unit.name + u" from "_qs + names.join(u", ");
    // Empty when the unit holds no compulsory pick or when no other unit had one to lose.
    return names;
}

} // namespace kestrine::MandatoryWarlord
