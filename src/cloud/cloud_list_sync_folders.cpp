/*
 * Keeps the folder list in step with the server using optimistic concurrency. The folder version
 * in the manifest (v) is compared with the last version this client synced (k), and that
 * comparison picks adopt, upload, merge-then-upload or a safety adoption. Local edits mark the
 * structure modified, and after a debounce that runs syncFolderStructureOnly, which fetches the
 * manifest and calls reconcileFoldersOcc. Shared state is the synced version, the snapshot used as
 * merge baseline, the dirty flag and the process-wide set of user-deleted ids, all persisted by
 * saveFoldersOccState. The All folder is kept out of every comparison and upload here.
 */
#include "cloud/cloud_list_sync.h"

#include "cloud/list_sync_api_client.h"
#include "cloud/list_sync_host.h"
#include "cloud/list_sync_process_state.h"
#include "foundation/background_task.h"
#include "foundation/clock.h"
#include "foundation/logging_service.h"
#include "gamedata/folder_merge.h"

namespace kestrine {

namespace {

// Returns an order-preserving copy without the All folder, which is how the All folder stays out
// of fingerprints, merges and upload bodies in this file.
std::vector<Folder> syncable(const std::vector<Folder> &folders)
{
    std::vector<Folder> result;
    for (const Folder &folder : folders) {
        if (!folder.isAllFolder())
            result.push_back(folder);
    }
    return result;
}

// The short fingerprint of the log lines.
QString shortFingerprint(const QString &text)
{
    // An empty text gets a fixed word instead of a hash, so the log can tell "nothing" apart from
    // any hash value.
    if (text.isEmpty())
        return QStringLiteral("empty");
    quint32 hash = 0;
    for (const QChar c : text)
        hash = (hash * 31u + c.unicode()) & 0x7fffffffu;
    return QStringLiteral("%1").arg(hash, 8, 16, QLatin1Char('0'));
}

QString fingerprint(const std::vector<Folder> &folders)
{
    return folder_merge::foldersFingerprint(folders);
}

// Parses every server map before dropping the All folder. adoptRemoteFolders wraps this call to
// catch parse exceptions.
std::vector<Folder> remoteFolders(const std::vector<Json> &maps)
{
    std::vector<Folder> folders;
    for (const Json &map : maps)
        folders.push_back(Folder::fromJson(map));
    return syncable(folders);
}

void logMerge(const FolderMergeResult &merged)
{
    QStringList counts;
    // Builds one name=count pair per merge statistic, so the whole merge is logged on a single
    // line.
    for (const auto &[name, count] : merged.stats.toMap())
        counts << QStringLiteral("%1=%2").arg(name).arg(count);
    LoggingService::info(QStringLiteral("[ListSync] Folder merge: ") + counts.join(QStringLiteral(", ")));
    if (merged.stats.conflicts > 0)
        LoggingService::warning(QStringLiteral("[ListSync] %1 folder conflicts resolved in favour of the server")
                                    .arg(merged.stats.conflicts));
}

} // namespace

std::vector<Folder> CloudListSync::syncableFolders() const
{
    // Reads the handle once; a null handle yields an empty list rather than failing.
    const FolderListHandle folders = _folders.value();
    return folders ? syncable(*folders) : std::vector<Folder>{};
}

void CloudListSync::triggerFolderSync()
{
    try {
        // A failed copy from the host is only logged, and the sync is still scheduled with the
        // folders already held.
        takeHostFolders(false);
    } catch (const std::exception &error) {
        LoggingService::warning(QStringLiteral("[ListSync] Could not copy the folders: ") + errorText(error));
    }
    markFolderStructureModified();
}

void CloudListSync::markFolderStructureModified()
{
    // The flag is set before the timer starts, so the callback knows a sync is still owed.
    _folderStructureModified = true;
    _folderSyncTimer->start(kDebounce, &_context, [this] {
        // A callback that finds the flag already cleared does nothing, so calls that pile up
        // before the timer fires start only one sync.
        if (!_folderStructureModified)
            return;
        _folderStructureModified = false;
        // Runs detached; syncFoldersViaApi logs its own failures.
        startDetached(syncFolderStructureOnly(), QStringLiteral("folder sync"));
    });
}

QCoro::Task<> CloudListSync::handleFolderDeletion(QString folderId)
{
    // Only records the id. reconcileFoldersOcc uses the set to tell a user deletion from lost
    // folders, and pruneIntentionallyDeletedFolderIds drops the id once the snapshot no longer
    // holds it.
    detail::listSyncProcessState().intentionallyDeletedFolderIds.insert(folderId);
    co_return;
}

QCoro::Task<> CloudListSync::syncFolderStructureOnly()
{
    // The strong reference keeps the object alive for the whole awaited sync.
    std::shared_ptr<CloudListSync> self = weak_from_this().lock();
    co_await syncFoldersViaApi();
}

QCoro::Task<> CloudListSync::syncFoldersViaApi()
{
    LoggingService::info(QStringLiteral("[ListSync] Folder sync started"));
    try {
        // On failure the folders already held are synced instead.
        takeHostFolders(false);
    } catch (...) {
        // The mirror keeps its folders.
    }
    try {
        // Dirty is recomputed first because reconcileFoldersOcc branches on _foldersDirty.
        markFoldersDirty();
        ListSyncApiClient *client = api();
        std::optional<SyncManifest> manifest;
        // With no client, manifest stays empty and the sync ends as if the server sent none.
        if (client)
            manifest = co_await client->getManifest();
        if (!manifest) {
            LoggingService::error(QStringLiteral("[ListSync] Folder sync: no manifest"));
            co_return;
        }
        co_await reconcileFoldersOcc(*manifest);
        co_await saveFolderTimestamp();
        co_await saveFoldersOccState();
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("[ListSync] Folder sync failed (non-fatal): ") + errorText(error));
    }
}

