#pragma once

#include "rules/attachment_services.h"

namespace kestrine {

// Attachment queries read from the roster's `attached` links alone: no attachment is suspended
// and no entry carries an equivalent buff of its own. A description states a unit-wide effect
// when it speaks of "this unit" or of "models in" a unit.
class RosterAttachments final : public AttachmentServices
{
public:
    qint64 attachmentLinkCount(const ArmyList &list, const Selection &unit, const QString &childId) override;
    std::vector<const Selection *> attachmentGroupMembers(const ArmyList &list, const Selection &unit) override;
    std::vector<const Selection *> attachmentPartners(const ArmyList &list, const Selection &unit) override;
    bool partnerSourcesEquivalentBuff(const SelectionEntry &entry, const Modifier &modifier) override;
    bool isDetachmentGatedLeaderBuff(const Modifier &modifier, const Selection &selection,
                                     const Selection &topLevelSelection, const ArmyList &list) override;
    bool isUnitScopeUpgradeBuff(const Modifier &modifier, const Selection &selection) override;
    bool isExtendableLocalForcesUnitBuff(const Modifier &modifier, const Selection &selection,
                                         const Selection &topLevelSelection, const ArmyList &list) override;
    bool entryHasAssociationDrivenBuffs(const SelectionEntry &entry) override;
    bool flattenAttachmentChains(ArmyList &list) override;
};

} // namespace kestrine
