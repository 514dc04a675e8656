#pragma once

#include "gamedata/handles.h"
#include "gamedata/selection.h"

#include <QString>

#include <functional>
#include <optional>

namespace kestrine {

class ArmyList;
struct Association;
struct Modifier;
struct SelectionEntry;

// What a leader or support unit may join: the game data's associations whose action is "group"
// (attach associations), on the unit's entry or on the entries of its picks; how many attachment
// links a unit has; and the tests on modifier paths that reach across an attachment.
class LeaderAssociationService final
{
public:
    LeaderAssociationService() = delete;

    // Gives the shared entry of a selection, or nullptr.
    using EntryLookup = std::function<Shared<SelectionEntry>(const Selection &)>;

    // The attach associations of the unit's entry, then those of the entries of its picks with
    // a number above 0 (each pick before its children); an association may occur more than once.
    [[nodiscard]] static SharedList<Association> attachAssociations(const Selection &unit,
                                                                    const SelectionEntry *unitEntry,
                                                                    const EntryLookup &entryOf);
    // The entry's first attach association, or nullptr.
    [[nodiscard]] static Shared<Association> groupAssociationOf(const SelectionEntry &entry);
    // The label, else "Support" for an association named "Supporting", else "Leader".
    [[nodiscard]] static QString roleLabel(const Association &association);
    // The candidates, in order, that at least one association accepts for the joining unit.
    [[nodiscard]] static SelectionList eligibleUnitsAny(const SharedList<Association> &associations,
                                                        const SelectionList &candidates,
                                                        const Selection &unit);
    [[nodiscard]] static bool isEligibleTarget(const Association &association,
                                               const Selection &candidate, const Selection &unit);
    // The unit's attachment partners and its destroyed bodyguard; only those matching the child
    // id unless it is empty or "any".
    [[nodiscard]] static qint64 attachmentLinkCount(const ArmyList &list, const Selection &unit,
                                                    const QString &childId);

    // A "."-segment of the path before ".profiles." is "group" or "associations".
    [[nodiscard]] static bool affectsTraversesAssociations(const std::optional<QString> &affects);
    // A segment of the path's head is "group": the source's own unit is reached too.
    [[nodiscard]] static bool associationAffectsIncludesSelf(const QString &affects);
    // An association-traversing profile path rewritten onto the receiver's own tree
    // ("self.entries.recursive" + kept segments + the ".profiles." tail); others unchanged.
    [[nodiscard]] static QString normalizeAssociationAffects(const QString &affects);
    // The path traverses associations, or a condition (at any group depth) counts "associations".
    [[nodiscard]] static bool modifierIsAssociationDriven(const Modifier &modifier);
    // One of the entry's modifiers or its modifier groups' own modifiers is association-driven.
    [[nodiscard]] static bool entryHasAssociationDrivenBuffs(const SelectionEntry &entry);
};

} // namespace kestrine
