/*
 * Runs a full sync: auth check, folder pass, list pass, deleted-lists pass, then a second folder
 * pass if folders changed meanwhile. A process-wide backoff spaces runs out. The list pass takes a
 * lock, checks the token under a time limit, fetches the manifest, applies server deletions,
 * reconciles folders and then lists (by version, or by the legacy rule), pushes pending local
 * deletions and persists state. It records failures in _listPassFailure instead of throwing, and a
 * manual sync turns that record into an error. Successful token checks are cached for kTokenTrust.
 */
#include "cloud/cloud_list_sync.h"

#include "app/time_limit.h"
#include "cloud/list_sync_api_client.h"
#include "cloud/list_sync_host.h"
#include "cloud/list_sync_process_state.h"
#include "foundation/app_snackbar.h"
#include "foundation/logging_service.h"
#include "foundation/services.h"

namespace kestrine {

namespace {

Timestamp utcNow()
{
    return Timestamp::now(Timestamp::Zone::Utc);
}

// Whether the folder structure changed: count, ids or a name at one position.
bool folderStructureChanged(const FolderList &before, const FolderList &after)
{
    // A count change is logged and reported before ids are compared.
    if (before.size() != after.size()) {
        LoggingService::info(QStringLiteral("[ListSync] Folder count changed during sync: %1 -> %2")
                                 .arg(before.size())
                                 .arg(after.size()));
        return true;
    }
    QSet<QString> beforeIds, afterIds;
    for (const Folder &folder : before)
        beforeIds.insert(folder.id);
    for (const Folder &folder : after)
        afterIds.insert(folder.id);
    if (beforeIds != afterIds)
        return true;
    // Names are compared by position, so the same ids in a new order can still count as a change.
    for (std::size_t i = 0; i < before.size(); ++i) {
        if (before[i].name != after[i].name)
            return true;
    }
    return false;
}

Json idArray(const QSet<QString> &ids)
{
    Json array = Json::array();
    for (const QString &id : ids)
        array.push_back(id);
    return array;
}

Json timesObject(const QMap<QString, Timestamp> &times)
{
    Json object = Json::object();
    for (auto it = times.cbegin(); it != times.cend(); ++it)
        object[it.key().toStdString()] = it->toUtc().toIsoString();
    return object;
}

Json versionsObject(const QMap<QString, qint64> &versions)
{
    Json object = Json::object();
    for (auto it = versions.cbegin(); it != versions.cend(); ++it)
        object[it.key().toStdString()] = *it;
    return object;
}

} // namespace

QCoro::Task<> CloudListSync::syncAll(bool isManualSync, bool isPeriodicSync)
{
    // The strong reference keeps the object alive until the whole sync finishes.
    std::shared_ptr<CloudListSync> self = weak_from_this().lock();
    co_await runSyncAll(isManualSync, isPeriodicSync);
}

QCoro::Task<> CloudListSync::runSyncAll(bool isManualSync, bool isPeriodicSync)
{
    // Manual takes priority when both flags are set.
    const QString kind = isManualSync ? QStringLiteral("manual") : isPeriodicSync ? QStringLiteral("periodic")
                                                                                    : QStringLiteral("automatic");
    LoggingService::info(QStringLiteral("[ListSync] Starting %1 sync").arg(kind));
    // An expired session returns before any work and leaves pending syncs in place.
    if (auto *session = Services::tryFind<AuthSessionState>(); session && session->expired.value()) {
        LoggingService::info(QStringLiteral("Sync skipped: session expired, sign in again to resume (pending changes preserved)"));
        co_return;
    }
    if (const std::optional<std::chrono::milliseconds> delay = syncBackoffDelay())
        co_await clock().sleep(*delay);
    try {
        // Taken before the folder pass, so folder changes made while lists sync can be detected
        // afterwards.
        const FolderListHandle before = _folders.value();
        bool tokenOk = co_await verifyTokenWithCache();
        if (!tokenOk) {
            LoggingService::warning(QStringLiteral("[ListSync] Token check failed, trying a refresh"));
            tokenOk = co_await refreshTokenIfNeeded();
        }
        if (!tokenOk) {
            // When both checks fail, pending syncs are cleared; the throw then reaches the catch,
            // which resets the backoff and rethrows.
            co_await clearPendingSyncsForAuth();
            throw StateError(QStringLiteral("Authentication failed: Unable to verify or refresh token"));
        }
        co_await syncFolderStructureOnly();
        // Cleared first so a failure from an earlier run is not reported again.
        _listPassFailure.reset();
        co_await syncListsProcess(isManualSync);
        // A manual run reports a list pass that could not reach the server instead of success.
        if (isManualSync && _listPassFailure)
            throw StateError(*_listPassFailure);
        co_await syncDeletedListsOnly();
        const FolderListHandle after = _folders.value();
        // The second folder pass runs only when both handles exist and differ in structure, after
        // a one-second pause.
        if (before && after && folderStructureChanged(*before, *after)) {
            LoggingService::warning(QStringLiteral("[ListSync] Folders changed during sync; syncing them again"));
            co_await clock().sleep(std::chrono::seconds(1));
            co_await syncFolderStructureOnly();
        }
        // Completion is recorded only on success, which feeds the consecutive-run count.
        recordSyncCompletion();
        LoggingService::info(QStringLiteral("Sync completed"));
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("[ListSync] Sync failed: ") + errorText(error));
        // Only the count is reset. The last completion time stays, so the two-second minimum gap
        // still applies.
        resetSyncBackoff();
        throw;
    }
}

