#pragma once

#include <QSet>
#include <QString>

namespace kestrine {

class ArmyList;

// The units whose attachment is suspended while a game is played (a leader or its bodyguard
// marked killed), per list id. Per thread, so a worker's rules host sees none of the UI's.
class AttachmentSuspension final
{
public:
    AttachmentSuspension() = delete;

    [[nodiscard]] static bool isSuspended(const ArmyList &list, const QString &unitId);
    // Replaces the list's suspended ids; an empty set removes the list's entry.
    static void set(const QString &listId, const QSet<QString> &unitIds);
    [[nodiscard]] static bool hasEntry(const QString &listId);
    static void clear();
};

} // namespace kestrine
