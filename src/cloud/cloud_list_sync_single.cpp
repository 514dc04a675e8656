/*
 * Tracks local edits to lists and syncs one list at a time. An edit marks the list dirty with a
 * new generation number, records its time, and starts either an immediate first upload or a
 * debounced per-list sync. runSingleList takes the sync lock and fetches the server detail. It
 * uses version numbers (singleListOccDecision and singleListUpload) when the server reports a
 * version, and falls back to timestamps in singleListByTime when it does not. Conflicts and server
 * deletions overwrite or remove the local copy, and paths that change state persist times and
 * versions through saveTimesAndVersions.
 */
#include "cloud/cloud_list_sync.h"

#include "cloud/list_sync_api_client.h"
#include "foundation/clock.h"
#include "cloud/list_sync_log.h"
#include "foundation/logging_service.h"

#include <QFileInfo>

namespace kestrine {

// --- Edit tracking --------------------------------------------------------------------------

QCoro::Task<> CloudListSync::markListModified(QString listId, std::optional<Timestamp> time, bool isNewList)
{
    // Keeps the object alive for the rest of the coroutine.
    std::shared_ptr<CloudListSync> self = weak_from_this().lock();
    if (!acceptListId(listId))
        co_return;
    // Without a given time, the file's modification time in UTC is used. If the file is missing or
    // unreadable, the current time is used below.
    if (!time) {
        try {
            const std::optional<QString> file = co_await getLocalListFile(listId);
            if (file)
                time = Timestamp::fromDateTime(QFileInfo(*file).lastModified().toUTC());
        } catch (const std::exception &error) {
            LoggingService::warning(QStringLiteral("[ListSync] Could not read the time of ") + listId + QStringLiteral(": ")
                                    + errorText(error));
        }
    }
    const Timestamp modified = time ? time->toUtc() : Timestamp::now(Timestamp::Zone::Utc);
    QMap<QString, Timestamp> times = _lastModifiedTimes.value();
    times.insert(listId, modified);
    _lastModifiedTimes.setValue(times);
    QSet<QString> pending = _pendingSyncs.value();
    pending.insert(listId);
    _pendingSyncs.setValue(pending);
    markListDirty(listId);
    addListsToAllListsFolder({listId});
    // The timestamp save and a new list's first upload run detached. An edit to an existing list
    // goes through the per-list debounce instead.
    startDetached(saveModifiedTimestampToSecureStorage(listId, modified), QStringLiteral("time stamp"));
    if (isNewList)
        startDetached(syncNewListImmediately(listId), QStringLiteral("new list"));
    else
        triggerListSyncOnModification(listId);
}

void CloudListSync::triggerListSyncOnModification(const QString &listId)
{
    logSyncDebug(QStringLiteral("[ListSync] %1 changed; syncing it shortly").arg(listId));
    debouncedSyncSingleList(listId);
}

void CloudListSync::debouncedSyncSingleList(const QString &listId)
{
    // One timer per list. Restarting it resets the wait, so a burst of edits within kDebounce ends
    // in a single sync.
    std::unique_ptr<ClockTimer> &timer = _listSyncTimers[listId];
    if (!timer)
        timer = std::make_unique<ClockTimer>();
    timer->start(kDebounce, &_context, [this, listId] {
        startDetached(syncSingleListAndForgetTimer(listId), QStringLiteral("debounced list"));
    });
}

QCoro::Task<> CloudListSync::syncSingleListAndForgetTimer(QString listId)
{
    const SyncResult result = co_await syncSingleListOnly(listId);
    logSyncDebug(QStringLiteral("[ListSync] Debounced sync of %1: %2").arg(listId, syncResultName(result)));
    // The timer is removed only if it was not restarted during the sync. An edit that arrived
    // meanwhile has rearmed it, and that pending sync must survive.
    const auto found = _listSyncTimers.find(listId);
    if (found != _listSyncTimers.end() && !found->second->isActive())
        _listSyncTimers.erase(found);
}

void CloudListSync::markListDirty(const QString &listId)
{
    // The generation rises on every edit, even when the list is already dirty (for example from 3
    // to 4); this is what lets clearListDirtyIfUnchanged notice an edit made during an upload.
    // Saving is needed only when the list newly enters the dirty set.
    _dirtyGenerations[listId] = dirtyGenOf(listId) + 1;
    const bool added = !_listsDirty.contains(listId);
    _listsDirty.insert(listId);
    if (added)
        startSaveListsOccState();
}

quint64 CloudListSync::dirtyGenOf(const QString &listId) const
{
    // Returns 0 for a list that was never marked dirty.
    return _dirtyGenerations.value(listId, 0);
}

void CloudListSync::clearListDirty(const QString &listId)
{
    if (_listsDirty.remove(listId))
        startSaveListsOccState();
}

void CloudListSync::clearListDirtyIfUnchanged(const QString &listId, quint64 generation)
{
    // For example, an upload started at generation 3 and an edit during it raised the count to 4.
    // The list stays dirty and is uploaded again in the next cycle.
    if (dirtyGenOf(listId) == generation) {
        clearListDirty(listId);
        return;
    }
    LoggingService::info(QStringLiteral("[ListSync] %1 was edited during its upload; it stays dirty for the next cycle").arg(listId));
}

void CloudListSync::noteListUpload(const Json &data)
{
    const QString listId = jsonString(data, "id");
    // A body without baseVersion is noted with base 0. clientModifiedAt is read only when it is a
    // string.
    const qint64 base = data.contains("baseVersion") ? jsonToInt64(data["baseVersion"]) : 0;
    std::optional<Timestamp> cma;
    if (data.contains("clientModifiedAt") && data["clientModifiedAt"].is_string())
        cma = Timestamp::parseIso(data["clientModifiedAt"].get<QString>());
    _pendingListUploads.note(listId, base, cma);
}

// Returns true when the pending-upload tracker recognises the server's version as this device's
// own upload whose response never arrived. The server version is then recorded as agreed and
// saved, and callers compare against it as their known version.
bool CloudListSync::reclaimLostListUpload(const QString &listId, qint64 serverVersion,
                                          std::optional<Timestamp> serverClientModifiedAt)
{
    const std::optional<qint64> known = knownListVersion(listId);
    if (!_pendingListUploads.isOwnLostUpload(listId, known, serverClientModifiedAt, serverVersion))
        return false;
    _lastSyncedListVersions.insert(listId, serverVersion);
    _pendingListUploads.resolve(listId);
    startSaveListsOccState();
    LoggingService::warning(QStringLiteral("[ListSync] reclaim-lost-upload %1: known %2, server %3")
                                .arg(listId)
                                .arg(known ? QString::number(*known) : QStringLiteral("none"))
                                .arg(serverVersion));
    return true;
}

void CloudListSync::setTimeFromServer(const QString &listId, std::optional<Timestamp> clientModifiedAt,
                                      std::optional<Timestamp> updatedAt)
{
    // The client's modification time is preferred over the server's update time. With neither, the
    // stored time is left unchanged.
    const std::optional<Timestamp> time = clientModifiedAt ? clientModifiedAt : updatedAt;
    if (!time)
        return;
    QMap<QString, Timestamp> times = _lastModifiedTimes.value();
    times.insert(listId, time->toUtc());
    _lastModifiedTimes.setValue(times);
}

QCoro::Task<> CloudListSync::saveTimesAndVersions()
{
    co_await saveLastModifiedTimes();
    co_await saveListsOccState();
}

// --- First upload of a new list ---------------------------------------------------------------

QCoro::Task<> CloudListSync::syncNewListImmediately(QString listId)
{
    // Being offline or hitting an exception both queue the list for later. With automatic sync off
    // nothing is queued, and a failed result is only logged.
    try {
        const bool online = co_await onlineWithinLimit();
        if (!online) {
            LoggingService::info(QStringLiteral("[ListSync] Offline; %1 queued for upload").arg(listId));
            queueOfflineSync(listId, true);
            co_return;
        }
        if (!_automaticSyncEnabled.value()) {
            logSyncDebug(QStringLiteral("[ListSync] Automatic sync is off; %1 waits").arg(listId));
            co_return;
        }
        const SyncResult result = co_await syncSingleListOnly(listId);
        if (result == SyncResult::createdRemote || result == SyncResult::uploaded)
            LoggingService::info(QStringLiteral("[ListSync] Uploaded new list %1").arg(listId));
        else if (result == SyncResult::failed)
            LoggingService::warning(QStringLiteral("[ListSync] First upload of %1 failed; the periodic sync retries").arg(listId));
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("[ListSync] First upload of %1 failed: ").arg(listId) + errorText(error));
        queueOfflineSync(listId, true);
    }
}

