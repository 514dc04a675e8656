#pragma once

#include "foundation/rx.h"

#include <QString>

#include <qcoro/qcorotask.h>

namespace kestrine {

// How a single-list sync ended; createdRemote is the first upload of a list new to the server.
enum class SyncResult { noChange, uploaded, remoteDownloaded, conflict, skipped, failed, createdRemote };

[[nodiscard]] QString syncResultName(SyncResult result);

// The finished-sync flag of the list sync: set false when a sync run starts and true when it
// ends; a listener may set it back to false. The list sync service implements it beside
// ListSyncService.
class ListSyncCompletion
{
public:
    virtual ~ListSyncCompletion() = default;
    virtual Rx<bool> &syncCompleted() = 0;
};

// What the roster editor needs of the cloud list sync. The list sync service implements it next
// to ListSyncService; editorListSync() finds it on the registered service.
class EditorListSync : public ListSyncCompletion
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
};

// The editor side of the registered ListSyncService; null while none is registered (signed out)
// or the registered one does not serve single lists.
[[nodiscard]] EditorListSync *editorListSync();

} // namespace kestrine
