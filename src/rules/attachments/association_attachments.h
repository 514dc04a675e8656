#pragma once

#include "rules/engine/attachment_services.h"

namespace kestrine {

// The attachment queries of the rules engine answered by the attachment services: suspended
// attachments are left out and entries that carry an equivalent buff are not buffed twice.
class AssociationAttachments final : public AttachmentServices
{
public:
    qint64 attachmentLinkCount(const ArmyList &list, const Selection &unit,
                               const QString &childId) override;
    std::vector<const Selection *> attachmentGroupMembers(const ArmyList &list,
                                                          const Selection &unit) override;
    std::vector<const Selection *> attachmentPartners(const ArmyList &list,
                                                      const Selection &unit) override;
    bool partnerSourcesEquivalentBuff(const SelectionEntry &entry,
                                      const Modifier &modifier) override;
    bool isDetachmentGatedLeaderBuff(const Modifier &modifier, const Selection &selection,
                                     const Selection &topLevelSelection,
                                     const ArmyList &list) override;
    bool isUnitScopeUpgradeBuff(const Modifier &modifier, const Selection &selection) override;
    bool isExtendableLocalForcesUnitBuff(const Modifier &modifier, const Selection &selection,
                                         const Selection &topLevelSelection,
                                         const ArmyList &list) override;
    bool entryHasAssociationDrivenBuffs(const SelectionEntry &entry) override;
    bool flattenAttachmentChains(ArmyList &list) override;
};

} // namespace kestrine
