#pragma once

#include "foundation/clock.h"
#include "foundation/storage_core.h"

#include <QSet>
#include <QString>

#include <memory>
#include <optional>

namespace kestrine::detail {

// What every list sync service of the process shares: the sync lock with its holder, the full
// sync's back-off and the folders the user deleted.
struct ListSyncProcessState
{
    std::optional<quint64> lockHolder;
    // The holder is a full list pass (not a single-list sync).
    bool lockHeldByFullPass = false;
    std::shared_ptr<CompletionSignal> lockRelease;
    std::shared_ptr<ClockTimerHandle> lockTimeout;
    quint64 nextHolder = 1;
    std::optional<Micros> lastSyncCompletedAt;
    int consecutiveSyncCount = 0;
    QSet<QString> intentionallyDeletedFolderIds;
};

ListSyncProcessState &listSyncProcessState();

} // namespace kestrine::detail