QCoro::Task<> CloudListSync::clearPendingSyncsForAuth()
{
    // With nothing pending, nothing is saved.
    if (_pendingSyncs.value().isEmpty())
        co_return;
    LoggingService::warning(QStringLiteral("[ListSync] Authentication failed; clearing %1 pending syncs")
                                .arg(_pendingSyncs.value().size()));
    _pendingSyncs.setValue({});
    co_await savePendingSyncs();
}

std::optional<std::chrono::milliseconds> CloudListSync::syncBackoffDelay() const
{
    // With no completed sync, or more than 10 s since the last one, the count resets and there is
    // no wait. Within 10 s, three or more runs in a row wait out the rest of 10 s; otherwise the
    // rest of 2 s. For example, a run 1.5 s ago with count 1 waits 500 ms, and with count 3 waits
    // 8.5 s.
    auto &state = detail::listSyncProcessState();
    if (!state.lastSyncCompletedAt) {
        state.consecutiveSyncCount = 0;
        return std::nullopt;
    }
    const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(clock().now() - *state.lastSyncCompletedAt);
    if (since > std::chrono::seconds(10)) {
        state.consecutiveSyncCount = 0;
        return std::nullopt;
    }
    if (state.consecutiveSyncCount >= 3 && std::chrono::seconds(10) - since > std::chrono::milliseconds(0)) {
        const auto delay = std::chrono::seconds(10) - since;
        LoggingService::warning(QStringLiteral("[ListSync] %1 syncs in a row; waiting %2 ms")
                                    .arg(state.consecutiveSyncCount)
                                    .arg(delay.count()));
        return delay;
    }
    if (since < std::chrono::seconds(2))
        return std::chrono::seconds(2) - since;
    return std::nullopt;
}

void CloudListSync::recordSyncCompletion()
{
    auto &state = detail::listSyncProcessState();
    state.lastSyncCompletedAt = clock().now();
    ++state.consecutiveSyncCount;
}

void CloudListSync::resetSyncBackoff()
{
    detail::listSyncProcessState().consecutiveSyncCount = 0;
}

QCoro::Task<bool> CloudListSync::verifyTokenWithCache()
{
    const Timestamp started = utcNow();
    // Skips the network when the last successful check started less than kTokenTrust ago.
    if (_lastTokenCheck && started.sinceEpoch() - _lastTokenCheck->sinceEpoch() < kTokenTrust)
        co_return true;
    try {
        const std::optional<QString> token = co_await _firebase.refreshIdToken();
        // An empty token fails without updating the cache.
        if (!token)
            co_return false;
        // The cache stores when this check started, not when it finished.
        _lastTokenCheck = started;
        co_return true;
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("[ListSync] Token check failed: ") + errorText(error));
    }
    co_return false;
}

