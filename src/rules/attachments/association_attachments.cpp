/*
 * Implements the AttachmentServices interface by passing each call straight to a static function.
 * Link counts and association-driven buff checks go to LeaderAssociationService. Group members,
 * partners and the buff classifications go to AttachedBuffService, and chain flattening goes to
 * the free function of the same name. The class holds no state, so its calls may come in any
 * order, and each result is exactly what its delegate returns.
 */
#include "rules/attachments/association_attachments.h"

#include "rules/attachments/attached_buff_service.h"
#include "rules/attachments/attachment_utils.h"
#include "rules/attachments/leader_association_service.h"

namespace kestrine {

qint64 AssociationAttachments::attachmentLinkCount(const ArmyList &list, const Selection &unit,
                                                   const QString &childId)
{
    return LeaderAssociationService::attachmentLinkCount(list, unit, childId);
}

std::vector<const Selection *> AssociationAttachments::attachmentGroupMembers(const ArmyList &list,
                                                                              const Selection &unit)
{
    // Group membership is answered by the buff service, not by the leader association service that
    // answers link counts.
    return AttachedBuffService::attachmentGroupMembers(list, unit);
}

std::vector<const Selection *> AssociationAttachments::attachmentPartners(const ArmyList &list,
                                                                          const Selection &unit)
{
    return AttachedBuffService::attachmentPartners(list, unit);
}

bool AssociationAttachments::partnerSourcesEquivalentBuff(const SelectionEntry &entry,
                                                          const Modifier &modifier)
{
    return AttachedBuffService::partnerSourcesEquivalentBuff(entry, modifier);
}

bool AssociationAttachments::isDetachmentGatedLeaderBuff(const Modifier &modifier,
                                                         const Selection &selection,
                                                         const Selection &topLevelSelection,
                                                         const ArmyList &list)
{
    // The arguments are passed on in the same order, with the modifier first and the list last.
    return AttachedBuffService::isDetachmentGatedLeaderBuff(modifier, selection, topLevelSelection,
                                                            list);
}

bool AssociationAttachments::isUnitScopeUpgradeBuff(const Modifier &modifier,
                                                    const Selection &selection)
{
    return AttachedBuffService::isUnitScopeUpgradeBuff(modifier, selection);
}

bool AssociationAttachments::isExtendableLocalForcesUnitBuff(const Modifier &modifier,
                                                             const Selection &selection,
                                                             const Selection &topLevelSelection,
                                                             const ArmyList &list)
{
    return AttachedBuffService::isExtendableLocalForcesUnitBuff(modifier, selection,
                                                                topLevelSelection, list);
}

bool AssociationAttachments::entryHasAssociationDrivenBuffs(const SelectionEntry &entry)
{
    return LeaderAssociationService::entryHasAssociationDrivenBuffs(entry);
}

bool AssociationAttachments::flattenAttachmentChains(ArmyList &list)
{
    // The namespace qualification makes this call the free function; without it the call would
    // resolve to this member and recurse.
    return kestrine::flattenAttachmentChains(list);
}

} // namespace kestrine
