/*
 * Records list deletions, sends them to the server, and applies deletions the server reports to
 * local files, summary rows and folders. markListDeleted updates the reactive sets and saves the
 * sync state. It then calls triggerDebouncedDeletedListsSync, which arms a kDebounce timer whose
 * callback runs deletionsThenFolders: every marked deletion goes through the API client, then a
 * folder sync runs. Deletions within the debounce window restart the timer and share one server
 * pass. The server pass and the local apply log their failures instead of throwing, and neither
 * prunes the deleted set.
 */
#include "cloud/cloud_list_sync.h"

#include "cloud/list_sync_api_client.h"
#include "cloud/list_sync_host.h"
#include "foundation/clock.h"
#include "foundation/logging_service.h"

#include <QFile>
#include <QFileInfo>

namespace kestrine {

QCoro::Task<> CloudListSync::markListDeleted(QString listId)
{
    // The shared owner keeps this object alive across the await below; it is empty when no
    // shared_ptr owns the object.
    std::shared_ptr<CloudListSync> self = weak_from_this().lock();
    QSet<QString> pending = _pendingSyncs.value();
    pending.remove(listId);
    _pendingSyncs.setValue(pending);
    QSet<QString> deleted = _deletedLists.value();
    deleted.insert(listId);
    _deletedLists.setValue(deleted);
    QMap<QString, Timestamp> times = _lastModifiedTimes.value();
    times.remove(listId);
    _lastModifiedTimes.setValue(times);
    // A deleted list no longer counts as synced or dirty.
    _lastSyncedListVersions.remove(listId);
    _listsDirty.remove(listId);
    // A debounced single-list sync still waiting for this list is stopped before it fires.
    if (const auto timer = _listSyncTimers.find(listId); timer != _listSyncTimers.end())
        timer->second->stop();
    // The whole lists state is rebuilt from the local copies rather than patched, so the saved
    // times, deletions and pending ids match what was just set in memory.
    Json state = Json::object();
    state["lastSyncTime"] = Timestamp::now(Timestamp::Zone::Utc).toIsoString();
    Json timesJson = Json::object();
    for (auto it = times.cbegin(); it != times.cend(); ++it)
        timesJson[it.key().toStdString()] = it->toUtc().toIsoString();
    state["lastModifiedTimes"] = timesJson;
    Json deletedJson = Json::array();
    for (const QString &id : deleted)
        deletedJson.push_back(id);
    state["deletedLists"] = deletedJson;
    Json pendingJson = Json::array();
    for (const QString &id : pending)
        pendingJson.push_back(id);
    state["pendingSyncs"] = pendingJson;
    co_await saveSyncStateToStorage(state);
    // Runs only after the save, so the debounced server pass starts once the deletion is on
    // record.
    triggerDebouncedDeletedListsSync();
}

void CloudListSync::triggerDebouncedDeletedListsSync()
{
    // Both flags are set and both timers stopped, so a folder sync waiting on its own timer is
    // folded into the pass that follows the deletions; each call within kDebounce (5 s) restarts
    // the wait.
    _deletedListsSyncPending = true;
    _folderStructureModified = true;
    _deletedListsSyncTimer->stop();
    _folderSyncTimer->stop();
    _deletedListsSyncTimer->start(kDebounce, &_context, [this] {
        // A cleared flag means nothing is waiting, so the callback does nothing.
        if (!_deletedListsSyncPending)
            return;
        _deletedListsSyncPending = false;
        startDetached(deletionsThenFolders(), QStringLiteral("deletion sync"));
    });
}

QCoro::Task<> CloudListSync::deletionsThenFolders()
{
    co_await syncDeletedListsOnly();
    // The folder flag is cleared before the folder sync starts, so a deletion marked meanwhile
    // sets it again and gets its own folder pass.
    if (!_folderStructureModified)
        co_return;
    _folderStructureModified = false;
    startDetached(syncFolderStructureOnly(), QStringLiteral("folder sync"));
}

QCoro::Task<> CloudListSync::syncDeletedListsOnly()
{
    std::shared_ptr<CloudListSync> self = weak_from_this().lock();
    co_await syncDeletedListsViaApi();
}

QCoro::Task<> CloudListSync::syncDeletedListsViaApi()
{
    LoggingService::info(QStringLiteral("[ListSync] Deletion sync started"));
    try {
        // Offline or without a client the pass ends quietly; the deleted set is unchanged, so the
        // next run sends the same ids.
        const bool online = co_await isOnline();
        if (!online)
            co_return;
        ListSyncApiClient *client = api();
        if (!client)
            co_return;
        // A deletion marked meanwhile waits for the next run.
        const QSet<QString> ids = _deletedLists.value();
        int confirmed = 0;
        for (const QString &id : ids) {
            // acceptListId logs and skips ids that cannot name a list file; they are never sent.
            if (!acceptListId(id))
                continue;
            // Requests are awaited one by one. An exception ends the loop, leaving the remaining
            // ids for the next run, and the confirmed count only feeds the log.
            const bool deleted = co_await client->deleteList(id);
            if (deleted)
                ++confirmed;
        }
        if (!ids.isEmpty())
            LoggingService::info(QStringLiteral("[ListSync] %1 of %2 deletions confirmed").arg(confirmed).arg(ids.size()));
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("[ListSync] Deletion sync failed (non-fatal): ") + errorText(error));
    }
}