QCoro::Task<bool> CloudListSync::refreshTokenIfNeeded()
{
    try {
        // Always asks the server, and a success renews the cache time.
        const std::optional<QString> token = co_await _firebase.refreshIdToken();
        if (!token) {
            LoggingService::warning(QStringLiteral("[ListSync] Token refresh gave no token"));
            co_return false;
        }
        _lastTokenCheck = utcNow();
        co_return true;
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("[ListSync] Token refresh failed: ") + errorText(error));
    }
    co_return false;
}

QCoro::Task<> CloudListSync::syncListsProcess(bool isManualSync)
{
    co_await syncListsViaApi(isManualSync);
}

Json CloudListSync::fullStateRecord() const
{
    Json state = Json::object();
    // The sync time is taken when the record is built.
    state["lastSyncTime"] = utcNow().toIsoString();
    state["lastModifiedTimes"] = timesObject(_lastModifiedTimes.value());
    state["deletedLists"] = idArray(_deletedLists.value());
    state["lastFolderUpdate"] = _lastFolderUpdate.value().toUtc().toIsoString();
    state["lastSyncedListVersions"] = versionsObject(_lastSyncedListVersions);
    state["listsDirty"] = idArray(_listsDirty);
    state["rejectedListVersions"] = versionsObject(_rejectedListVersions);
    state["pendingListUploads"] = _pendingListUploads.toJson();
    return state;
}