void CloudListSync::markFoldersDirty()
{
    // Dirty means the current folders' fingerprint differs from the last synced snapshot. Because
    // it is recomputed each call, undoing an edit clears it again.
    const bool dirty = fingerprint(syncableFolders()) != fingerprint(_lastSyncedFoldersSnapshot);
    const bool turnedDirty = dirty && !_foldersDirty;
    _foldersDirty = dirty;
    // State is saved only on the clean-to-dirty transition, so repeated edits don't each start a
    // write.
    if (turnedDirty)
        startDetached(saveFoldersOccState(), QStringLiteral("folder state"));
}

void CloudListSync::takeRemoteAsSnapshot(const std::vector<Folder> &remote)
{
    // Called once local folders were set to, or found equal to, the server's. The server list
    // becomes the merge baseline and dirty is cleared.
    _lastSyncedFoldersSnapshot = syncable(remote);
    _foldersDirty = false;
}

void CloudListSync::stampFolders(const SyncManifest &manifest)
{
    // A manifest without a timestamp leaves the last update time unchanged.
    if (manifest.foldersUpdatedAt)
        _lastFolderUpdate.setValue(manifest.foldersUpdatedAt->toUtc());
}

void CloudListSync::setFoldersEverywhere(std::vector<Folder> folders)
{
    // This object and the host are given the same immutable list handle.
    auto handle = std::make_shared<const FolderList>(std::move(folders));
    _folders.setValue(handle);
    if (ListSyncHost *controller = host())
        controller->folders().setValue(handle);
}

void CloudListSync::saveHostFoldersDetached()
{
    ListSyncHost *controller = host();
    if (!controller)
        return;
    // The save is started detached and its result is not awaited.
    startDetached(controller->saveFolders(false), QStringLiteral("folder save"));
}

bool CloudListSync::adoptRemoteFolders(const std::vector<Json> &remote)
{
    std::vector<Folder> folders;
    try {
        folders = remoteFolders(remote);
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("[ListSync] Could not read the server's folders: ") + errorText(error));
        // Returning false with nothing changed lets callers skip advancing the version and
        // snapshot.
        return false;
    }
    setFoldersEverywhere(std::move(folders));
    saveHostFoldersDetached();
    return true;
}

