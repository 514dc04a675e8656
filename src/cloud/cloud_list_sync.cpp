/*
 * Keeps the user's lists and folders in step with the cloud. CloudListSync loads its persisted
 * record from secure storage, schedules a start step and periodic full syncs, and queues syncs
 * made while offline so they can be replayed later. Every change to the record goes through
 * writePatch, which applies a RecordPatch to the stored JSON. The sync lock, its holder numbers
 * and its timeout live in one process-wide ListSyncProcessState, so every instance serializes its
 * passes on the same lock. Background work goes through startDetached, which keeps the instance
 * alive while a task runs if a shared_ptr owns it.
 */
#include "cloud/cloud_list_sync.h"

#include "app/time_limit.h"
#include "cloud/list_sync_api_client.h"
#include "cloud/list_sync_host.h"
#include "cloud/list_sync_process_state.h"
#include "cloud/list_sync_record_patch.h"
#include "foundation/background_task.h"
#include "foundation/clock.h"
#include "foundation/connectivity_utils.h"
#include "foundation/logging_service.h"
#include "foundation/secure_storage_service.h"
#include "foundation/services.h"

#include <QCoreApplication>

namespace kestrine {

namespace detail {

// A function-local static: one state per process, shared by every CloudListSync and made on first
// use.
ListSyncProcessState &listSyncProcessState()
{
    static ListSyncProcessState state;
    return state;
}

} // namespace detail

namespace {

// A 365-day year in microseconds: 31,536,000 seconds times one million.
constexpr std::int64_t kYearMicros = 31'536'000LL * 1'000'000LL;

Timestamp utcNow()
{
    return Timestamp::now(Timestamp::Zone::Utc);
}

// Used as the last folder update when the record has no readable one.
Timestamp aYearAgo()
{
    return Timestamp::utc(utcNow().sinceEpoch() - Micros(kYearMicros));
}

// The unused parameter holds self, so the instance stays alive until the wrapped task finishes.
QCoro::Task<> keepAlive(std::shared_ptr<CloudListSync> /*self*/, QCoro::Task<> task)
{
    co_await std::move(task);
}

// Lets a detached sync fail without propagating: the exception is logged as a warning and
// swallowed.
QCoro::Task<> ignoringFailure(QCoro::Task<> task)
{
    try {
        co_await std::move(task);
    } catch (const std::exception &error) {
        LoggingService::warning(QStringLiteral("[ListSync] Background sync failed (non-fatal): ") + errorText(error));
    }
}

// Strings are kept as they are and numbers through their JSON text, e.g. ["a", 42, null] gives "a"
// and "42"; a non-array gives an empty list.
QStringList textElements(const Json &value)
{
    QStringList ids;
    if (!value.is_array())
        return ids;
    for (const Json &element : value) {
        if (element.is_string())
            ids.append(element.get<QString>());
        else if (element.is_number())
            ids.append(QString::fromStdString(element.dump()));
    }
    return ids;
}

// Entries whose value is not a number are skipped, e.g. {"a": 3, "b": "x"} gives only a mapped to
// 3.
QMap<QString, qint64> versionMap(const Json &value)
{
    QMap<QString, qint64> versions;
    if (!value.is_object())
        return versions;
    for (const auto &[id, version] : value.items()) {
        if (version.is_number())
            versions.insert(QString::fromStdString(id), jsonToInt64(version));
    }
    return versions;
}

} // namespace

// The folder-update time starts at now; init replaces it from the record, or with a year ago.
CloudListSync::CloudListSync(FirebaseRestService &account, SecureStorageService *secureStorage,
                             ListSyncEnvironment environment)
    : _firebase(account)
    , _secureStorage(secureStorage)
    , _environment(std::move(environment))
    , _lastFolderUpdate(utcNow())
    , _syncTimer(std::make_unique<ClockTimer>())
    , _startTimer(std::make_unique<ClockTimer>())
    , _folderSyncTimer(std::make_unique<ClockTimer>())
    , _deletedListsSyncTimer(std::make_unique<ClockTimer>())
{
}

CloudListSync::~CloudListSync()
{
    onClose();
}

ListSyncApiClient *CloudListSync::api() const
{
    // An api or host injected through the environment wins over the registered one.
    return _environment.api ? _environment.api : registeredListSyncApi();
}

ListSyncHost *CloudListSync::host() const
{
    return _environment.host ? _environment.host : registeredListSyncHost();
}

void CloudListSync::resetProcessState()
{
    // Resets the whole process-wide state, including the sync lock and its holder counter.
    detail::listSyncProcessState() = {};
}

QSet<QString> CloudListSync::intentionallyDeletedFolderIds()
{
    return detail::listSyncProcessState().intentionallyDeletedFolderIds;
}

std::optional<qint64> CloudListSync::knownListVersion(const QString &listId) const
{
    // None means no synced version is known for that list.
    const auto found = _lastSyncedListVersions.constFind(listId);
    if (found == _lastSyncedListVersions.constEnd())
        return std::nullopt;
    return *found;
}

void CloudListSync::startDetached(QCoro::Task<> task, const QString &what)
{
    // self is null when no shared_ptr owns the instance; the task then runs without keeping it
    // alive.
    std::shared_ptr<CloudListSync> self = weak_from_this().lock();
    startInBackground(keepAlive(std::move(self), std::move(task)), QStringLiteral("ListSync ") + what);
}

// --- Start-up --------------------------------------------------------------------------------

QCoro::Task<> CloudListSync::init()
{
    std::shared_ptr<CloudListSync> self = weak_from_this().lock();
    // A flag still set at init is taken as left over from an interrupted run and is cleared.
    if (_isSyncing.value()) {
        _isSyncing.setValue(false);
        LoggingService::warning(QStringLiteral("[ListSync] isSyncing was left set by an interrupted run; cleared"));
    }
    // Registers this instance as the ListSyncService unless one is already registered; the new
    // shared_ptr shares ownership with self.
    if (!Services::has<ListSyncService>() && self)
        Services::add<ListSyncService>(std::shared_ptr<ListSyncService>(self));
    std::optional<Json> record;
    if (_secureStorage)
        record = co_await _secureStorage->getSyncData();
    // Without a readable object record, all state falls back to empty defaults and the folder time
    // to a year ago.
    if (!record || !record->is_object()) {
        _lastFolderUpdate.setValue(aYearAgo());
        _lastSyncedFoldersVersion.reset();
        _lastSyncedFoldersSnapshot.clear();
        _foldersDirty = false;
        detail::listSyncProcessState().intentionallyDeletedFolderIds.clear();
        _lastSyncedListVersions.clear();
        _listsDirty.clear();
        _rejectedListVersions.clear();
        _pendingListUploads.loadJson(Json());
    } else {
        loadOfflineQueue(*record);
        loadState(*record);
    }
    // true falls back to a lone All Lists folder when the host offers none.
    takeHostFolders(true);
    startSyncTimer();
    // The start step runs only with automatic sync on; startSyncTimer checks the same flag.
    if (_automaticSyncEnabled.value())
        scheduleStartStep();
}

void CloudListSync::scheduleStartStep()
{
    // The start step runs after kStartDelay and is started detached.
    _startTimer->start(kStartDelay, &_context, [this] { startDetached(runStartStep(), QStringLiteral("start")); });
}

void CloudListSync::loadOfflineQueue(const Json &record)
{
    // A missing key leaves the in-memory queue as it is; entries that are not objects are dropped.
    if (!record.contains("offlineSyncQueue"))
        return;
    const Json &queue = record["offlineSyncQueue"];
    if (!queue.is_array()) {
        LoggingService::warning(QStringLiteral("[ListSync] Error loading offline queue: not a list"));
        return;
    }
    QList<Json> entries;
    for (const Json &entry : queue) {
        if (entry.is_object())
            entries.append(entry);
    }
    _offlineSyncQueue = entries;
}

void CloudListSync::loadState(const Json &record)
{
    if (record.contains("automaticSyncEnabled"))
        _automaticSyncEnabled.setValue(record["automaticSyncEnabled"] == Json(true));
    if (record.contains("lastModifiedTimes") && record["lastModifiedTimes"].is_object()) {
        QMap<QString, Timestamp> times;
        for (const auto &[id, value] : record["lastModifiedTimes"].items()) {
            const QString listId = QString::fromStdString(id);
            const std::optional<Timestamp> time =
                value.is_string() ? Timestamp::parseIso(value.get<QString>()) : std::nullopt;
            // Entries that are not ISO strings are skipped with a warning; the rest are stored in
            // UTC.
            if (!time) {
                LoggingService::warning(QStringLiteral("Skipping invalid lastModifiedTimes entry for ") + listId);
                continue;
            }
            times.insert(listId, time->toUtc());
        }
        _lastModifiedTimes.setValue(times);
        // pendingSyncs is read only when lastModifiedTimes was an object, and its ids are added to
        // the ones already pending instead of replacing them.
        if (record.contains("pendingSyncs") && record["pendingSyncs"].is_array()) {
            QSet<QString> pending = _pendingSyncs.value();
            for (const QString &id : textElements(record["pendingSyncs"]))
                pending.insert(id);
            _pendingSyncs.setValue(pending);
        }
    }
    if (record.contains("deletedLists")) {
        const Json &deleted = record["deletedLists"];
        QSet<QString> ids;
        // deletedLists may be an object whose keys are the ids, or a list of ids.
        if (deleted.is_object()) {
            for (const auto &[id, value] : deleted.items())
                ids.insert(QString::fromStdString(id));
        } else {
            for (const QString &id : textElements(deleted))
                ids.insert(id);
        }
        _deletedLists.setValue(ids);
    }
    std::optional<Timestamp> folderUpdate;
    if (record.contains("lastFolderUpdate") && record["lastFolderUpdate"].is_string())
        folderUpdate = Timestamp::parseIso(record["lastFolderUpdate"].get<QString>());
    // The warning fires only when the key exists but does not parse; in both cases the fallback is
    // a year ago.
    if (!folderUpdate && record.contains("lastFolderUpdate"))
        LoggingService::warning(QStringLiteral("Error parsing lastFolderUpdate timestamp: ")
                                + QString::fromStdString(record["lastFolderUpdate"].dump()));
    _lastFolderUpdate.setValue(folderUpdate ? folderUpdate->toUtc() : aYearAgo());
    _lastSyncedFoldersVersion = list_sync_json::version(record, "lastSyncedFoldersVersion");
    _lastSyncedFoldersSnapshot.clear();
    if (record.contains("lastSyncedFoldersSnapshot")) {
        // One bad entry discards the whole snapshot; the All folder is never kept in it.
        try {
            const Json &snapshot = record["lastSyncedFoldersSnapshot"];
            if (!snapshot.is_array())
                throw FormatError(QStringLiteral("not a list"));
            for (const Json &folder : snapshot) {
                Folder read = Folder::fromJson(folder);
                if (!read.isAllFolder())
                    _lastSyncedFoldersSnapshot.push_back(std::move(read));
            }
        } catch (const std::exception &error) {
            LoggingService::warning(QStringLiteral("Could not parse lastSyncedFoldersSnapshot: ") + errorText(error));
            _lastSyncedFoldersSnapshot.clear();
        }
    }
    // Dirty only on an exact JSON true.
    _foldersDirty = record.contains("foldersDirty") && record["foldersDirty"] == Json(true);
    QSet<QString> &deletedFolders = detail::listSyncProcessState().intentionallyDeletedFolderIds;
    // These ids are process-wide, so loading them replaces the ones every instance sees.
    deletedFolders.clear();
    if (record.contains("intentionallyDeletedFolderIds") && record["intentionallyDeletedFolderIds"].is_array()) {
        for (const Json &id : record["intentionallyDeletedFolderIds"]) {
            if (id.is_string())
                deletedFolders.insert(id.get<QString>());
        }
    }
    // A missing key reads as null and gives an empty map.
    _lastSyncedListVersions = versionMap(record.value("lastSyncedListVersions", Json()));
    _listsDirty.clear();
    if (record.contains("listsDirty") && record["listsDirty"].is_array()) {
        for (const Json &id : record["listsDirty"]) {
            if (id.is_string())
                _listsDirty.insert(id.get<QString>());
        }
    }
    _rejectedListVersions = versionMap(record.value("rejectedListVersions", Json()));
    _pendingListUploads.loadJson(record.value("pendingListUploads", Json()));
}

void CloudListSync::takeHostFolders(bool fallbackToAll)
{
    ListSyncHost *controller = host();
    // A non-empty host list is copied, so later changes on the host side do not alter _folders.
    const FolderListHandle folders = controller ? controller->folders().value() : nullptr;
    if (folders && !folders->empty()) {
        _folders.setValue(std::make_shared<const FolderList>(*folders));
        return;
    }
    // With fallbackToAll false, an empty or missing list leaves _folders unchanged.
    if (!fallbackToAll)
        return;
    if (controller)
        LoggingService::warning(QStringLiteral("[ListSync] No folders found, starting with All Lists"));
    else
        LoggingService::error(QStringLiteral("[ListSync] Application controller not available for folders"));
    Folder all;
    all.id = QString::fromUtf16(Folder::kAllFolderId);
    all.name = QStringLiteral("All Lists");
    _folders.setValue(std::make_shared<const FolderList>(FolderList{all}));
}

QCoro::Task<> CloudListSync::runStartStep()
{
    // Queued offline work is replayed before the first full sync, which is skipped while a sync
    // runs or the process-wide lock is held.
    if (!_offlineSyncQueue.isEmpty())
        co_await processOfflineQueue();
    if (!_isSyncing.value() && !syncLocked())
        startDetached(ignoringFailure(syncAll(false, false)), QStringLiteral("initial sync"));
}

// --- Connectivity and the offline queue ------------------------------------------------------

QCoro::Task<bool> CloudListSync::isOnline()
{
    // Starts as online, and a failing check also counts as online, so a broken check never blocks
    // syncing.
    bool online = true;
    try {
        if (_environment.onlineCheck) {
            online = co_await _environment.onlineCheck();
        } else {
            online = co_await ConnectivityUtils::isOnline();
        }
    } catch (const std::exception &error) {
        LoggingService::warning(QStringLiteral("Connectivity check failed, assuming online: ") + errorText(error));
        online = true;
    }
    // Being online also starts a detached replay of any queued offline syncs.
    if (online && !_offlineSyncQueue.isEmpty())
        startDetached(processOfflineQueue(), QStringLiteral("offline queue"));
    co_return online;
}

QCoro::Task<bool> CloudListSync::onlineWithinLimit()
{
    try {
        auto check = isOnline();
        // A check that runs past kOnlineLimit, or throws, counts as offline.
        const std::optional<bool> online = co_await withinTimeLimit(std::move(check), kOnlineLimit, &_context);
        co_return online.value_or(false);
    } catch (const std::exception &) {
        co_return false;
    }
}

bool CloudListSync::isOnlineQueued(const QString &listId) const
{
    for (const Json &entry : _offlineSyncQueue) {
        if (jsonString(entry, "listId") == listId)
            return true;
    }
    return false;
}

void CloudListSync::queueOfflineSync(const QString &listId, bool isNewList)
{
    // One entry per list: a list already queued keeps its first entry and that entry's isNewList
    // value.
    if (isOnlineQueued(listId))
        return;
    _offlineSyncQueue.append(Json{{"listId", listId}, {"isNewList", isNewList}, {"timestamp", utcNow().toIsoString()}});
    LoggingService::info(QStringLiteral("[ListSync] Offline queue holds %1 lists").arg(_offlineSyncQueue.size()));
    // The save runs detached, so the caller does not wait for the write.
    startDetached(saveOfflineQueue(), QStringLiteral("offline queue save"));
}

QCoro::Task<> CloudListSync::saveOfflineQueue()
{
    try {
        Json queue = Json::array();
        for (const Json &entry : _offlineSyncQueue)
            queue.push_back(entry);
        RecordPatch patch;
        // The whole queue is written each time and replaces the stored array.
        patch.set["offlineSyncQueue"] = queue;
        co_await writePatch(patch);
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("Error saving offline queue: ") + errorText(error));
    }
}

