#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace kestrine {

// Remembers across restarts which roster was shown in locked view mode, in the platform
// key/value store (a PlainStore in the service registry). Store failures, and a missing store
// (StateError), reach the caller.
class LockedViewMarker final
{
public:
    LockedViewMarker() = delete;

    static inline const QString kKey = QStringLiteral("locked_view_roster_list_id");

    static QCoro::Task<> save(QString listId);
    static QCoro::Task<std::optional<QString>> read();
    static QCoro::Task<> clear();
};

} // namespace kestrine
