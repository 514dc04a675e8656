#pragma once

#include "app/app_services.h"

#include "rules/engine/rules_host.h"
#include "rules/rules_host_services.h"
#include "rules/defaults/unit_default_freshness.h"

#include "data_updates/data_update_gate.h"
#include "data_updates/game_system_service.h"
#include "data_updates/github_service.h"

#include "gamedata/army_list.h"
#include "gamedata/army_list_metadata.h"
#include "gamedata/display_categories.h"
#include "gamedata/edition.h"
#include "gamedata/folder_repository.h"
#include "gamedata/game_profile.h"
#include "gamedata/roster_controller.h"

#include "foundation/clock.h"
#include "foundation/lifecycle_service.h"
#include "foundation/prefs.h"
#include "foundation/rx.h"
#include "foundation/timestamp.h"
#include "foundation/value_cell.h"

#include <QHash>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kestrine {

class PreferenceStore;

// The named flags of a roster save.
struct SaveOptions final
{
    // A save that reflects a reload or repair: always writes, marks nothing for sync.
    bool isReload = false;
    bool skipFolderSync = true;
    // The background sweep the save runs in, if any.
    SweepContext context;
};

// The update check over all installed systems; the controller's own code-host client by default.
using UpdateCheck = std::function<QCoro::Task<UpdateSweepResult>(ProgressCallback, SweepContext)>;
// Writes a whole file atomically; writeStringAtomic by default.
using FileWriter = std::function<QCoro::Task<>(QString path, QString contents)>;

