/*
 * Names sync outcomes as text and finds the editor-facing sync interface on the service registry.
 */
#include "editor/editor_list_sync.h"

#include "app/app_services.h"
#include "foundation/services.h"

namespace kestrine {

QString syncResultName(SyncResult result)
{
    switch (result) {
    case SyncResult::noChange:
        return QStringLiteral("noChange");
    case SyncResult::uploaded:
        return QStringLiteral("uploaded");
    case SyncResult::remoteDownloaded:
        return QStringLiteral("remoteDownloaded");
    case SyncResult::conflict:
        return QStringLiteral("conflict");
    case SyncResult::skipped:
        return QStringLiteral("skipped");
    case SyncResult::createdRemote:
        return QStringLiteral("createdRemote");
    case SyncResult::failed:
        // failed falls out of the switch, so it and any out-of-range enum value both end at the
        // final return of "failed".
        break;
    }
    return QStringLiteral("failed");
}

EditorListSync *editorListSync()
{
    // dynamic_cast gives null when the registered service does not also derive from
    // EditorListSync, and also when the pointer it gets is null.
    return dynamic_cast<EditorListSync *>(Services::tryFind<ListSyncService>());
}

} // namespace kestrine