// --- Single-list sync -----------------------------------------------------------------------

QCoro::Task<SyncResult> CloudListSync::syncSingleListOnly(QString listId)
{
    std::shared_ptr<CloudListSync> self = weak_from_this().lock();
    SyncResult result = co_await runSingleList(listId);
    co_return result;
}

QCoro::Task<SyncResult> CloudListSync::runSingleList(QString listId)
{
    // A list deleted here waits for its deletion to reach the server, never for an upload.
    if (syncLocked() || !acceptListId(listId) || _deletedLists.value().contains(listId))
        co_return SyncResult::noChange;
    // Offline, automatic sync off and no lock available all return noChange without touching the
    // list.
    const bool online = co_await onlineWithinLimit();
    if (!online) {
        LoggingService::info(QStringLiteral("[ListSync] Offline; %1 not synced").arg(listId));
        co_return SyncResult::noChange;
    }
    if (!_automaticSyncEnabled.value()) {
        LoggingService::info(QStringLiteral("[ListSync] Automatic sync is off; %1 not synced").arg(listId));
        co_return SyncResult::noChange;
    }
    // The holder returned by tryTakeLock is what beginSyncing and endSyncing bracket. Without one,
    // the list is left alone.
    const std::optional<quint64> holder = tryTakeLock();
    if (!holder)
        co_return SyncResult::noChange;
    beginSyncing(*holder);
    OccOutcome outcome{true, false, SyncResult::failed};
    // The catch turns any std::exception into a failed result, so endSyncing still runs
    // afterwards.
    try {
        ListSyncApiClient *client = api();
        if (!client)
            throw StateError(QStringLiteral("ListSyncApiService is not registered"));
        const std::optional<SyncedListDetail> detail = co_await client->getListDetail(listId);
        // A missing detail, or a detail with a version, takes the version path. A detail without a
        // version takes the timestamp path; that is the only case that sets handled to false, and
        // so the only case that dereferences detail below.
        if (!detail || detail->listVersion)
            outcome = co_await singleListOccDecision(listId, detail);
        else
            outcome.handled = false;
        if (!outcome.handled) {
            const SyncResult byTime = co_await singleListByTime(listId, *detail);
            outcome = OccOutcome{true, byTime != SyncResult::noChange, byTime};
        }
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("[ListSync] Sync of %1 failed: ").arg(listId) + errorText(error));
        outcome = OccOutcome{true, false, SyncResult::failed};
    }
    endSyncing(*holder);
    // Only a changed outcome marks the list as modified and sets _syncCompleted.
    if (outcome.changed) {
        _modifiedListIds.insert(listId);
        _syncCompleted.setValue(true);
    }
    // The next full pass starts with an empty set, so the user is told now.
    maybeShowOverwrittenSnackbar();
    co_return outcome.result;
}