QCoro::Task<> CloudListSync::reconcileFoldersOcc(const SyncManifest &manifest)
{
    // Decision order: no v means the legacy timestamp rule; no k means a first sync; v<k is
    // ignored as stale; v>k adopts, or merges and uploads when dirty; v==k uploads local edits
    // unless folders look lost.
    const std::vector<Folder> local = syncableFolders();
    const std::vector<Folder> remote = remoteFolders(manifest.folders);
    // Counts the raw server entries, excluding the All folder id. Only the lost-folder check uses
    // this count.
    int serverCount = 0;
    for (const Json &map : manifest.folders) {
        if (jsonString(map, "id") != QStringView(Folder::kAllFolderId))
            ++serverCount;
    }
    const std::optional<qint64> v = manifest.foldersVersion;
    const std::optional<qint64> k = _lastSyncedFoldersVersion;
    // Filtered again so the merge baseline never contains the All folder.
    const std::vector<Folder> snapshot = syncable(_lastSyncedFoldersSnapshot);
    if (!v) {
        const QString label = co_await legacyFolderDecision(manifest);
        LoggingService::info(QStringLiteral("[ListSync] Folders %1 (legacy last-writer-wins)").arg(label));
        co_return;
    }
    if (!k) {
        // On a first sync with identical folders, it only records the version and the baseline.
        if (fingerprint(local) == fingerprint(remote)) {
            LoggingService::info(QStringLiteral("[ListSync] Folders adopt-transition (identical)"));
            _lastSyncedFoldersVersion = v;
            takeRemoteAsSnapshot(remote);
            stampFolders(manifest);
        } else if (remote.empty() && !local.empty()) {
            LoggingService::info(QStringLiteral("[ListSync] Folders upload-transition-empty-server"));
            // An empty server with local folders gets them uploaded with v as base. The upload
            // sets version and snapshot on success.
            co_await uploadFoldersViaApi(v);
        } else {
            LoggingService::info(QStringLiteral("[ListSync] Folders adopt-transition (server canonical first sync, %1 local folders)")
                                     .arg(local.size()));
            // If adoption fails, k stays unset, so the next sync is treated as a first sync again.
            if (!adoptRemoteFolders(manifest.folders))
                co_return;
            _lastSyncedFoldersVersion = v;
            takeRemoteAsSnapshot(remote);
            stampFolders(manifest);
        }
        co_return;
    }
    if (*v < *k) {
        LoggingService::warning(QStringLiteral("[ListSync] Folders skip-stale-manifest: v=%1 k=%2").arg(*v).arg(*k));
        co_return;
    }
    if (*v > *k) {
        // Three-way merge with the snapshot as base. The merged list is stored first because
        // uploadFoldersViaApi sends syncableFolders().
        if (_foldersDirty) {
            LoggingService::info(QStringLiteral("[ListSync] Folders merge-upload: v=%1 k=%2").arg(*v).arg(*k));
            FolderMergeResult merged = folder_merge::mergeFolders(snapshot, local, remote);
            logMerge(merged);
            setFoldersEverywhere(merged.folders);
            co_await uploadFoldersViaApi(v);
            pruneIntentionallyDeletedFolderIds();
        } else {
            LoggingService::info(QStringLiteral("[ListSync] Folders adopt: v=%1 k=%2").arg(*v).arg(*k));
            if (adoptRemoteFolders(manifest.folders)) {
                _lastSyncedFoldersVersion = v;
                takeRemoteAsSnapshot(remote);
                stampFolders(manifest);
            }
        }
        co_return;
    }
    // Same version and no local edits: nothing to send.
    if (!_foldersDirty) {
        LoggingService::info(QStringLiteral("[ListSync] Folders no-op: v=%1 fp=%2").arg(*v).arg(shortFingerprint(fingerprint(local))));
        co_return;
    }
    // Folders count as lost when fewer remain locally than in the snapshot while the server still
    // has at least the snapshot's count. For example, snapshot 5, local 3 and server 5 gives lost.
    const bool lost = local.size() < snapshot.size() && serverCount >= static_cast<int>(snapshot.size());
    QSet<QString> localIds;
    for (const Folder &folder : local)
        localIds.insert(folder.id);
    QStringList missing;
    for (const Folder &folder : snapshot) {
        if (!localIds.contains(folder.id))
            missing.append(folder.id);
    }
    const QSet<QString> &deletedByUser = detail::listSyncProcessState().intentionallyDeletedFolderIds;
    // Starts true only when something is missing, so an empty missing list never counts as all
    // deleted by the user.
    bool allUserDeleted = !missing.isEmpty();
    for (const QString &id : missing)
        allUserDeleted = allUserDeleted && deletedByUser.contains(id);
    // Uploads unless folders look lost, except when the user deleted every missing one on purpose.
    if (!lost || allUserDeleted) {
        if (lost)
            LoggingService::info(QStringLiteral("[ListSync] Safety adoption suppressed: the user deleted every missing folder"));
        LoggingService::info(QStringLiteral("[ListSync] Folders upload: v=%1 local=%2 server=%3 snapshot=%4 fp=%5")
                                 .arg(*v)
                                 .arg(local.size())
                                 .arg(serverCount)
                                 .arg(snapshot.size())
                                 .arg(shortFingerprint(fingerprint(local))));
        co_await uploadFoldersViaApi(v);
    } else {
        LoggingService::warning(QStringLiteral("[ListSync] Folders adopt-safety: v=%1 dirty=true local=%2 server=%3 snapshot=%4 missing=%5")
                                    .arg(*v)
                                    .arg(local.size())
                                    .arg(serverCount)
                                    .arg(snapshot.size())
                                    .arg(missing.join(QStringLiteral(","))));
        // The safety adoption restores the server's folders. k is not touched because v already
        // equals k here.
        if (adoptRemoteFolders(manifest.folders)) {
            takeRemoteAsSnapshot(remote);
            stampFolders(manifest);
        }
    }
    // Runs after both the upload and the safety branch, so deleted ids no longer in the snapshot
    // are dropped.
    pruneIntentionallyDeletedFolderIds();
}

