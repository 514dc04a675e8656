#pragma once

#include <QString>

#include <vector>

namespace kestrine {

class ArmyList;
class Selection;
struct Modifier;
struct SelectionEntry;

// The attachment queries of the roster that conditions and counts ask for; provided by the host.
class AttachmentServices
{
public:
    virtual ~AttachmentServices() = default;

    // The unit's attachment partners plus a bodyguard it is attached to that is suspended as
    // dead; only those matching childId unless it is empty or "any".
    [[nodiscard]] virtual qint64 attachmentLinkCount(const ArmyList &list, const Selection &unit,
                                                     const QString &childId) = 0;
    // The other top-level selections linked to the unit through attachments, in the order reached.
    [[nodiscard]] virtual std::vector<const Selection *>
    attachmentGroupMembers(const ArmyList &list, const Selection &unit) = 0;
    // The top-level selections attached to the unit or to which it is attached, suspended
    // attachments left out.
    [[nodiscard]] virtual std::vector<const Selection *> attachmentPartners(const ArmyList &list,
                                                                            const Selection &unit) = 0;
    // The target's own entry already carries a buff equivalent to the modifier.
    [[nodiscard]] virtual bool partnerSourcesEquivalentBuff(const SelectionEntry &entry,
                                                            const Modifier &modifier) = 0;
    // The modifier of the unit itself names an entry of a selected detachment in a condition.
    [[nodiscard]] virtual bool isDetachmentGatedLeaderBuff(const Modifier &modifier, const Selection &selection,
                                                           const Selection &topLevelSelection,
                                                           const ArmyList &list) = 0;
    // A root-entry modifier of an upgrade whose description states a unit-wide effect.
    [[nodiscard]] virtual bool isUnitScopeUpgradeBuff(const Modifier &modifier, const Selection &selection) = 0;
    // A unit-wide upgrade buff of a local scope that attached partners share.
    [[nodiscard]] virtual bool isExtendableLocalForcesUnitBuff(const Modifier &modifier, const Selection &selection,
                                                               const Selection &topLevelSelection,
                                                               const ArmyList &list) = 0;
    // Some modifier of the entry reaches profiles through its attachment group or associations.
    [[nodiscard]] virtual bool entryHasAssociationDrivenBuffs(const SelectionEntry &entry) = 0;
    // Re-points units attached to an attached unit at the end of the chain; true when any changed.
    virtual bool flattenAttachmentChains(ArmyList &list) = 0;
};

} // namespace kestrine