QCoro::Task<CloudListSync::OccOutcome> CloudListSync::singleListUpload(QString listId, qint64 base, bool created)
{
    const OccOutcome unchanged{true, false, SyncResult::noChange};
    const std::optional<QString> file = co_await getLocalListFile(listId);
    // With no local file, an existing list's dirty mark is dropped, while a list being created
    // keeps it.
    if (!file) {
        if (!created)
            clearListDirty(listId);
        co_return unchanged;
    }
    // The generation is taken before the body is built, so any edit after this point keeps the
    // list dirty.
    const quint64 generation = dirtyGenOf(listId);
    std::optional<Json> data = co_await buildListUploadData(listId, *file);
    if (!data) {
        LoggingService::warning(QStringLiteral("[ListSync] No upload data for ") + listId);
        co_return unchanged;
    }
    (*data)["baseVersion"] = base;
    // Noting the upload and saving before the request lets reclaimLostListUpload recognise the
    // result later if the response is lost.
    noteListUpload(*data);
    co_await saveListsOccState();
    ListSyncApiClient *client = api();
    const Json body = *data;
    const std::optional<ListUpsertResult> answer = co_await client->upsertListWithOcc(listId, body);
    // No answer leaves the pending upload unresolved and reports failed.
    if (!answer)
        co_return OccOutcome{true, false, SyncResult::failed};
    _pendingListUploads.resolve(listId);
    if (const SyncUpsertResult *success = answer->asSuccess()) {
        setTimeFromServer(listId, success->clientModifiedAt, success->updatedAt);
        if (success->listVersion)
            _lastSyncedListVersions.insert(listId, *success->listVersion);
        clearListDirtyIfUnchanged(listId, generation);
        co_await saveTimesAndVersions();
        co_return OccOutcome{true, true, created ? SyncResult::createdRemote : SyncResult::uploaded};
    }
    if (answer->asDeleted()) {
        co_await applyServerDeletedVerdict(listId);
        co_return OccOutcome{true, true, SyncResult::remoteDownloaded};
    }
    // Any answer that is neither a success nor a deletion is read as a conflict. The server copy
    // replaces the local file, and unless the list was being created it is added to the
    // overwritten set.
    const ListUpsertConflict conflict = *answer->asConflict();
    const bool written = co_await overwriteLocalFromConflict(listId, conflict);
    if (!written)
        co_return unchanged;
    if (!created)
        _overwrittenListIds.insert(listId);
    clearListDirty(listId);
    // A conflict version of 0 or less is not recorded as agreed.
    if (conflict.listVersion > 0)
        _lastSyncedListVersions.insert(listId, conflict.listVersion);
    co_await saveTimesAndVersions();
    co_return OccOutcome{true, true, SyncResult::remoteDownloaded};
}