QCoro::Task<> CloudListSync::applyDeletedListsLocally(QStringList listIds)
{
    if (listIds.isEmpty())
        co_return;
    LoggingService::info(QStringLiteral("[ListSync] Applying %1 server deletions").arg(listIds.size()));
    ListSyncHost *controller = host();
    // Without a host nothing is touched, not even the files.
    if (!controller) {
        LoggingService::warning(QStringLiteral("[ListSync] No application controller; server deletions not applied"));
        co_return;
    }
    try {
        int files = 0;
        int rows = 0;
        int references = 0;
        const QString directory = co_await listsDirectory();
        for (const QString &id : listIds) {
            try {
                if (!acceptListId(id))
                    continue;
                // Same layout as writeLocalListFile. A missing file is no error, since the row and
                // folder references may still need removing.
                const QString path = directory + QLatin1Char('/') + id + QStringLiteral(".xml");
                if (QFileInfo(path).isFile()) {
                    // A failed removal throws into the per-id catch, so that list keeps its row
                    // and folder references while the other ids go on.
                    if (!QFile::remove(path))
                        throw IoError(QStringLiteral("could not delete ") + path);
                    ++files;
                }
                std::vector<ArmyListMetadata> metadata;
                for (const ArmyListMetadata &row : controller->armyListMetadata().value()) {
                    if (row.id != id)
                        metadata.push_back(row);
                }
                // The filtered vector is set only when a row was dropped, so an id with no row
                // raises no change.
                if (metadata.size() < controller->armyListMetadata().value().size()) {
                    ++rows;
                    controller->armyListMetadata().setValue(std::move(metadata));
                }
                const FolderListHandle current = controller->folders().value();
                if (current) {
                    // Folders are shared through a const handle, so edits go into a copy that
                    // replaces the handle only when some folder held the id.
                    FolderList folders = *current;
                    bool changed = false;
                    for (Folder &folder : folders) {
                        if (folder.listIds().contains(id)) {
                            folder.removeArmyListId(id);
                            // Counted per folder: an id held by two folders adds 2 here, while
                            // files and rows grow by at most 1 per id.
                            ++references;
                            changed = true;
                        }
                    }
                    if (changed)
                        controller->folders().setValue(std::make_shared<const FolderList>(std::move(folders)));
                }
            } catch (const std::exception &error) {
                LoggingService::error(QStringLiteral("[ListSync] Could not remove %1 locally: ").arg(id) + errorText(error));
            }
        }
        // Folders are saved once after the loop, and only when a reference was removed.
        if (references > 0)
            co_await controller->saveFolders(true);
        controller->armyListMetadata().refresh();
        controller->folders().refresh();
        LoggingService::info(QStringLiteral("[ListSync] Server deletions applied: %1 files, %2 rows, %3 folder references")
                                 .arg(files)
                                 .arg(rows)
                                 .arg(references));
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("[ListSync] Applying server deletions failed: ") + errorText(error));
    }
}

} // namespace kestrine