QCoro::Task<> CloudListSync::processOfflineQueue()
{
    if (_offlineSyncQueue.isEmpty())
        co_return;
    // The queue is emptied before the replay, so queueOfflineSync does not treat a failed entry as
    // a duplicate; e.g. with entries A and B, if B throws, only B is back in the queue.
    const QList<Json> entries = _offlineSyncQueue;
    _offlineSyncQueue.clear();
    for (const Json &entry : entries) {
        const QString listId = jsonString(entry, "listId");
        const bool isNewList = jsonBool(entry, "isNewList");
        try {
            if (isNewList) {
                co_await syncNewListImmediately(listId);
            } else {
                const SyncResult result = co_await syncSingleListOnly(listId);
                LoggingService::info(QStringLiteral("[ListSync] Queued sync of %1: %2").arg(listId, syncResultName(result)));
            }
        } catch (const std::exception &error) {
            LoggingService::error(QStringLiteral("[ListSync] Queued sync of ") + listId + QStringLiteral(" failed: ") + errorText(error));
            queueOfflineSync(listId, isNewList);
        }
    }
    // The final save stores what remains, which is just the re-queued failures.
    co_await saveOfflineQueue();
}

// --- The record -------------------------------------------------------------------------------

QCoro::Task<> CloudListSync::writePatch(RecordPatch patch)
{
    // saveOfflineQueue, saveSyncStateToStorage and saveFolderTimestamp catch this and log it;
    // setAutomaticSyncEnabled lets it propagate.
    if (!_secureStorage)
        throw StateError(QStringLiteral("SecureStorageService is not available"));
    // The patch becomes a function that mutateSyncData applies to the stored record.
    std::function<void(Json &)> change = patch;
    co_await _secureStorage->mutateSyncData(change);
}

