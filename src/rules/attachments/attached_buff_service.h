#pragma once

#include <QSet>
#include <QString>

#include <optional>
#include <vector>

namespace kestrine {

class ArmyList;
class Selection;
struct Modifier;
struct SelectionEntry;

// Who is attached to whom, and which profile modifiers of a unit also reach the units attached
// to it. Units whose attachment is suspended (AttachmentSuspension) take part in no link.
class AttachedBuffService final
{
public:
    AttachedBuffService() = delete;

    // The top-level selections directly linked to the unit in either direction, across forces.
    [[nodiscard]] static std::vector<const Selection *> attachmentPartners(const ArmyList &list,
                                                                           const Selection &unit);
    // Every unit reachable through links, depth first, the unit itself left out.
    [[nodiscard]] static std::vector<const Selection *>
    attachmentGroupMembers(const ArmyList &list, const Selection &unit);
    // The suspended unit a living, unsuspended unit is attached to; empty otherwise.
    [[nodiscard]] static std::vector<const Selection *> destroyedBodyguardOf(const ArmyList &list,
                                                                             const Selection &unit);

    // A ".forces." buff of a local scope on an upgrade that states a unit-wide effect, in a unit
    // that has a partner.
    [[nodiscard]] static bool isExtendableLocalForcesUnitBuff(const Modifier &modifier,
                                                              const Selection &source,
                                                              const Selection &unit,
                                                              const ArmyList &list);
    // A root-entry modifier of an upgrade that states a unit-wide effect.
    [[nodiscard]] static bool isUnitScopeUpgradeBuff(const Modifier &modifier,
                                                     const Selection &source);
    // A modifier of the unit's own entry gated (by its own conditions) on a selected detachment.
    [[nodiscard]] static bool isDetachmentGatedLeaderBuff(const Modifier &modifier,
                                                          const Selection &source,
                                                          const Selection &unit,
                                                          const ArmyList &list);
    // "self.entries.recursive." ... ".profiles.Ranged Weapons".
    [[nodiscard]] static bool isRecursiveRangedWeaponAffects(const std::optional<QString> &affects);
    // A "Description" characteristic of one of its profiles speaks of the whole unit ("in this
    // unit", "this unit's", "the bearer's unit", "of this unit", "this unit has"), whatever the
    // apostrophe.
    [[nodiscard]] static bool declaresUnitScope(const Selection &selection);
    // The leaf entry ids of the picks of every top-level selection named "...Detachment...".
    [[nodiscard]] static QSet<QString> selectedDetachmentEntryIds(const ArmyList &list);
    // The receiver's own entry has a modifier of the same type, field, value and profile type
    // gated on one of the same force- or roster-scoped entries.
    [[nodiscard]] static bool partnerSourcesEquivalentBuff(const SelectionEntry &entry,
                                                           const Modifier &buff);
};

} // namespace kestrine
