#pragma once

#include "foundation/rx.h"

#include <QString>

#include <qcoro/qcorotask.h>

namespace kestrine {

// How a single-list sync ended.
enum class SyncResult { noChange, uploaded, remoteDownloaded, conflict, skipped, failed };

[[nodiscard]] QString syncResultName(SyncResult result);

// What the roster editor needs of the cloud list sync. The list sync service implements it next
// to ListSyncService; editorListSync() finds it on the registered service.
class EditorListSync
{
public:
    virtual ~EditorListSync() = default;
    // While a list is marked, background syncs leave its file alone.
    virtual void markListBeingEdited(const QString &listId) = 0;
    // Ends the mark and starts the list's delayed upload when it changed meanwhile.
    virtual void unmarkListBeingEdited(const QString &listId) = 0;
    // Uploads or downloads this one list now.
    virtual QCoro::Task<SyncResult> syncSingleListOnly(QString listId) = 0;
    // Uploads the list 5 seconds after the last such request.
    virtual void debouncedSyncSingleList(const QString &listId) = 0;
    // Raised by the service after every completed list sync; observers set it back.
    virtual Rx<bool> &syncCompleted() = 0;
};

// The editor side of the registered ListSyncService; null while none is registered (signed out)
// or the registered one does not serve single lists.
[[nodiscard]] EditorListSync *editorListSync();

} // namespace kestrine
