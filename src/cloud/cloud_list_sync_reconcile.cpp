/*
 * Reconciles local lists with a server manifest, either by version numbers or, on the legacy path,
 * by comparing modification times. The version path walks every manifest id and local id and
 * decides, per list, whether to skip, quarantine, adopt the server copy or queue an upload. It
 * then sends the queue in batches through uploadOccBatch. adoptServerListFromManifest is the
 * shared download step, and it records rejected payload versions so an unusable server copy is not
 * fetched again until its version changes. All paths read and update the same per-list state:
 * agreed versions, modified times, the dirty set, the modified-this-pass set and the overwritten
 * set.
 */
#include "cloud/cloud_list_sync.h"

#include "cloud/list_sync_api_client.h"
#include "cloud/list_sync_host.h"
#include "cloud/list_sync_log.h"
#include "foundation/logging_service.h"

namespace kestrine {

namespace {

// Formats an optional version for logs, printing "none" when it is absent.
QString versionText(std::optional<qint64> version)
{
    return version ? QString::number(*version) : QStringLiteral("none");
}

// Per-pass tallies, used only for the summary log lines at the end of reconcileListsOcc.
struct ReconcileCounts
{
    int adopts = 0;
    int noOps = 0;
    int transitions = 0;
    int discards = 0;
    int queued = 0;
    int knownUnusable = 0;
};

} // namespace

// Returns true only when a server copy was downloaded and written locally. Every other outcome,
// including a caught exception, returns false.
QCoro::Task<bool> CloudListSync::adoptServerListFromManifest(QString listId)
{
    try {
        if (isListBeingEdited(listId)) {
            LoggingService::info(QStringLiteral("[ListSync] %1 is open in the editor; adoption deferred").arg(listId));
            co_return false;
        }
        ListSyncApiClient *client = api();
        const std::optional<SyncedListDetail> detail = co_await client->getListDetail(listId);
        if (!detail || !detail->payloadUrl) {
            LoggingService::warning(QStringLiteral("[ListSync] No server copy to adopt for ") + listId);
            co_return false;
        }
        const QString address = *detail->payloadUrl;
        const std::optional<QString> text = co_await client->downloadRosterXml(address);
        if (!text) {
            LoggingService::warning(QStringLiteral("[ListSync] Download of %1 failed").arg(listId));
            co_return false;
        }
        // A rise in _unusablePayloadCount across the write is taken as a rejected payload, as
        // distinct from other write failures.
        const int unusableBefore = _unusablePayloadCount;
        const bool written = co_await writeLocalListFile(listId, *text);
        if (written) {
            // A successful write lifts any earlier rejection for this list. The saved state is
            // rewritten only if an entry was actually removed.
            if (_rejectedListVersions.remove(listId) > 0)
                startSaveListsOccState();
            if (detail->listVersion)
                _lastSyncedListVersions.insert(listId, *detail->listVersion);
            setTimeFromServer(listId, detail->clientModifiedAt, detail->updatedAt);
            _modifiedListIds.insert(listId);
            co_return true;
        }
        // Remembering the rejected version lets reconcileListsOcc skip this list while the server
        // still offers that same version and no local file exists.
        if (_unusablePayloadCount > unusableBefore && detail->listVersion) {
            _rejectedListVersions.insert(listId, *detail->listVersion);
            startSaveListsOccState();
        }
    } catch (const std::exception &error) {
        LoggingService::warning(QStringLiteral("[ListSync] Adoption of %1 failed: ").arg(listId) + errorText(error));
    }
    co_return false;
}

QCoro::Task<> CloudListSync::reconcileListsOcc(const SyncManifest &manifest)
{
    // The manifest must carry listVersions here. An id missing from that map is treated as having
    // no server version.
    const QMap<QString, qint64> &serverVersions = *manifest.listVersions;
    QStringList localIds;
    const QStringList files = co_await getLocalListIds();
    for (const QString &id : files) {
        if (!_deletedLists.value().contains(id))
            localIds.append(id);
    }
    const QSet<QString> localSet(localIds.cbegin(), localIds.cend());
    ListSyncHost *controller = host();
    const QSet<QString> corruptListed = controller ? controller->corruptListIds() : QSet<QString>{};

    // Manifest ids come first, in manifest order, followed by local-only ids. The seen set drops
    // duplicates, so each id is decided once.
    QStringList candidates;
    QSet<QString> seen;
    for (const auto &[id, meta] : manifest.lists) {
        if (!seen.contains(id)) {
            candidates.append(id);
            seen.insert(id);
        }
    }
    for (const QString &id : localIds) {
        if (!seen.contains(id)) {
            candidates.append(id);
            seen.insert(id);
        }
    }

    ReconcileCounts counts;
    QList<QueuedUpload> queue;
    for (const QString &id : candidates) {
        if (!acceptListId(id))
            continue;
        // Lists already written or uploaded earlier in this pass are in _modifiedListIds and are
        // not decided again.
        if (_deletedLists.value().contains(id) || _modifiedListIds.contains(id))
            continue;
        const SyncListMeta *meta = manifest.list(id);
        const std::optional<qint64> server =
            serverVersions.contains(id) ? std::optional<qint64>(serverVersions.value(id)) : std::nullopt;
        // For example, server version 8 was rejected before, the server still offers 8, and there
        // is no local file. The list is counted as known unusable instead of being downloaded
        // again.
        if (server && _rejectedListVersions.contains(id) && _rejectedListVersions.value(id) == *server
            && !localSet.contains(id)) {
            ++counts.knownUnusable;
            continue;
        }
        const std::optional<QString> file = co_await getLocalListFile(id);
        bool corrupt = false;
        // The corruption check runs only for ids the host reports that also have a local file, so
        // no other file is parsed here.
        if (corruptListed.contains(id) && file)
            corrupt = co_await isRosterFileCorrupt(*file);
        // A corrupt file with no server version to replace it is set aside. If a server version
        // exists, the server copy is adopted instead and the dirty mark is dropped.
        if (corrupt && (!meta || !server)) {
            LoggingService::warning(QStringLiteral("[ListSync] quarantine-corrupt-local %1").arg(id));
            quarantineCorruptListFile(id, *file);
            continue;
        }
        if (corrupt) {
            const bool adopted = co_await adoptServerListFromManifest(id);
            if (adopted) {
                LoggingService::warning(QStringLiteral("[ListSync] adopt-corrupt-local %1").arg(id));
                clearListDirty(id);
                ++counts.adopts;
            }
            continue;
        }
        // With no manifest entry or no server version, the list is queued as a creation with
        // baseVersion 0. If there is no local file, nothing is done.
        if (!meta || !server) {
            if (file) {
                std::optional<Json> data = co_await buildListUploadData(id, *file);
                if (data) {
                    (*data)["baseVersion"] = 0;
                    // The dirty generation is captured now, so uploadOccBatch can tell whether the
                    // list was edited again before its result arrived.
                    queue.append(QueuedUpload{id, *data, dirtyGenOf(id)});
                    ++counts.queued;
                }
            }
            continue;
        }
        // known is the version this device last agreed with the server. A lost earlier upload
        // whose version the server now shows is reclaimed, so it counts as agreed.
        std::optional<qint64> known = knownListVersion(id);
        if (known != server && reclaimLostListUpload(id, *server, meta->clientModifiedAt))
            known = server;
        const bool dirty = _listsDirty.contains(id);
        // Same version and not dirty means nothing to do. Same version and dirty means an upload
        // with baseVersion set to that version, or, if the file is gone, just dropping the dirty
        // mark.
        if (known == server && !dirty) {
            ++counts.noOps;
            continue;
        }
        if (known == server) {
            if (file) {
                std::optional<Json> data = co_await buildListUploadData(id, *file);
                if (data) {
                    (*data)["baseVersion"] = *known;
                    queue.append(QueuedUpload{id, *data, dirtyGenOf(id)});
                    ++counts.queued;
                }
            } else {
                clearListDirty(id);
            }
            continue;
        }
        // With no known version, the server copy is adopted. A dirty local change that it replaced
        // is reported as overwritten.
        if (!known) {
            const bool adopted = co_await adoptServerListFromManifest(id);
            if (adopted) {
                LoggingService::info(QStringLiteral("[ListSync] adopt-transition %1: K none, S %2, D %3")
                                         .arg(id, versionText(server), dirty ? u"true" : u"false"));
                // A dirty list's local change was replaced: the user is told.
                if (dirty)
                    _overwrittenListIds.insert(id);
                clearListDirty(id);
                ++counts.transitions;
            }
            continue;
        }
        // A manifest older than what this device already agreed (for example known 7, server 5) is
        // ignored rather than rolling the list back.
        if (*server < *known) {
            LoggingService::warning(QStringLiteral("[ListSync] skip-stale-manifest %1: K %2, S %3")
                                        .arg(id, versionText(known), versionText(server)));
            continue;
        }
        // When the server is newer (for example known 5, server 7), the server copy wins. A clean
        // list just counts as adopted; a dirty one has its local change discarded and reported.
        const bool adopted = co_await adoptServerListFromManifest(id);
        if (!adopted)
            continue;
        if (!dirty) {
            ++counts.adopts;
            // Only the first three adoptions are logged one by one. Larger counts get a single
            // total line after the loop.
            if (counts.adopts <= 3)
                LoggingService::info(QStringLiteral("[ListSync] adopt %1: K %2, S %3").arg(id, versionText(known), versionText(server)));
            continue;
        }
        LoggingService::warning(QStringLiteral("[ListSync] server-wins-discarded-local-dirty %1: K %2, S %3")
                                    .arg(id, versionText(known), versionText(server)));
        _overwrittenListIds.insert(id);
        clearListDirty(id);
        ++counts.discards;
    }

    if (counts.adopts > 3)
        LoggingService::info(QStringLiteral("[ListSync] %1 lists adopted from the server").arg(counts.adopts));
    if (counts.noOps > 0 || counts.transitions > 0 || counts.discards > 0)
        LoggingService::info(QStringLiteral("[ListSync] Reconciled: %1 unchanged, %2 adopted, %3 adopted on transition, "
                                            "%4 discarded, %5 queued")
                                 .arg(counts.noOps)
                                 .arg(counts.adopts)
                                 .arg(counts.transitions)
                                 .arg(counts.discards)
                                 .arg(counts.queued));
    if (counts.knownUnusable > 0)
        LoggingService::info(QStringLiteral("[ListSync] %1 lists skipped with a known unusable payload").arg(counts.knownUnusable));
    // The unusable-payload counter is reset after each pass, so the next pass reports only its own
    // rejections.
    if (_unusablePayloadCount > 0) {
        LoggingService::warning(QStringLiteral("[ListSync] %1 remote list payloads skipped as unusable (empty, truncated or nameless)")
                                    .arg(_unusablePayloadCount));
        _unusablePayloadCount = 0;
    }
    // Drops rejections whose list left the manifest or whose server version moved on, so a new
    // server version is tried again. The state is saved only if something was removed.
    const qsizetype rejectedBefore = _rejectedListVersions.size();
    for (auto it = _rejectedListVersions.begin(); it != _rejectedListVersions.end();) {
        if (!serverVersions.contains(it.key()) || serverVersions.value(it.key()) != *it)
            it = _rejectedListVersions.erase(it);
        else
            ++it;
    }
    if (_rejectedListVersions.size() != rejectedBefore)
        startSaveListsOccState();

    // Uploads go out in slices of kBatchSize. With 25 queued and a batch size of 10, the slices
    // hold 10, 10 and 5.
    for (qsizetype start = 0; start < queue.size(); start += kBatchSize) {
        const QList<QueuedUpload> batch = queue.mid(start, kBatchSize);
        co_await uploadOccBatch(batch);
    }
}

// Each entry is noted as a pending upload and the state is saved before the request. If the
// response is lost, a later reconcile can recognise the resulting server version through
// reclaimLostListUpload.
QCoro::Task<> CloudListSync::uploadOccBatch(QList<QueuedUpload> batch)
{
    QList<Json> bodies;
    for (const QueuedUpload &entry : batch) {
        noteListUpload(entry.data);
        bodies.append(entry.data);
    }
    co_await saveListsOccState();
    const QList<ListUpsertResult> results = co_await api()->batchUpsertWithOcc(bodies);
    QMap<QString, ListUpsertResult> byId;
    // Results are matched by list id. A result without an id cannot be matched and is ignored.
    for (const ListUpsertResult &result : results) {
        if (const std::optional<QString> id = result.listId())
            byId.insert(*id, result);
    }
    for (const QueuedUpload &entry : batch) {
        const QString &id = entry.listId;
        const auto found = byId.constFind(id);
        // A missing result leaves the pending upload and the dirty mark in place, so the list is
        // retried.
        if (found == byId.constEnd()) {
            LoggingService::warning(QStringLiteral("[ListSync] No upload result for %1; retried at the next sync").arg(id));
            continue;
        }
        _pendingListUploads.resolve(id);
        const ListUpsertResult result = *found;
        if (const SyncUpsertResult *success = result.asSuccess()) {
            if (success->listVersion)
                _lastSyncedListVersions.insert(id, *success->listVersion);
            // Uses the generation captured when the upload was queued, so an edit made since then
            // keeps the list dirty.
            clearListDirtyIfUnchanged(id, entry.generation);
            setTimeFromServer(id, success->clientModifiedAt, success->updatedAt);
            _modifiedListIds.insert(id);
            LoggingService::info(QStringLiteral("[ListSync] upload-ok %1").arg(id));
        } else if (const ListUpsertConflict *conflict = result.asConflict()) {
            // baseVersion 0 marks a creation. A conflict on a creation is not added to the
            // overwritten set.
            const qint64 base = jsonToInt64(entry.data.value("baseVersion", Json(0)));
            const bool created = base == 0;
            const ListUpsertConflict copy = *conflict;
            const bool written = co_await overwriteLocalFromConflict(id, copy);
            // If the server copy cannot be written, the list stays dirty for a later sync.
            if (!written)
                continue;
            if (!created)
                _overwrittenListIds.insert(id);
            clearListDirty(id);
            if (copy.listVersion > 0)
                _lastSyncedListVersions.insert(id, copy.listVersion);
            LoggingService::info(QStringLiteral("[ListSync] server-wins-on-upload %1: server %2, base %3, told %4")
                                     .arg(id)
                                     .arg(copy.listVersion)
                                     .arg(base)
                                     .arg(created ? u"no" : u"yes"));
        } else {
            // Any result that is neither a success nor a conflict is handled as a server-side
            // deletion.
            co_await applyServerDeletedVerdict(id);
        }
    }
    // Times and versions are saved once, after the whole batch.
    co_await saveLastModifiedTimes();
    co_await saveListsOccState();
}

// Legacy last-writer-wins. A server list is downloaded when this device has no stored time for it
// or its stored time is older than the server's; equal times count as up to date. Afterwards,
// local lists that are absent from the manifest, or newer than their manifest entry, are uploaded.
QCoro::Task<> CloudListSync::reconcileListsLegacyLww(const SyncManifest &manifest)
{
    ListSyncApiClient *client = api();
    int downloads = 0;
    int skips = 0;
    for (std::size_t index = 0; index < manifest.lists.size(); ++index) {
        const QString id = manifest.lists[index].first;
        const SyncListMeta meta = manifest.lists[index].second;
        if (!acceptListId(id) || _deletedLists.value().contains(id))
            continue;
        const auto found = _lastModifiedTimes.value().constFind(id);
        const std::optional<Timestamp> local =
            found == _lastModifiedTimes.value().constEnd() ? std::nullopt : std::optional<Timestamp>(*found);
        // The time a download stores: the client's time, else the server's.
        const Timestamp remote = meta.clientModifiedAt.value_or(meta.updatedAt);
        if (local && *local >= remote) {
            ++skips;
            continue;
        }
        const QString listId = id;
        const std::optional<SyncedListDetail> detail = co_await client->getListDetail(listId);
        if (!detail || !detail->payloadUrl)
            continue;
        const QString address = *detail->payloadUrl;
        const std::optional<QString> text = co_await client->downloadRosterXml(address);
        if (!text)
            continue;
        const bool written = co_await writeLocalListFile(listId, *text);
        if (!written)
            continue;
        setTimeFromServer(listId, detail->clientModifiedAt, detail->updatedAt);
        _modifiedListIds.insert(listId);
        // Only the first three downloads are logged in detail.
        if (++downloads <= 3)
            logSyncDebug(QStringLiteral("[ListSync] Downloaded %1 (local %2, remote %3)")
                                      .arg(listId, local ? local->toIsoString() : QStringLiteral("none"), remote.toIsoString()));
    }
    if (downloads > 0) {
        LoggingService::info(QStringLiteral("[ListSync] Legacy sync: %1 downloaded, %2 skipped").arg(downloads).arg(skips));
        co_await saveLastModifiedTimes();
    }
    QList<Json> uploads;
    const QStringList files = co_await getLocalListIds();
    for (const QString &id : files) {
        // Lists downloaded above are in _modifiedListIds, so they are not uploaded straight back.
        if (_deletedLists.value().contains(id) || _modifiedListIds.contains(id))
            continue;
        const SyncListMeta *meta = manifest.list(id);
        const auto found = _lastModifiedTimes.value().constFind(id);
        // A list that is in the manifest is uploaded only when its stored time is strictly later
        // than the server's client time, or the server's update time if there is no client time.
        const bool newer = meta && found != _lastModifiedTimes.value().constEnd()
                           && *found > meta->clientModifiedAt.value_or(meta->updatedAt);
        if (meta && !newer)
            continue;
        const std::optional<QString> file = co_await getLocalListFile(id);
        if (!file)
            continue;
        std::optional<Json> data = co_await buildListUploadData(id, *file);
        if (data)
            uploads.append(*data);
    }
    for (qsizetype start = 0; start < uploads.size(); start += kBatchSize) {
        const QList<Json> batch = uploads.mid(start, kBatchSize);
        // Stored times are saved after each batch returns, so results from earlier batches are
        // kept even if a later batch throws.
        const QList<SyncUpsertResult> results = co_await client->batchUpsert(batch);
        for (const SyncUpsertResult &result : results) {
            setTimeFromServer(result.id, result.clientModifiedAt, result.updatedAt);
            _modifiedListIds.insert(result.id);
            LoggingService::info(QStringLiteral("[ListSync] Uploaded %1 (%2 bytes)").arg(result.id).arg(result.r2Bytes.value_or(0)));
        }
        co_await saveLastModifiedTimes();
    }
}

} // namespace kestrine
