#include "rules/roster_attachments.h"

#include "rules/path_segments.h"
#include "rules/roster_access.h"

#include "gamedata/army_list.h"

#include <deque>

namespace kestrine {

namespace {

std::vector<const Selection *> topLevel(const ArmyList &list)
{
    std::vector<const Selection *> result;
    for (const auto &force : list.forces()) {
        for (const auto &selection : force->selections)
            result.push_back(selection.get());
    }
    return result;
}

QString attachedTo(const Selection &selection)
{
    return selection.attached.value_or(QString());
}

bool matchesChild(const Selection &selection, const QString &childId)
{
    if (pathHasSegment(selection.entryId, childId) || pathHasSegment(roster::entryGroupId(selection), childId))
        return true;
    const auto &categories = roster::categories(selection);
    return std::any_of(categories.begin(), categories.end(), [&childId](const Category &c) { return c.entryId == childId; });
}

} // namespace

std::vector<const Selection *> RosterAttachments::attachmentPartners(const ArmyList &list, const Selection &unit)
{
    std::vector<const Selection *> result;
    for (const Selection *other : topLevel(list)) {
        if (other == &unit || other->id == unit.id)
            continue;
        if (attachedTo(*other) == unit.id || (!attachedTo(unit).isEmpty() && attachedTo(unit) == other->id))
            result.push_back(other);
    }
    return result;
}

std::vector<const Selection *> RosterAttachments::attachmentGroupMembers(const ArmyList &list, const Selection &unit)
{
    std::vector<const Selection *> result;
    QSet<QString> seen{unit.id};
    std::deque<const Selection *> queue{&unit};
    while (!queue.empty()) {
        const Selection *current = queue.front();
        queue.pop_front();
        for (const Selection *partner : attachmentPartners(list, *current)) {
            if (seen.contains(partner->id))
                continue;
            seen.insert(partner->id);
            result.push_back(partner);
            queue.push_back(partner);
        }
    }
    return result;
}

qint64 RosterAttachments::attachmentLinkCount(const ArmyList &list, const Selection &unit, const QString &childId)
{
    qint64 count = 0;
    for (const Selection *partner : attachmentPartners(list, unit)) {
        if (childId.isEmpty() || childId == u"any" || matchesChild(*partner, childId))
            ++count;
    }
    return count;
}

bool RosterAttachments::partnerSourcesEquivalentBuff(const SelectionEntry &, const Modifier &)
{
    return false;
}

bool RosterAttachments::flattenAttachmentChains(ArmyList &list)
{
    bool changed = false;
    for (const auto &force : list.forces()) {
        QHash<QString, Selection *> byId;
        for (const auto &selection : force->selections)
            byId.insert(selection->id, selection.get());
        for (const auto &selection : force->selections) {
            const QString first = attachedTo(*selection);
            Selection *target = byId.value(first);
            if (!target || attachedTo(*target).isEmpty())
                continue;
            QSet<QString> visited{selection->id};
            Selection *end = target;
            bool cycle = false;
            while (end && !attachedTo(*end).isEmpty()) {
                if (visited.contains(end->id)) {
                    cycle = true;
                    break;
                }
                visited.insert(end->id);
                end = byId.value(attachedTo(*end));
            }
            if (cycle || !end || end->id == first)
                continue;
            selection->attached = end->id;
            changed = true;
        }
    }
    return changed;
}

} // namespace kestrine