QCoro::Task<> CloudListSync::saveSyncStateToStorage(Json state)
{
    try {
        RecordPatch patch;
        patch.set = std::move(state);
        // Each state save also deletes the undownloadedLists key from the record.
        patch.remove.append(QStringLiteral("undownloadedLists"));
        co_await writePatch(patch);
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("Error saving sync state: ") + errorText(error));
    }
}

QCoro::Task<> CloudListSync::saveFolderTimestamp()
{
    try {
        RecordPatch patch;
        // Stored as an ISO string in UTC, the form that loadState parses back.
        patch.set["lastFolderUpdate"] = _lastFolderUpdate.value().toUtc().toIsoString();
        co_await writePatch(patch);
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("Error saving timestamp to secure storage: ") + errorText(error));
    }
}

// --- Timers and closing ---------------------------------------------------------------------

void CloudListSync::startSyncTimer()
{
    // Stopped first, so an earlier schedule never keeps firing, including when automatic sync is
    // off.
    _syncTimer->stop();
    if (!_automaticSyncEnabled.value()) {
        LoggingService::info(QStringLiteral("[ListSync] Automatic sync is disabled; no periodic sync"));
        return;
    }
    _syncTimer->start(kPeriod, &_context, [this] { onPeriodicTick(); }, true);
}