QCoro::Task<> CloudListSync::syncListsViaApi(bool isManualSync)
{
    const bool online = co_await onlineWithinLimit();
    // Offline returns before the lock is taken, so there is nothing to release.
    if (!online) {
        LoggingService::info(QStringLiteral("[ListSync] Offline; list pass skipped"));
        co_return;
    }
    // A full pass already running ends this one; a single-list sync is waited for below.
    if (_isSyncing.value() && !isManualSync && detail::listSyncProcessState().lockHeldByFullPass)
        co_return;
    // Disabling automatic sync never blocks a manual one.
    if (!_automaticSyncEnabled.value() && !isManualSync)
        co_return;
    // The holder from the lock is passed to beginSyncing and to every endSyncing below.
    const quint64 holder = co_await takeLockForPass();
    beginSyncing(holder);
    // Reset per pass. They drive the metadata refresh and the overwrite notice at the end.
    _modifiedListIds.clear();
    _overwrittenListIds.clear();
    try {
        auto verify = verifyTokenWithCache();
        std::optional<bool> verified = co_await withinTimeLimit(std::move(verify), kTokenCheckLimit, &_context);
        if (verified && !*verified) {
            auto refresh = refreshTokenIfNeeded();
            verified = co_await withinTimeLimit(std::move(refresh), kTokenCheckLimit, &_context);
        }
        // An empty result means the time limit ran out. It is thrown to the catch below, which
        // records the failure.
        if (!verified)
            throw StateError(QStringLiteral("token check timed out"));
        // A rejected token ends the pass without setting _listPassFailure.
        if (!*verified) {
            LoggingService::error(QStringLiteral("[ListSync] Authentication failed; list pass ended"));
            endSyncing(holder);
            co_return;
        }
        ListSyncApiClient *client = api();
        if (!client)
            throw StateError(QStringLiteral("ListSyncApiService is not registered"));
        auto fetch = client->getManifest();
        const std::optional<std::optional<SyncManifest>> fetched =
            co_await withinTimeLimit(std::move(fetch), kManifestLimit, &_context);
        // A timeout and a missing manifest end the pass the same way, with a failure recorded.
        if (!fetched || !*fetched) {
            LoggingService::error(QStringLiteral("[ListSync] No manifest; list pass ended"));
            _listPassFailure = QStringLiteral("List sync failed: no manifest from the server");
            endSyncing(holder);
            co_return;
        }
        const SyncManifest manifest = **fetched;
        const std::optional<Json> user = co_await _firebase.getCurrentUser();
        LoggingService::info(QStringLiteral("[ListSync] Manifest for %1: %2 lists, %3 folders")
                                 .arg(user ? jsonString(*user, "localId") : QString())
                                 .arg(manifest.lists.size())
                                 .arg(manifest.folders.size()));

        QStringList remoteDeletions;
        for (const QString &id : manifest.deletedListIds) {
            // Applies only server deletions of lists this client tracks and acceptListId allows.
            if (_lastModifiedTimes.value().contains(id) && acceptListId(id))
                remoteDeletions.append(id);
        }
        if (!remoteDeletions.isEmpty()) {
            co_await applyDeletedListsLocally(remoteDeletions);
            // Edits a copy and sets it once, so the stored map changes in a single step.
            QMap<QString, Timestamp> times = _lastModifiedTimes.value();
            for (const QString &id : remoteDeletions) {
                times.remove(id);
                _lastSyncedListVersions.remove(id);
                _listsDirty.remove(id);
                _modifiedListIds.insert(id);
            }
            _lastModifiedTimes.setValue(times);
        }

        // Folders are reconciled before lists, using the same manifest.
        takeHostFolders(false);
        markFoldersDirty();
        co_await reconcileFoldersOcc(manifest);
        co_await saveFoldersOccState();

        // Whether the manifest has list versions picks the versioned or the legacy reconcile.
        if (manifest.listVersions)
            co_await reconcileListsOcc(manifest);
        else
            co_await reconcileListsLegacyLww(manifest);

        QSet<QString> onServer;
        for (const auto &[id, meta] : manifest.lists)
            onServer.insert(id);
        QSet<QString> confirmed;
        const QSet<QString> deletions = _deletedLists.value();
        for (const QString &id : deletions) {
            // Local deletions are sent only for lists still on the server.
            if (!onServer.contains(id))
                continue;
            const bool deleted = co_await client->deleteList(id);
            if (deleted)
                confirmed.insert(id);
        }
        QSet<QString> remaining = _deletedLists.value();
        for (auto it = remaining.begin(); it != remaining.end();) {
            // Keeps only ids still on the server that were neither confirmed nor listed as deleted
            // by the manifest; these are tried again next pass.
            if (confirmed.contains(*it) || manifest.deletedListIds.contains(*it) || !onServer.contains(*it))
                it = remaining.erase(it);
            else
                ++it;
        }
        _deletedLists.setValue(remaining);

        // State is saved before the sync time and completion flag are set.
        co_await saveSyncStateToStorage(fullStateRecord());
        _lastSyncTime.setValue(utcNow().toIsoString());
        _syncCompleted.setValue(true);
        // Metadata is refreshed only when some list changed; a refresh failure is only logged.
        if (!_modifiedListIds.isEmpty()) {
            if (ListSyncHost *controller = host()) {
                try {
                    co_await controller->refreshArmyListMetadata();
                } catch (const std::exception &error) {
                    LoggingService::warning(QStringLiteral("[ListSync] Metadata refresh failed: ") + errorText(error));
                }
            }
        }
        LoggingService::info(QStringLiteral("[ListSync] List pass completed; %1 lists changed").arg(_modifiedListIds.size()));
        maybeShowOverwrittenSnackbar();
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("[ListSync] List pass failed (non-fatal): ") + errorText(error));
        _listPassFailure = QStringLiteral("List sync failed: ") + errorText(error);
    }
    // Releases the lock after success and after a caught failure alike.
    endSyncing(holder);
}

void CloudListSync::maybeShowOverwrittenSnackbar()
{
    if (_overwrittenListIds.isEmpty())
        return;
    // The set is cleared before showing, so each overwrite is announced once.
    const QSet<QString> ids = _overwrittenListIds;
    _overwrittenListIds.clear();
    try {
        QString text;
        if (ids.size() == 1) {
            const QString id = *ids.cbegin();
            // A single list is named from its summary row, or by its id when there is no row.
            const ArmyListMetadata *row = summaryRow(id);
            text = QStringLiteral("\u2018") + (row ? row->name : id)
                   + QStringLiteral("\u2019 was updated from another device \u2014 your unsaved local changes were replaced.");
        } else {
            text = QString::number(ids.size())
                   + QStringLiteral(" lists were updated from another device \u2014 your unsaved local changes were replaced.");
        }
        AppSnackbar::show(QStringLiteral("Lists Synced"), text, std::nullopt, std::chrono::seconds(6));
    } catch (...) {
        // The notice is best effort.
    }
}

} // namespace kestrine