QCoro::Task<QString> CloudListSync::legacyFolderDecision(const SyncManifest &manifest)
{
    // With no server timestamp: if no version was ever synced nothing happens; otherwise local
    // folders are uploaded without a base version.
    if (!manifest.foldersUpdatedAt) {
        if (!_lastSyncedFoldersVersion)
            co_return QStringLiteral("no-op-legacy-no-known-version");
        co_await uploadFoldersViaApi(std::nullopt);
        co_return QStringLiteral("upload-legacy-empty");
    }
    const Timestamp remote = *manifest.foldersUpdatedAt;
    const Timestamp local = _lastFolderUpdate.value();
    if (remote > local) {
        // The server time becomes the local last update, so the same manifest compares equal next
        // time and gives no-op.
        static_cast<void>(adoptRemoteFolders(manifest.folders));
        _lastFolderUpdate.setValue(remote.toUtc());
        co_return QStringLiteral("adopt-legacy");
    }
    if (local > remote) {
        co_await uploadFoldersViaApi(std::nullopt);
        co_return QStringLiteral("upload-legacy");
    }
    co_return QStringLiteral("no-op-legacy");
}

// Uploads the syncable folders against baseVersion. On a conflict it merges three ways against the
// server's folders and calls itself with the server's version as base, up to kFolderRetries
// retries.
QCoro::Task<> CloudListSync::uploadFoldersViaApi(std::optional<qint64> baseVersion, int retryCount)
{
    QList<Json> body;
    for (const Folder &folder : syncableFolders())
        body.append(folder.toJson());
    ListSyncApiClient *client = api();
    std::optional<FolderSyncResult> result;
    if (client)
        result = co_await client->updateFolders(body, baseVersion);
    // No answer changes nothing; version and dirty flag stay as they were for the next sync.
    if (!result) {
        LoggingService::warning(QStringLiteral("[ListSync] Folder upload got no answer; retried at the next sync"));
        co_return;
    }
    if (const FolderSyncConflict *conflict = result->asConflict()) {
        const FolderSyncConflict theirs = *conflict;
        // Stops once retryCount reaches kFolderRetries, leaving the merged folders local and
        // unsent.
        if (retryCount >= kFolderRetries) {
            LoggingService::error(QStringLiteral("[ListSync] Folder upload gave up after 3 retries; server version %1")
                                      .arg(theirs.foldersVersion));
            co_return;
        }
        LoggingService::warning(QStringLiteral("[ListSync] Folder upload conflict with server version %1 (attempt %2 of 3)")
                                    .arg(theirs.foldersVersion)
                                    .arg(retryCount + 1));
        // Base is the snapshot, local is the current list, and remote is the folders in the
        // server's conflict reply.
        FolderMergeResult merged =
            folder_merge::mergeFolders(syncable(_lastSyncedFoldersSnapshot), syncableFolders(), syncable(theirs.folders));
        logMerge(merged);
        setFoldersEverywhere(merged.folders);
        const std::optional<qint64> nextBase = theirs.foldersVersion;
        const int nextRetry = retryCount + 1;
        co_await uploadFoldersViaApi(nextBase, nextRetry);
        co_return;
    }
    const FolderSyncSuccess success = *result->asSuccess();
    _lastFolderUpdate.setValue(success.foldersUpdatedAt.toUtc());
    // Without a version in the reply, version and snapshot are kept.
    if (success.foldersVersion) {
        _lastSyncedFoldersVersion = success.foldersVersion;
        // The baseline is the folders the server returned, or else the current local list.
        // markFoldersDirty then clears dirty when local matches it.
        _lastSyncedFoldersSnapshot = success.folders ? syncable(*success.folders) : syncableFolders();
        markFoldersDirty();
    }
    // The host save runs whether or not a version came back.
    saveHostFoldersDetached();
    LoggingService::info(QStringLiteral("[ListSync] Folders uploaded: version %1 at %2")
                             .arg(success.foldersVersion ? QString::number(*success.foldersVersion) : QStringLiteral("none"),
                                  success.foldersUpdatedAt.toIsoString()));
}