void CloudListSync::stopSyncTimer()
{
    _syncTimer->stop();
}

void CloudListSync::onPeriodicTick()
{
    // A tick is skipped, not deferred, while a sync runs or the lock is held.
    if (_isSyncing.value() || syncLocked())
        return;
    startDetached(ignoringFailure(syncAll(false, true)), QStringLiteral("periodic sync"));
}

QCoro::Task<> CloudListSync::setAutomaticSyncEnabled(bool enabled)
{
    LoggingService::info(QStringLiteral("[ListSync] Automatic sync %1").arg(enabled ? u"enabled" : u"disabled"));
    // The flag changes before the write; if writePatch throws, the timer is left as it was.
    _automaticSyncEnabled.setValue(enabled);
    RecordPatch patch;
    patch.set["automaticSyncEnabled"] = enabled;
    co_await writePatch(patch);
    if (enabled)
        startSyncTimer();
    else
        stopSyncTimer();
}

void CloudListSync::onClose()
{
    // Stops every timer this instance owns and cancels the process-wide lock timeout; the
    // destructor calls this too.
    _syncTimer->stop();
    _startTimer->stop();
    auto &state = detail::listSyncProcessState();
    if (state.lockTimeout)
        state.lockTimeout->cancel();
    for (auto &[id, timer] : _listSyncTimers)
        timer->stop();
    _folderSyncTimer->stop();
    _deletedListsSyncTimer->stop();
}