QCoro::Task<CloudListSync::OccOutcome>
CloudListSync::singleListOccDecision(QString listId, std::optional<SyncedListDetail> detail)
{
    // With no server detail, the list is uploaded as a creation with baseVersion 0.
    if (!detail) {
        OccOutcome created = co_await singleListUpload(listId, 0, true);
        co_return created;
    }
    const qint64 server = *detail->listVersion;
    std::optional<qint64> known = knownListVersion(listId);
    if (known != server && reclaimLostListUpload(listId, server, detail->clientModifiedAt))
        known = server;
    const bool dirty = _listsDirty.contains(listId);
    // For example: known 4 and server 6 downloads the server copy. Known 6, server 6 and dirty
    // uploads with baseVersion 6. Known 6, server 6 and clean does nothing.
    if (known != server) {
        const bool written = co_await occDownloadFromDetail(listId, *detail);
        if (!written)
            co_return OccOutcome{true, false, SyncResult::noChange};
        // A dirty list whose local change the server copy replaced is reported, whether or not
        // this device had agreed a version before.
        if (dirty) {
            _overwrittenListIds.insert(listId);
            clearListDirty(listId);
        }
        co_await saveTimesAndVersions();
        co_return OccOutcome{true, true, SyncResult::remoteDownloaded};
    }
    if (!dirty)
        co_return OccOutcome{true, false, SyncResult::noChange};
    OccOutcome uploaded = co_await singleListUpload(listId, server, false);
    co_return uploaded;
}

// Compares the stored local time with the server's update time. A missing or older local time
// downloads; a newer one uploads without a base version; equal times do nothing. Download and
// upload failures both return noChange rather than failed.
QCoro::Task<SyncResult> CloudListSync::singleListByTime(QString listId, SyncedListDetail detail)
{
    const auto found = _lastModifiedTimes.value().constFind(listId);
    const std::optional<Timestamp> local =
        found == _lastModifiedTimes.value().constEnd() ? std::nullopt : std::optional<Timestamp>(*found);
    const Timestamp remote = detail.updatedAt;
    ListSyncApiClient *client = api();
    if (!local || remote > *local) {
        if (detail.payloadUrl) {
            const QString address = *detail.payloadUrl;
            const std::optional<QString> text = co_await client->downloadRosterXml(address);
            if (text) {
                const bool written = co_await writeLocalListFile(listId, *text);
                if (written) {
                    setTimeFromServer(listId, detail.clientModifiedAt, detail.updatedAt);
                    clearListDirty(listId);
                    co_await saveTimesAndVersions();
                    co_return SyncResult::remoteDownloaded;
                }
            }
        }
        LoggingService::warning(QStringLiteral("[ListSync] Could not download ") + listId);
        co_return SyncResult::noChange;
    }
    if (*local > remote) {
        const std::optional<QString> file = co_await getLocalListFile(listId);
        // Captured before the body is built, so an edit during the upload keeps the list dirty.
        const quint64 generation = dirtyGenOf(listId);
        std::optional<Json> data;
        if (file)
            data = co_await buildListUploadData(listId, *file);
        std::optional<SyncUpsertResult> answer;
        if (data) {
            const Json body = *data;
            answer = co_await client->upsertList(listId, body);
        }
        if (!answer) {
            LoggingService::warning(QStringLiteral("[ListSync] Could not upload ") + listId);
            co_return SyncResult::noChange;
        }
        setTimeFromServer(listId, answer->clientModifiedAt, answer->updatedAt);
        if (answer->listVersion)
            _lastSyncedListVersions.insert(listId, *answer->listVersion);
        clearListDirtyIfUnchanged(listId, generation);
        co_await saveTimesAndVersions();
        co_return SyncResult::uploaded;
    }
    co_return SyncResult::noChange;
}