void CloudListSync::pruneIntentionallyDeletedFolderIds()
{
    // Keeps only ids still in the last synced snapshot. The missing list is built from the
    // snapshot, so any other id can no longer affect the lost-folder check.
    QSet<QString> &ids = detail::listSyncProcessState().intentionallyDeletedFolderIds;
    if (ids.isEmpty())
        return;
    QSet<QString> inSnapshot;
    for (const Folder &folder : _lastSyncedFoldersSnapshot)
        inSnapshot.insert(folder.id);
    for (auto it = ids.begin(); it != ids.end();) {
        if (!inSnapshot.contains(*it))
            it = ids.erase(it);
        else
            ++it;
    }
}

QCoro::Task<> CloudListSync::saveFoldersOccState()
{
    try {
        // All folder state goes out as one patch. An absent version or an empty deleted set is
        // removed rather than stored, and errors are only logged.
        RecordPatch patch;
        if (_lastSyncedFoldersVersion)
            patch.set["lastSyncedFoldersVersion"] = *_lastSyncedFoldersVersion;
        else
            patch.remove.append(QStringLiteral("lastSyncedFoldersVersion"));
        Json snapshot = Json::array();
        for (const Folder &folder : _lastSyncedFoldersSnapshot)
            snapshot.push_back(folder.toJson());
        patch.set["lastSyncedFoldersSnapshot"] = snapshot;
        patch.set["foldersDirty"] = _foldersDirty;
        const QSet<QString> &deleted = detail::listSyncProcessState().intentionallyDeletedFolderIds;
        if (deleted.isEmpty()) {
            patch.remove.append(QStringLiteral("intentionallyDeletedFolderIds"));
        } else {
            Json ids = Json::array();
            for (const QString &id : deleted)
                ids.push_back(id);
            patch.set["intentionallyDeletedFolderIds"] = ids;
        }
        co_await writePatch(patch);
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("[ListSync] Error saving folder state: ") + errorText(error));
    }
}

void CloudListSync::addListsToAllListsFolder(const QStringList &listIds)
{
    // Works on a copy because the shared list is immutable.
    FolderList folders = _folders.value() ? *_folders.value() : FolderList{};
    auto all = std::find_if(folders.begin(), folders.end(), [](const Folder &folder) { return folder.isAllFolder(); });
    if (all == folders.end()) {
        Folder created;
        created.id = QString::fromUtf16(Folder::kAllFolderId);
        created.name = QStringLiteral("All Lists");
        folders.push_back(created);
        // Points at the new last element, since push_back can invalidate the old iterator.
        all = folders.end() - 1;
    }
    bool appended = false;
    for (const QString &id : listIds) {
        if (!all->listIds().contains(id)) {
            all->addArmyListId(id);
            appended = true;
        }
    }
    // When no id was new, nothing is stored or saved.
    if (!appended)
        return;
    // The copy is taken before folders is moved away below.
    const Folder updated = *all;
    _folders.setValue(std::make_shared<const FolderList>(std::move(folders)));
    try {
        ListSyncHost *controller = host();
        // A host with no folder list is not touched.
        if (!controller || !controller->folders().value())
            return;
        FolderList theirs = *controller->folders().value();
        // Only the host's first All folder is replaced. If the host has none, its list is neither
        // changed nor saved.
        for (Folder &folder : theirs) {
            if (folder.isAllFolder()) {
                folder = updated;
                controller->folders().setValue(std::make_shared<const FolderList>(std::move(theirs)));
                saveHostFoldersDetached();
                return;
            }
        }
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("[ListSync] Could not update All Lists: ") + errorText(error));
    }
}

} // namespace kestrine