// --- The sync lock -------------------------------------------------------------------------------

bool CloudListSync::syncLocked()
{
    // The lock is process-wide, so a holder from any instance counts.
    return detail::listSyncProcessState().lockHolder.has_value();
}

std::optional<quint64> CloudListSync::tryTakeLock()
{
    auto &state = detail::listSyncProcessState();
    // Never waits: gives none when the lock is held, otherwise the next holder number along with a
    // fresh release signal.
    if (state.lockHolder)
        return std::nullopt;
    const quint64 holder = state.nextHolder++;
    state.lockHolder = holder;
    state.lockRelease = std::make_shared<detail::CompletionSignal>();
    return holder;
}

QCoro::Task<quint64> CloudListSync::takeLockForPass()
{
    auto &state = detail::listSyncProcessState();
    // Loops because another waiter may take the lock between the release and this coroutine
    // resuming.
    while (state.lockHolder) {
        LoggingService::info(QStringLiteral("[ListSync] Waiting for the running sync to release the lock"));
        std::shared_ptr<detail::CompletionSignal> release = state.lockRelease;
        if (!release)
            break;
        co_await *release;
    }
    const quint64 holder = *tryTakeLock();
    // Marks the lock as held by a full pass and arms the forced release.
    state.lockHeldByFullPass = true;
    armLockTimeout(holder);
    co_return holder;
}

