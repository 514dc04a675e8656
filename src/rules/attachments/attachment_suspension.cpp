/*
 * Keeps a per-thread map from list id to the unit ids whose attachment is suspended. isSuspended
 * looks lists up by their id, so two list objects that share an id share one entry.
 */
#include "rules/attachments/attachment_suspension.h"

#include "gamedata/army_list.h"

#include <QHash>

namespace kestrine {

namespace {

QHash<QString, QSet<QString>> &byList()
{
    thread_local QHash<QString, QSet<QString>> map;
    return map;
}

} // namespace

bool AttachmentSuspension::isSuspended(const ArmyList &list, const QString &unitId)
{
    const auto found = byList().constFind(list.id);
    return found != byList().constEnd() && found->contains(unitId);
}

void AttachmentSuspension::set(const QString &listId, const QSet<QString> &unitIds)
{
    if (unitIds.isEmpty())
        byList().remove(listId);
    else
        byList().insert(listId, unitIds);
}

bool AttachmentSuspension::hasEntry(const QString &listId)
{
    return byList().contains(listId);
}

void AttachmentSuspension::clear()
{
    byList().clear();
}

} // namespace kestrine