// Returns true only when the file was written, and leaves the dirty mark to the caller. It defers
// while the list is open in the editor.
QCoro::Task<bool> CloudListSync::occDownloadFromDetail(QString listId, SyncedListDetail detail)
{
    if (isListBeingEdited(listId)) {
        LoggingService::info(QStringLiteral("[ListSync] %1 is open in the editor; download deferred").arg(listId));
        co_return false;
    }
    if (!detail.payloadUrl) {
        LoggingService::warning(QStringLiteral("[ListSync] No payload address for ") + listId);
        co_return false;
    }
    const QString address = *detail.payloadUrl;
    const std::optional<QString> text = co_await api()->downloadRosterXml(address);
    if (!text) {
        LoggingService::warning(QStringLiteral("[ListSync] Download of %1 failed").arg(listId));
        co_return false;
    }
    const bool written = co_await writeLocalListFile(listId, *text);
    if (!written)
        co_return false;
    setTimeFromServer(listId, detail.clientModifiedAt, detail.updatedAt);
    if (detail.listVersion)
        _lastSyncedListVersions.insert(listId, *detail.listVersion);
    co_return true;
}

// Tries the conflict's own payload address first, then a fresh detail lookup. The local file is
// written only when one of them yields text.
QCoro::Task<bool> CloudListSync::overwriteLocalFromConflict(QString listId, ListUpsertConflict conflict)
{
    if (isListBeingEdited(listId)) {
        LoggingService::info(QStringLiteral("[ListSync] %1 is open in the editor; server copy deferred").arg(listId));
        co_return false;
    }
    ListSyncApiClient *client = api();
    std::optional<QString> text;
    if (conflict.payloadUrl) {
        const QString address = *conflict.payloadUrl;
        text = co_await client->downloadRosterXml(address);
    }
    if (!text) {
        const std::optional<SyncedListDetail> detail = co_await client->getListDetail(listId);
        if (detail && detail->payloadUrl) {
            const QString address = *detail->payloadUrl;
            text = co_await client->downloadRosterXml(address);
        }
    }
    if (!text) {
        LoggingService::warning(QStringLiteral("[ListSync] The server copy of %1 cannot be fetched").arg(listId));
        co_return false;
    }
    const bool written = co_await writeLocalListFile(listId, *text);
    if (!written)
        co_return false;
    // The stored time changes only when the conflict carries an update time.
    if (conflict.updatedAt)
        setTimeFromServer(listId, conflict.clientModifiedAt, conflict.updatedAt);
    _modifiedListIds.insert(listId);
    co_return true;
}

// Removes the list locally and forgets its agreed version, stored time, pending upload and dirty
// mark, then saves both stores, so no leftover state refers to the removed list.
QCoro::Task<> CloudListSync::applyServerDeletedVerdict(QString listId)
{
    LoggingService::warning(QStringLiteral("[ListSync] %1 was deleted on the server; removing it here").arg(listId));
    const QStringList ids{listId};
    co_await applyDeletedListsLocally(ids);
    _lastSyncedListVersions.remove(listId);
    QMap<QString, Timestamp> times = _lastModifiedTimes.value();
    times.remove(listId);
    _lastModifiedTimes.setValue(times);
    _pendingListUploads.resolve(listId);
    clearListDirty(listId);
    co_await saveTimesAndVersions();
}

} // namespace kestrine