void CloudListSync::armLockTimeout(quint64 holder)
{
    auto &state = detail::listSyncProcessState();
    if (state.lockTimeout)
        state.lockTimeout->cancel();
    state.lockTimeout = clock().schedule(kLockTimeout, QCoreApplication::instance(), [holder] {
        // A timeout armed for an earlier holder does nothing; e.g. if holder 3 released and holder
        // 4 took the lock, the timer armed for 3 returns here.
        if (detail::listSyncProcessState().lockHolder != holder)
            return;
        LoggingService::warning(QStringLiteral("[ListSync] Sync lock held for 300 seconds; forcing it open"));
        releaseLock(holder);
    });
}

void CloudListSync::releaseLock(quint64 holder)
{
    auto &state = detail::listSyncProcessState();
    // A release by a holder that no longer holds the lock is ignored, so a late release after a
    // forced one cannot free another holder's lock.
    if (state.lockHolder != holder)
        return;
    state.lockHolder.reset();
    state.lockHeldByFullPass = false;
    if (state.lockTimeout) {
        state.lockTimeout->cancel();
        state.lockTimeout.reset();
    }
    // The signal is taken out before it is completed, so waiters woken by it find the lock already
    // free.
    std::shared_ptr<detail::CompletionSignal> release = std::move(state.lockRelease);
    state.lockRelease.reset();
    if (release)
        release->complete();
}

void CloudListSync::beginSyncing(quint64 holder)
{
    _syncingHolder = holder;
    _isSyncing.setValue(true);
    _syncCompleted.setValue(false);
}

void CloudListSync::endSyncing(quint64 holder)
{
    // Only the holder that began syncing clears the flag; the lock release is attempted either way
    // and checks the holder itself.
    if (_syncingHolder == holder) {
        _syncingHolder.reset();
        _isSyncing.setValue(false);
    }
    releaseLock(holder);
}

void CloudListSync::clearStaleSyncing()
{
    // Clears a syncing flag that no holder owns.
    if (!_syncingHolder && _isSyncing.value())
        _isSyncing.setValue(false);
}

// --- Factory ------------------------------------------------------------------------------------

std::shared_ptr<ListSyncService> CloudListSyncFactory::create(FirebaseRestService &account,
                                                              SecureStorageService *secureStorage)
{
    // make_shared provides the shared ownership that init and startDetached rely on through
    // weak_from_this.
    return std::make_shared<CloudListSync>(account, secureStorage);
}

} // namespace kestrine