// The one long-lived controller: the roster being edited, the loaded game data, the library of
// saved rosters on disk, folders, saved unit defaults and the observable preference views. It is
// the rules host of the UI thread and keeps sign-in, connectivity and list sync in step. Every
// member runs on the UI thread.
class AppController final : public QObject,
                            public RulesHost,
                            public LifecycleController
{
public:
    // Absent rules services get the defaults of RulesHostServices::fillDefaults.
    struct Dependencies : RulesHostServices
    {
        UpdateCheck updateCheck;
        FileWriter writeFile;
    };

    // Needs a registered GameSystemService and PlatformService (StateError otherwise); makes
    // itself the rules host of this thread and takes the account service, registering a local one
    // when none is.
    explicit AppController(Dependencies dependencies = {});
    ~AppController() override;

    // --- Start-up and lifetime --------------------------------------------------------------
    // Starts the lifecycle service, the start-up sequence and the 3-second safety timer.
    void onInit();
    QCoro::Task<> initializeApp();
    QCoro::Task<> loadAllPreferences();
    QCoro::Task<> savePreference(QString key, Json value);
    void onClose();
    void logToFile(const QString &message) override;

    // --- Preference views -------------------------------------------------------------------
    [[nodiscard]] Rx<bool> wtcScoring();
    [[nodiscard]] Rx<QString> dataUpdateMode();
    [[nodiscard]] Rx<bool> advancedGameTracking();
    [[nodiscard]] Rx<bool> showGameSetupGuide();
    [[nodiscard]] Rx<bool> keepScreenAwake();
    [[nodiscard]] Rx<bool> showDetachmentsOn11eTiles();
    [[nodiscard]] Rx<QString> teamName();
    [[nodiscard]] Rx<QString> playerName();
    [[nodiscard]] Rx<double> fontSizeMultiplier();
    [[nodiscard]] Rx<bool> showHobbyStatus();
    [[nodiscard]] Rx<bool> swipeToCopyEnabled();
    [[nodiscard]] Rx<bool> selectionGroupsStartExpanded();
    [[nodiscard]] Rx<bool> showHobbyPoints();
    [[nodiscard]] Rx<bool> hobbyFactionsStartExpanded();
    [[nodiscard]] Rx<bool> unitCardsStartExpanded();
    [[nodiscard]] Edition activeEdition() const;
    [[nodiscard]] GameProfile activeProfile() const;

    // --- Rules host -------------------------------------------------------------------------
    ValueCell<Shared<GameSystem>> &gameSystem() override { return _gameSystem; }
    ValueCell<Shared<Catalogue>> &catalogue() override { return _catalogue; }
    ValueCell<LibraryList> &libraries() override { return _libraries; }
    ValueCell<std::shared_ptr<ArmyList>> &armyList() override { return _armyList; }
    ValueCell<std::shared_ptr<Selection>> &selectedSelection() override { return _selectedSelection; }
    AttachmentServices &attachments() override { return *_attachments; }
    ConstraintsService &constraintsService() override { return *_constraints; }
    CatalogueService &catalogueService() override { return *_catalogueService; }
    UnitSizeServices &unitSizeServices() override { return *_unitSizes; }

    QCoro::Task<> loadCatalogue(QString gameSystemId, QString catalogueName) override;
    QCoro::Task<> loadCatalogues(QString gameSystemId) override;
    QCoro::Task<> loadGameSystem(QString gameSystemId) override;
    [[nodiscard]] int calculateSelectionCost(const Selection &selection) override;
    QCoro::Task<QStringList> getDispositionsForDetachmentName(QString detachmentName) override;
    [[nodiscard]] QStringList catalogueNameList() const override { return catalogueNames.value(); }
    // Also notes the current points, the active game system, the catalogue names and the loaded
    // catalogue; the restore reloads that catalogue when another one was loaded meanwhile.
    [[nodiscard]] std::function<QCoro::Task<>()> rememberState() override;
    QCoro::Task<bool> applyUnitDefaultConfig(Shared<SelectionEntry> entry,
                                             std::shared_ptr<Selection> selection) override;
    void updateSelectedSelection(Selection &selection, const SelectionUpdateOptions &options = {}) override;
    void updateArmyList(const std::shared_ptr<ArmyList> &list, const ArmyListUpdateOptions &options = {}) override;
    [[nodiscard]] bool hasConstraintViolations() const { return !constraintViolations.value().empty(); }
    // The violation messages without repeats, in the order first met.
    [[nodiscard]] QStringList getViolationMessages() const;

    // --- Sign-in, resume, connectivity, background sync -------------------------------------
    QCoro::Task<> restoreAuthenticationEarly();
    QCoro::Task<> refreshTokenPeriodically();
    QCoro::Task<> runSignInUpkeep();
    void handleAppResumed() override;
    QCoro::Task<> resumeApp();
    QCoro::Task<> tryRestoreAuthentication();
    void checkForInterruptedOperations() override;
    // The callback runs exactly once, on every path.
    QCoro::Task<> handleUserSignIn(std::function<void()> onComplete = {});
    QCoro::Task<> initializeSyncServiceIfNeeded();
    void cleanupSyncService();
    QCoro::Task<> onConnectivityRestored();
    QCoro::Task<> triggerBackgroundSync();
    // Re-reads the outside tools' switches; never fails.
    QCoro::Task<> refreshExportVisibility();
    // The registered switch service, or null.
    [[nodiscard]] IntegrationVisibilityService *integrationVisibility() const;

    // --- Game data --------------------------------------------------------------------------
    QCoro::Task<> loadGameSystems();
    void setActiveGameSystem(const QString &gameSystemId);
    QCoro::Task<> selectGameSystem(QString gameSystemId);
    [[nodiscard]] static QString formatGameSystemName(const QString &gameSystemId);
    QCoro::Task<UpdateSweepResult> checkAllGameSystemsForUpdates(ProgressCallback onProgress = {},
                                                                 SweepContext context = {});
    QCoro::Task<> refreshGameSystemArmyLists(QString gameSystemId, SweepContext context = {});
    // The loads and the follow-up of an update check themselves, without the data-update gate.
    QCoro::Task<> loadGameSystemInner(QString gameSystemId);
    QCoro::Task<> loadCatalogueInner(QString gameSystemId, QString catalogueName);
    QCoro::Task<> applyUpdateResults(UpdateSweepResult result, ProgressCallback onProgress,
                                     SweepContext context);

    struct LoadedCatalogue
    {
        QString gameSystemId;
        QString catalogueName;
        friend bool operator==(const LoadedCatalogue &, const LoadedCatalogue &) = default;
    };
    // What a refresh of lists or an import changes of the edited state and puts back afterwards.
    struct EditedStateNote
    {
        ArmyListPtr armyList;
        std::shared_ptr<Selection> selectedSelection;
        qint64 currentPoints = 0;
        QString activeGameSystemId;
        Shared<GameSystem> gameSystem;
        Shared<Catalogue> catalogue;
        LibraryList libraries;
        QStringList catalogueNames;
        std::vector<ConstraintViolation> violations;
        std::optional<LoadedCatalogue> loadedCatalogue;
    };
    [[nodiscard]] EditedStateNote noteEditedState() const;
    QCoro::Task<> restoreEditedState(EditedStateNote note, SweepContext context);

    // --- Saved unit defaults ----------------------------------------------------------------
    QCoro::Task<> saveUnitDefaultConfig(const Selection &selection);
    [[nodiscard]] std::optional<Json> getUnitDefaultConfig(const QString &entryId);
    [[nodiscard]] bool hasUnitDefaultConfig(const QString &entryId);
    QCoro::Task<> clearUnitDefaultConfig(QString entryId);
    // "<system>::<catalogue>::<entry id>" from the edited roster.
    [[nodiscard]] QString unitDefaultStorageKey(const QString &entryId);
    // The stored record of a unit (without the stamp): "childSelections", "number", "notes".
    [[nodiscard]] static Json serializeSelectionConfig(const Selection &selection);

    // --- Dispositions and display categories ------------------------------------------------
    QCoro::Task<> ensureDispositionSelected(std::shared_ptr<ArmyList> list);
    QCoro::Task<> backfillDispositionOnLoad(std::shared_ptr<ArmyList> list);
    QCoro::Task<> setDisposition(std::optional<QString> value);
    QCoro::Task<> syncDispositionToDetachments(std::shared_ptr<ArmyList> list);
    QCoro::Task<> backfillMetadataDispositions();
    // The category headings of the edited roster, and of any roster (the edited one when none).
    [[nodiscard]] CategoryHeadings displayCategories();
    [[nodiscard]] CategoryHeadings displayCategoriesFor(const ArmyList *list);

    // --- Roster library on disk -------------------------------------------------------------
    QCoro::Task<> loadArmyLists(bool isReload = false);
    QCoro::Task<> refreshArmyListMetadata();
    QCoro::Task<ArmyListPtr> loadFullArmyList(QString listId);
    // Makes an already parsed list the edited one.
    void loadArmyList(const ArmyListPtr &list);
    // Never throws; false when the save failed or was refused (a failed user save is shown).
    QCoro::Task<bool> saveArmyList(ArmyListPtr list, SaveOptions options = {});
    // The save itself, without the data-update gate.
    QCoro::Task<bool> saveArmyListInner(ArmyListPtr list, SaveOptions options);
    static void removeOrphanDaemonToggles(ArmyList &list);
    void refreshListMetadataFor(const ArmyList &list);

    // --- List operations --------------------------------------------------------------------
    // Throws; a failed save is "Failed to save army list: <error>".
    QCoro::Task<ArmyListPtr> createRoster(QString name, QString gameSystem, QString catalogueName,
                                          Shared<ForceEntry> forceEntry);
    QCoro::Task<ArmyListPtr> importArmyList(ArmyListPtr list);
    QCoro::Task<> duplicateArmyList(QString sourceId, QString newName, QString folderId);
    QCoro::Task<> renameArmyList(QString listId, QString newName);
    [[nodiscard]] static std::optional<QString> getListNameValidationError(const QString &name);
    QCoro::Task<> deleteArmyList(QString listId);
    QCoro::Task<QString> getRosterXml(QString listId);
    QCoro::Task<ArmyListPtr> loadSharedList(QString shareId);

    // --- Folders, sort preferences, public list ids -----------------------------------------
    [[nodiscard]] FolderRepository &folderRepo();
    [[nodiscard]] Rx<FolderListHandle> &folders() { return folderRepo().folders(); }
    QCoro::Task<> loadFolders();
    QCoro::Task<> saveFolders(bool updateTimestamp = true);
    QCoro::Task<> addFolder(QString name);
    QCoro::Task<> renameFolder(QString folderId, QString name);
    QCoro::Task<> deleteFolder(QString folderId);
    QCoro::Task<> moveArmyListToFolder(ArmyListMetadata row, Folder folder);
    QCoro::Task<> removeArmyListFromFolder(QString listId, QString folderId);
    void triggerFolderSync();
    [[nodiscard]] Rx<bool> showFactionFolders();
    [[nodiscard]] Rx<QString> allListsSortBy();
    [[nodiscard]] Rx<bool> allListsSortAscending();
    QCoro::Task<> setAllListsSortBy(QString value);
    QCoro::Task<> setAllListsSortAscending(bool value);
    QCoro::Task<> ensurePublicListIdsLoaded();
    void togglePublicListId(const QString &listId);
    QCoro::Task<> addPublicListWithCaption(QString listId, QString caption);
    QCoro::Task<> savePublicListIds();
    QCoro::Task<> savePublicListCaptions();

    // --- Roster controller ------------------------------------------------------------------
    // What the folder repository and the list services see of this controller.
    [[nodiscard]] RosterController &rosterController();
    Rx<std::vector<ArmyListMetadata>> &armyListMetadata() { return _armyListMetadata; }
    Rx<std::optional<QString>> &errorMessage() { return _errorMessage; }
    [[nodiscard]] ListSyncService *listSyncService() const { return _listSyncService.get(); }
    // Makes every screen built on the controller rebuild.
    void requestRebuild();

    // --- Lifecycle controller ---------------------------------------------------------------
    [[nodiscard]] bool isReloadingLists() const override { return isLoadingArmyLists; }
    [[nodiscard]] bool isBackgroundSyncRunning() const override { return _isBackgroundSyncRunning; }
    [[nodiscard]] bool isListSyncing() const override;

    // --- Observable state -------------------------------------------------------------------
    Rx<bool> isDataReady{false};
    Rx<QStringList> gameSystemIds;
    Rx<bool> isLoading{false};
    Rx<QSet<QString>> corruptListIds;
    // The folder of the list files, known after the first scan.
    [[nodiscard]] const QString &listsFolder() const { return _listsFolder; }
    Rx<std::optional<QString>> selectedGameSystemId;
    Rx<QStringList> catalogueNames;
    Rx<QString> activeGameSystemId{QStringLiteral("wh40k-10e")};
    Rx<qint64> currentPoints{0};
    Rx<std::vector<ConstraintViolation>> constraintViolations;
    Rx<bool> isSyncServiceReady{false};
    Rx<QStringList> publicListIds;
    Rx<QMap<QString, QString>> publicListCaptions;
    Rx<bool> armyListsLoaded{false};
    Rx<ArmyListPtr> &armyListValue() { return _armyListValue; }
    Rx<std::shared_ptr<Selection>> &selectedSelectionValue() { return _selectedSelectionValue; }
    Rx<Shared<GameSystem>> &gameSystemValue() { return _gameSystemValue; }
    Rx<Shared<Catalogue>> &catalogueValue() { return _catalogueValue; }

    bool isRestoringAuthentication = false;
    bool isLoadingArmyLists = false;
    [[nodiscard]] bool catalogueLoadFailed() const { return _catalogueLoadError.has_value(); }
    // Why the last catalogue load failed, for the user; absent after a successful load.
    [[nodiscard]] const std::optional<QString> &catalogueLoadError() const { return _catalogueLoadError; }
    [[nodiscard]] FirebaseRestService *firebaseService() const;
    [[nodiscard]] LifecycleService &lifecycle();
    // Number of saves of a list in flight.
    [[nodiscard]] int savesInFlight(const QString &listId) const { return _savesInFlight.value(listId); }

    static constexpr std::chrono::seconds kPeriodicInterval{300};
    static constexpr std::chrono::seconds kSafetyTimeout{3};
    static constexpr std::chrono::seconds kUpkeepSpacing{1800};
    static constexpr std::chrono::seconds kUserLookupLimit{12};
    static constexpr std::chrono::seconds kSignInTokenLimit{5};
    static constexpr std::chrono::milliseconds kMetadataDebounce{100};
    static constexpr std::chrono::milliseconds kRescanThrottle{500};
    // Passes of a full scan at most while list files keep changing under it.
    static constexpr int kLibraryPasses = 3;

private:
    class RosterAdapter;

    QCoro::Task<> writeWithRetries(QString path, QString xml, QString listId);
    void debouncedMetadataRefresh();
    [[nodiscard]] std::optional<Timestamp> listFileTimestamp(const QString &dataDir, const QString &listId) const;
    [[nodiscard]] std::optional<Timestamp> syncTimeOf(const QString &listId) const;
    [[nodiscard]] Timestamp newRowLastModified(const QString &dataDir, const QString &listId) const;
    void storeRow(ArmyListMetadata row);
    void finishSave(const QString &listId);
    // False when the library changed while the pass read it and the pass was dropped; the last
    // pass always publishes.
    QCoro::Task<bool> loadArmyListsInner(bool isReload, bool lastPass);
    QCoro::Task<> loadGameSystemAs(QString gameSystemId, SweepContext context);
    QCoro::Task<> loadCatalogueAs(QString gameSystemId, QString catalogueName, SweepContext context);
    QCoro::Task<> refreshGameSystemArmyListsInner(QString gameSystemId, SweepContext context);
    QCoro::Task<std::optional<Json>> currentUserWithin(std::chrono::milliseconds limit, QString timeoutWarning);
    QCoro::Task<> triggerBackgroundSyncInner();
    QCoro::Task<> resumeInterruptedOperations();
    [[nodiscard]] CategoryHeadings displayCategoriesOf(const ArmyList &list, bool isEdited);
    [[nodiscard]] static std::shared_ptr<ReferenceDataProvider> providerForEdition(const QString &gameSystemId);

    // Services
    std::unique_ptr<CatalogueService> _catalogueService;
    std::unique_ptr<ConstraintsService> _constraints;
    std::unique_ptr<UnitSizeServices> _unitSizes;
    std::unique_ptr<AttachmentServices> _attachments;
    UpdateCheck _updateCheck;
    FileWriter _writeFile;
    std::unique_ptr<GitHubService> _gitHubService;
    std::unique_ptr<LifecycleService> _lifecycle;
    std::unique_ptr<FolderRepository> _folderRepo;
    std::shared_ptr<ListSyncService> _listSyncService;
    std::unique_ptr<RosterAdapter> _rosterAdapter;
    FirebaseRestService *_firebaseService = nullptr;

    // Cells
    Rx<Shared<GameSystem>> _gameSystemValue;
    Rx<Shared<Catalogue>> _catalogueValue;
    Rx<LibraryList> _librariesValue;
    Rx<ArmyListPtr> _armyListValue;
    Rx<std::shared_ptr<Selection>> _selectedSelectionValue;
    RxValueCell<Shared<GameSystem>> _gameSystem{_gameSystemValue};
    RxValueCell<Shared<Catalogue>> _catalogue{_catalogueValue};
    RxValueCell<LibraryList> _libraries{_librariesValue};
    RxValueCell<ArmyListPtr> _armyList{_armyListValue};
    RxValueCell<std::shared_ptr<Selection>> _selectedSelection{_selectedSelectionValue};
    Rx<std::vector<ArmyListMetadata>> _armyListMetadata;
    Rx<std::optional<QString>> _errorMessage;

    // Timers and guards
    ClockTimer _tokenRefreshTimer;
    int _tokenRefreshTicks = 0;
    ClockTimer _safetyTimer;
    ClockTimer _metadataRefreshTimer;
    bool _upkeepRunning = false;
    std::optional<Micros> _lastUpkeepAt;
    bool _isHandlingConnectivityRestore = false;
    bool _isBackgroundSyncRunning = false;
    bool _publicListIdsLoaded = false;
    std::optional<QString> _catalogueLoadError;
    QString _listsFolder;
    std::optional<Micros> _lastMetadataRefresh;
    QHash<QString, int> _savesInFlight;
    QHash<QString, Micros> _listFileTimestamps;
    // Counts the writes and deletions of list files.
    quint64 _libraryChanges = 0;
    std::shared_ptr<detail::CompletionSignal> _refreshTail;
    std::optional<LoadedCatalogue> _loadedCatalogue;
};

} // namespace kestrine
