#pragma once

#include "app/app_services.h"
#include "cloud/list_sync_records.h"
#include "cloud/list_sync_record_patch.h"
#include "cloud/pending_list_uploads.h"
#include "editor/editor_list_sync.h"

#include <QObject>

#include <functional>
#include <map>
#include <memory>

namespace kestrine {

class ClockTimer;
class ListSyncApiClient;
class ListSyncHost;
struct ManualSyncWatch;

// Where a list sync service finds its neighbours; each empty member means the registered one (the
// registered client and application controller, the storage core's data directory and the
// platform's connectivity).
struct ListSyncEnvironment
{
    ListSyncApiClient *api = nullptr;
    ListSyncHost *host = nullptr;
    std::function<QCoro::Task<QString>()> dataDirectory;
    std::function<QCoro::Task<bool>()> onlineCheck;
};

// Keeps the saved lists and folders of a signed-in account in step with the maker's API server:
// version-checked uploads, the server copy after a conflict, deletions both ways, a debounced
// upload after each edit and a full sync at start, every 300 seconds and on demand. A list open in
// the editor is never written, a list file is only ever replaced by a usable roster text through
// the atomic write, and every failure leaves the pending state for the next sync.
class CloudListSync final : public ListSyncService,
                            public EditorListSync,
                            public std::enable_shared_from_this<CloudListSync>
{
public:
    static constexpr std::chrono::seconds kStartDelay{3};
    static constexpr std::chrono::seconds kPeriod{300};
    static constexpr std::chrono::seconds kDebounce{5};
    static constexpr std::chrono::seconds kLockTimeout{300};
    static constexpr std::chrono::seconds kOnlineLimit{5};
    static constexpr std::chrono::seconds kTokenCheckLimit{15};
    static constexpr std::chrono::seconds kTokenTrust{300};
    static constexpr std::chrono::seconds kManifestLimit{45};
    static constexpr std::chrono::seconds kPreparationLimit{20};
    static constexpr int kBatchSize = 10;
    static constexpr int kFolderRetries = 3;

    CloudListSync(FirebaseRestService &account, SecureStorageService *secureStorage,
                  ListSyncEnvironment environment = {});
    ~CloudListSync() override;

    // --- ListSyncService and its folder side
    QCoro::Task<> init() override;
    void startSyncTimer() override;
    void stopSyncTimer() override;
    QCoro::Task<> syncAll() override { return syncAll(false, false); }
    QCoro::Task<> syncAll(bool isManualSync, bool isPeriodicSync);
    Rx<bool> &isSyncing() override { return _isSyncing; }
    Rx<QSet<QString>> &pendingSyncs() override { return _pendingSyncs; }
    Rx<QSet<QString>> &deletedLists() override { return _deletedLists; }
    Rx<QMap<QString, Timestamp>> &lastModifiedTimes() override { return _lastModifiedTimes; }
    QCoro::Task<> markListModified(QString listId, std::optional<Timestamp> time,
                                   bool isNewList) override;
    QCoro::Task<> markListDeleted(QString listId) override;
    QCoro::Task<> recoverCorruptLists(QStringList listIds) override;
    Rx<FolderListHandle> &folders() override { return _folders; }
    void setLastFolderUpdate(Timestamp time) override { _lastFolderUpdate.setValue(time.toUtc()); }
    void triggerFolderSync() override;
    QCoro::Task<> handleFolderDeletion(QString folderId) override;

    // --- The editor's side
    Rx<bool> &syncCompleted() override { return _syncCompleted; }
    void markListBeingEdited(const QString &listId) override;
    void unmarkListBeingEdited(const QString &listId) override;
    [[nodiscard]] bool isListBeingEdited(const QString &listId) const;
    QCoro::Task<SyncResult> syncSingleListOnly(QString listId) override;
    void debouncedSyncSingleList(const QString &listId) override;

    // --- Manual and automatic sync
    // Runs a full sync behind the progress dialog and shows its result; true on success.
    QCoro::Task<bool> syncListsWithFeedback() override;
    // Throws when the switch could not be stored (the value in memory has changed then).
    QCoro::Task<> setAutomaticSyncEnabled(bool enabled) override;
    Rx<bool> &automaticSyncEnabled() override { return _automaticSyncEnabled; }
    Rx<QString> &lastSyncTime() override { return _lastSyncTime; }
    [[nodiscard]] Rx<Timestamp> &lastFolderUpdate() { return _lastFolderUpdate; }
    [[nodiscard]] QSet<QString> getModifiedListIds() const { return _modifiedListIds; }
    [[nodiscard]] bool isOnlineQueued(const QString &listId) const;
    [[nodiscard]] const QList<Json> &offlineSyncQueue() const { return _offlineSyncQueue; }
    // Cancels every timer; a pass still running releases the lock when it ends.
    void onClose();

    // --- Parts the full sync runs, callable by themselves
    QCoro::Task<> syncListsProcess(bool isManualSync);
    QCoro::Task<> syncFolderStructureOnly();
    QCoro::Task<> syncDeletedListsOnly();
    QCoro::Task<bool> isOnline();

    // --- State the tests and the settings screen read
    [[nodiscard]] std::optional<qint64> knownListVersion(const QString &listId) const;
    [[nodiscard]] bool isListDirty(const QString &listId) const { return _listsDirty.contains(listId); }
    [[nodiscard]] const PendingListUploads &pendingListUploads() const { return _pendingListUploads; }
    [[nodiscard]] std::optional<qint64> lastSyncedFoldersVersion() const { return _lastSyncedFoldersVersion; }
    [[nodiscard]] bool foldersDirty() const { return _foldersDirty; }
    [[nodiscard]] static QSet<QString> intentionallyDeletedFolderIds();
    // Forgets the lock, the back-off and the deleted folders that every instance shares, as a new
    // process would.
    static void resetProcessState();

private:
    struct LockHold;
    struct OccOutcome
    {
        bool handled = true;
        bool changed = false;
        SyncResult result = SyncResult::noChange;
    };
    struct QueuedUpload
    {
        QString listId;
        Json data;
        quint64 generation = 0;
    };

    // Start-up and the record
    void loadState(const Json &record);
    void loadOfflineQueue(const Json &record);
    void takeHostFolders(bool fallbackToAll);
    void queueOfflineSync(const QString &listId, bool isNewList);
    QCoro::Task<> saveOfflineQueue();
    QCoro::Task<> saveSyncStateToStorage(Json state);
    QCoro::Task<> saveFolderTimestamp();
    QCoro::Task<> writePatch(RecordPatch patch);
    void scheduleStartStep();
    QCoro::Task<bool> onlineWithinLimit();
    QCoro::Task<> processOfflineQueue();
    QCoro::Task<> runStartStep();
    void startDetached(QCoro::Task<> task, const QString &what);

    // Full sync
    QCoro::Task<> runSyncAll(bool isManualSync, bool isPeriodicSync);
    QCoro::Task<> syncListsViaApi(bool isManualSync);
    QCoro::Task<bool> verifyTokenWithCache();
    QCoro::Task<bool> refreshTokenIfNeeded();
    QCoro::Task<> clearPendingSyncsForAuth();
    [[nodiscard]] std::optional<std::chrono::milliseconds> syncBackoffDelay() const;
    static void recordSyncCompletion();
    static void resetSyncBackoff();
    void maybeShowOverwrittenSnackbar();
    void onPeriodicTick();
    Json fullStateRecord() const;

    // The sync lock: one holder at a time, single-list syncs included.
    [[nodiscard]] static bool syncLocked();
    QCoro::Task<quint64> takeLockForPass();
    static std::optional<quint64> tryTakeLock();
    static void armLockTimeout(quint64 holder);
    static void releaseLock(quint64 holder);
    void beginSyncing(quint64 holder);
    void endSyncing(quint64 holder);
    // The manual sync's reset: only a flag no running sync holds is cleared.
    void clearStaleSyncing();

    // Manual sync
    std::shared_ptr<ManualSyncWatch> startManualWatch(Rx<QString> status, Rx<bool> done);
    void finishManualSync(Rx<bool> done);
    void closeProgressDialog();

    // Reconciliation
    QCoro::Task<> reconcileListsOcc(const SyncManifest &manifest);
    QCoro::Task<> reconcileListsLegacyLww(const SyncManifest &manifest);
    QCoro::Task<bool> adoptServerListFromManifest(QString listId);
    QCoro::Task<> uploadOccBatch(QList<QueuedUpload> batch);

    // Single list
    QCoro::Task<SyncResult> runSingleList(QString listId);
    QCoro::Task<> syncSingleListAndForgetTimer(QString listId);
    QCoro::Task<OccOutcome> singleListOccDecision(QString listId, std::optional<SyncedListDetail> detail);
    QCoro::Task<OccOutcome> singleListUpload(QString listId, qint64 base, bool created);
    QCoro::Task<SyncResult> singleListByTime(QString listId, SyncedListDetail detail);
    QCoro::Task<> syncNewListImmediately(QString listId);
    void triggerListSyncOnModification(const QString &listId);
    void markListDirty(const QString &listId);
    [[nodiscard]] quint64 dirtyGenOf(const QString &listId) const;
    void clearListDirty(const QString &listId);
    void clearListDirtyIfUnchanged(const QString &listId, quint64 generation);
    void noteListUpload(const Json &data);
    bool reclaimLostListUpload(const QString &listId, qint64 serverVersion,
                               std::optional<Timestamp> serverClientModifiedAt);
    QCoro::Task<bool> occDownloadFromDetail(QString listId, SyncedListDetail detail);
    QCoro::Task<bool> overwriteLocalFromConflict(QString listId, ListUpsertConflict conflict);
    QCoro::Task<> applyServerDeletedVerdict(QString listId);
    QCoro::Task<> saveTimesAndVersions();
    void setTimeFromServer(const QString &listId, std::optional<Timestamp> clientModifiedAt,
                           std::optional<Timestamp> updatedAt);

    // Local files and the record's list keys
    QCoro::Task<QString> listsDirectory();
    QCoro::Task<std::optional<QString>> getLocalListFile(QString listId);
    QCoro::Task<QStringList> getLocalListIds();
    QCoro::Task<bool> writeLocalListFile(QString listId, QString text);
    QCoro::Task<> saveListsOccState();
    QCoro::Task<> saveLastModifiedTimes();
    QCoro::Task<> persistDeletedLists();
    QCoro::Task<> savePendingSyncs();
    QCoro::Task<> saveModifiedTimestampToSecureStorage(QString listId, Timestamp time);
    void startSaveListsOccState();
    // Logs and refuses ids that cannot name a list file.
    [[nodiscard]] static bool acceptListId(const QString &listId);

    // Upload data and corrupt files
    QCoro::Task<std::optional<Json>> buildListUploadData(QString listId, QString file);
    QCoro::Task<bool> isRosterFileCorrupt(QString file);
    // True restored, false no usable server copy, none deferred.
    QCoro::Task<std::optional<bool>> recoverCorruptList(QString listId);
    QCoro::Task<> cleanUpCorruptListFile(QString listId, QString file);
    void quarantineCorruptListFile(const QString &listId, const QString &file);
    [[nodiscard]] const ArmyListMetadata *summaryRow(const QString &listId) const;

    // Folders
    QCoro::Task<> syncFoldersViaApi();
    void markFoldersDirty();
    QCoro::Task<> reconcileFoldersOcc(const SyncManifest &manifest);
    QCoro::Task<> saveFoldersOccState();
    QCoro::Task<> uploadFoldersViaApi(std::optional<qint64> baseVersion, int retryCount = 0);
    bool adoptRemoteFolders(const std::vector<Json> &remote);
    QCoro::Task<QString> legacyFolderDecision(const SyncManifest &manifest);
    void pruneIntentionallyDeletedFolderIds();
    void markFolderStructureModified();
    void addListsToAllListsFolder(const QStringList &listIds);
    void takeRemoteAsSnapshot(const std::vector<Folder> &remote);
    void stampFolders(const SyncManifest &manifest);
    void setFoldersEverywhere(std::vector<Folder> folders);
    void saveHostFoldersDetached();
    [[nodiscard]] std::vector<Folder> syncableFolders() const;

    // Deletions
    void triggerDebouncedDeletedListsSync();
    QCoro::Task<> deletionsThenFolders();
    QCoro::Task<> syncDeletedListsViaApi();
    QCoro::Task<> applyDeletedListsLocally(QStringList listIds);

    [[nodiscard]] ListSyncApiClient *api() const;
    [[nodiscard]] ListSyncHost *host() const;

    FirebaseRestService &_firebase;
    SecureStorageService *_secureStorage;
    ListSyncEnvironment _environment;

    Rx<bool> _isSyncing{false};
    Rx<QString> _lastSyncTime;
    Rx<QMap<QString, Timestamp>> _lastModifiedTimes;
    Rx<QSet<QString>> _pendingSyncs;
    QSet<QString> _modifiedListIds;
    Rx<bool> _syncCompleted{false};
    Rx<FolderListHandle> _folders{std::make_shared<const FolderList>()};
    Rx<Timestamp> _lastFolderUpdate;
    std::optional<qint64> _lastSyncedFoldersVersion;
    std::vector<Folder> _lastSyncedFoldersSnapshot;
    bool _foldersDirty = false;
    QMap<QString, qint64> _lastSyncedListVersions;
    QSet<QString> _listsDirty;
    QMap<QString, qint64> _rejectedListVersions;
    PendingListUploads _pendingListUploads;
    QSet<QString> _overwrittenListIds;
    int _unusablePayloadCount = 0;
    Rx<QSet<QString>> _deletedLists;
    bool _recoveringCorruptLists = false;
    Rx<bool> _automaticSyncEnabled{true};
    std::optional<Timestamp> _lastTokenCheck;
    std::map<QString, std::unique_ptr<ClockTimer>> _listSyncTimers;
    QSet<QString> _listsBeingEdited;
    QList<Json> _offlineSyncQueue;
    bool _folderStructureModified = false;
    bool _deletedListsSyncPending = false;
    QMap<QString, quint64> _dirtyGenerations;
    // Why the last list pass ended without reaching its end; none when it did.
    std::optional<QString> _listPassFailure;
    // The lock holder whose run set isSyncing, while it runs.
    std::optional<quint64> _syncingHolder;

    QObject _context;
    std::unique_ptr<ClockTimer> _syncTimer;
    std::unique_ptr<ClockTimer> _startTimer;
    std::unique_ptr<ClockTimer> _folderSyncTimer;
    std::unique_ptr<ClockTimer> _deletedListsSyncTimer;
};

// Makes a CloudListSync for each signed-in user.
class CloudListSyncFactory final : public ListSyncServiceFactory
{
public:
    std::shared_ptr<ListSyncService> create(FirebaseRestService &account,
                                            SecureStorageService *secureStorage) override;
};

} // namespace kestrine
