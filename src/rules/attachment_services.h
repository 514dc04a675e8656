#pragma once

#include <QString>

#include <vector>

namespace kestrine {

class ArmyList;
class Selection;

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
};

} // namespace kestrine
