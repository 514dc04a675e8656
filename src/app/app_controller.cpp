/*
 * Runs the application's start-up and shutdown and hands out its settings as reactive values. The
 * constructor checks that required services are registered, installs the controller as rules host
 * and storage resolver, and hooks in the active edition's reference provider. onInit then
 * registers a RosterAdapter, starts the lifecycle and launches initializeApp, which loads
 * preferences, starts the periodic timer, marks data ready and starts the remaining loads in the
 * background. A safety timer sets the ready flag if that has not happened by then. The lifecycle
 * service and folder repository are made on first use and reach the controller only through the
 * adapter.
 */
#include "app/app_controller.h"

#include "app/account_service.h"
#include "app/app_log.h"
#include "app/stack_trace.h"

#include "rules/reference/detachment_reference.h"

#include "foundation/app_snackbar.h"
#include "foundation/background_task.h"
#include "foundation/errors.h"
#include "foundation/logging_service.h"
#include "foundation/platform_service.h"
#include "foundation/preference_store.h"
#include "foundation/services.h"
#include "foundation/storage_core.h"

#include <QFile>

namespace kestrine {

// The controller as the folder repository and the list services see it.
class AppController::RosterAdapter final : public RosterController
{
public:
    // Holds a reference, so the adapter must not outlive its controller; the controller owns it
    // through _rosterAdapter.
    explicit RosterAdapter(AppController &controller)
        : _controller(controller)
    {}

    QCoro::Task<ArmyListPtr> loadFullArmyList(QString listId) override
    {
        return _controller.loadFullArmyList(std::move(listId));
    }
    QCoro::Task<bool> saveArmyList(ArmyListPtr list) override
    {
        // Saves requested through the adapter always use default SaveOptions.
        return _controller.saveArmyList(std::move(list), SaveOptions{});
    }
    // These return the controller's own reactive values, so a change made through the adapter is
    // seen by the controller and the reverse.
    Rx<std::vector<ArmyListMetadata>> &armyListMetadata() override { return _controller._armyListMetadata; }
    Rx<ArmyListPtr> &armyList() override { return _controller._armyListValue; }
    Rx<std::optional<QString>> &errorMessage() override { return _controller._errorMessage; }
    void showError(const QString &title, const QString &message) override
    {
        AppSnackbar::error(title, message);
    }
    ListSyncFolders *listSyncService() override { return _controller._listSyncService.get(); }
    QCoro::Task<> initializeSyncServiceIfNeeded() override
    {
        return _controller.initializeSyncServiceIfNeeded();
    }
    void requestRebuild() override { _controller.requestRebuild(); }

private:
    AppController &_controller;
};

namespace {

std::shared_ptr<ArmyList> emptyRoster()
{
    // Gives _armyListValue an empty list from the start, so it is never null before a real list is
    // loaded.
    return std::make_shared<ArmyList>(ArmyList::Fields{});
}

// Runs the periodic work of one tick of the 300-second timer.
struct PeriodicTick
{
    AppController *controller;
    int *ticks;
    void operator()() const
    {
        // The counter is the controller's, reset in initializeApp; sign-in upkeep runs every tick,
        // and the token refresh only when the count is a multiple of six: ticks 6, 12, 18 and so
        // on.
        ++*ticks;
        startInBackground(controller->runSignInUpkeep(), QStringLiteral("AppController"));
        if (*ticks % 6 == 0)
            startInBackground(controller->refreshTokenPeriodically(), QStringLiteral("AppController"));
    }
};

// The reference provider of the active game system's edition.
struct ActiveEditionProvider
{
    AppController *controller;
    std::shared_ptr<ReferenceDataProvider> operator()() const
    {
        auto *providers = Services::tryFind<ReferenceProviders>();
        // Yields null when no ReferenceProviders service is registered.
        return providers ? providers->providerFor(controller->activeEdition().id) : nullptr;
    }
};

QCoro::Task<> appendToLogFile(QString message)
{
    try {
        const QString dataDir = co_await getAppDataDirectory();
        QFile file(dataDir + QStringLiteral("/app_log.txt"));
        // A file that cannot be opened drops the message without a report.
        if (!file.open(QIODevice::Append | QIODevice::Text))
            co_return;
        // Each entry is one line, "[local time] message", written as UTF-8.
        const QString line = QStringLiteral("[") +
                             Timestamp::now(Timestamp::Zone::Local).toIsoString() +
                             QStringLiteral("] ") + message + QLatin1Char('\n');
        file.write(line.toUtf8());
    } catch (...) {
        // The plain log never fails its caller.
    }
}

QCoro::Task<> loadLocalData(AppController *controller)
{
    try {
        // Both tasks are created before either is awaited, so the game systems load and the lists
        // load are both under way before the first await.
        QCoro::Task<> systems = controller->loadGameSystems();
        QCoro::Task<> lists = controller->loadArmyLists();
        co_await std::move(systems);
        co_await std::move(lists);
        LoggingService::info(QStringLiteral("Local data loading completed"));
    } catch (const std::exception &error) {
        // A failure of either load is only logged; the app stays up without that data.
        LoggingService::error(QStringLiteral("Error loading local data: ") + errorText(error));
    }
}

QCoro::Task<> loadFoldersAtStart(AppController *controller)
{
    try {
        co_await controller->loadFolders();
        LoggingService::info(QStringLiteral("App initialized with %1 folders")
                                 .arg(controller->folderRepo().currentFolders().size()));
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("Error loading folders: ") + errorText(error));
    }
}

void startExportChecks(IntegrationVisibilityService &visibility)
{
    // Each check is started on its own with its own log prefix, so one check failing does not stop
    // the others.
    startLogged(visibility.checkArmyAssistConfig(), QStringLiteral("Error checking Army Assist config: "));
    startLogged(visibility.checkWar40kConfig(), QStringLiteral("Error checking WAR 40K config: "));
    startLogged(visibility.checkAuspexArrayConfig(), QStringLiteral("Error checking Auspex Array config: "));
    startLogged(visibility.checkAdeptusMinimusConfig(),
                QStringLiteral("Error checking Adeptus Minimus config: "));
    startLogged(visibility.checkDaimonUnitCrunchConfig(),
                QStringLiteral("Error checking Daimon (UnitCrunch) config: "));
    startLogged(visibility.checkQuillbrookConfig(), QStringLiteral("Error checking Quillbrook config: "));
    startLogged(visibility.checkOrbitDeskConfig(), QStringLiteral("Error checking Orbit Desk config: "));
}

} // namespace

AppController::AppController(Dependencies dependencies)
    : _catalogueService(std::move(dependencies.fillDefaults().catalogue))
    , _constraints(std::move(dependencies.constraints))
    , _unitSizes(std::move(dependencies.unitSizes))
    , _attachments(std::move(dependencies.attachments))
    , _updateCheck(std::move(dependencies.updateCheck))
    , _writeFile(std::move(dependencies.writeFile))
    , _rosterAdapter(std::make_unique<RosterAdapter>(*this))
    , _armyListValue(emptyRoster())
    , _selectedSelectionValue(std::make_shared<Selection>(QString(), QString(), QString(), 0))
{
    // Both services must exist before the controller is built; a missing one throws StateError and
    // no controller is made.
    if (!Services::has<GameSystemService>())
        throw StateError(QStringLiteral("GameSystemService is not registered"));
    if (!Services::has<PlatformService>())
        throw StateError(QStringLiteral("PlatformService is not registered"));
    // When no file writer is injected, writes go through writeStringAtomic.
    if (!_writeFile)
        _writeFile = writeStringAtomic;
    installAsRulesHost();
    installPathProviderStorageResolver();
    // The hook captures this controller; the destructor clears it so it is not called after the
    // controller is gone.
    DetachmentUtils::setReferenceProviderHook(ActiveEditionProvider{this});
    _firebaseService = &accountService();
}

AppController::~AppController()
{
    DetachmentUtils::setReferenceProviderHook({});
    // Removes the registration only when it is this controller's adapter, leaving one made by
    // another controller in place.
    if (Services::tryFind<RosterController>() == _rosterAdapter.get())
        Services::remove<RosterController>();
}

RosterController &AppController::rosterController()
{
    return *_rosterAdapter;
}

FirebaseRestService *AppController::firebaseService() const
{
    return _firebaseService;
}

LifecycleService &AppController::lifecycle()
{
    // Made on first call and kept, so every caller shares one LifecycleService.
    if (!_lifecycle)
        _lifecycle = std::make_unique<LifecycleService>(*this);
    return *_lifecycle;
}

FolderRepository &AppController::folderRepo()
{
    // Made on first call around the adapter, not the controller itself.
    if (!_folderRepo)
        _folderRepo = std::make_unique<FolderRepository>(*_rosterAdapter);
    return *_folderRepo;
}

bool AppController::isListSyncing() const
{
    // False when no sync service has been made yet.
    return _listSyncService && _listSyncService->isSyncing().value();
}

void AppController::requestRebuild()
{
    _armyListMetadata.refresh();
    // Refreshes folders only for a repository that already exists; it never creates one.
    if (_folderRepo)
        _folderRepo->folders().refresh();
}

void AppController::onInit()
{
    LoggingService::info(QStringLiteral("AppController onInit called"));
    if (!Services::has<RosterController>())
        Services::add<RosterController>(std::shared_ptr<RosterController>(std::shared_ptr<void>(), _rosterAdapter.get()));
    lifecycle().start();
    startInBackground(initializeApp(), QStringLiteral("AppController"));
    // After kSafetyTimeout the UI is forced to show even if initializeApp has not yet set
    // isDataReady.
    _safetyTimer.start(kSafetyTimeout, this, [this] {
        LoggingService::debug([this] {
            return QStringLiteral("Safety timeout check - isDataReady: ") +
                   (isDataReady.value() ? QStringLiteral("true") : QStringLiteral("false"));
        });
        if (!isDataReady.value()) {
            LoggingService::warning(QStringLiteral("Safety timeout triggered - forcing UI to show"));
            isDataReady.setValue(true);
        }
    });
}

QCoro::Task<> AppController::initializeApp()
{
    try {
        LoggingService::info(QStringLiteral("=== STARTING APP INITIALIZATION ==="));
        LoggingService::info(QStringLiteral("Step 1: Loading settings..."));
        co_await loadAllPreferences();

        LoggingService::info(QStringLiteral("Step 2: Starting timers..."));
        // Stopping the timer and zeroing the tick count before restarting keeps the sixth-tick
        // token refresh counted from this start.
        _tokenRefreshTimer.stop();
        _tokenRefreshTicks = 0;
        // Upkeep runs once now instead of waiting a full interval for the first tick.
        startInBackground(runSignInUpkeep(), QStringLiteral("AppController"));
        _tokenRefreshTimer.start(kPeriodicInterval, this, PeriodicTick{this, &_tokenRefreshTicks}, true);

        // The UI is released as soon as preferences and timers are up; lists, folders, sign-in and
        // sync keep loading afterwards.
        isDataReady.setValue(true);
        LoggingService::info(QStringLiteral("=== CORE APP INITIALIZATION COMPLETED - UI READY ==="));

        LoggingService::info(QStringLiteral("Step 4: Loading local data in background..."));
        startInBackground(loadLocalData(this), QStringLiteral("AppController"));
        LoggingService::info(QStringLiteral("Step 5: Restoring authentication in background..."));
        startLogged(restoreAuthenticationEarly(), QStringLiteral("Error restoring authentication: "));
        LoggingService::info(QStringLiteral("Step 6: Loading folders in background..."));
        startInBackground(loadFoldersAtStart(this), QStringLiteral("AppController"));
        LoggingService::info(QStringLiteral("Step 7: Initializing sync service in background..."));
        startLogged(initializeSyncServiceIfNeeded(), QStringLiteral("Error initializing sync service: "));
        LoggingService::info(QStringLiteral("Step 8: Checking export config in background..."));
        if (auto *visibility = Services::tryFind<IntegrationVisibilityService>())
            startExportChecks(*visibility);
        LoggingService::info(QStringLiteral("=== BACKGROUND INITIALIZATION STARTED ==="));
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("Error during app initialization: ") + errorText(error));
        LoggingService::error(QStringLiteral("Stack trace: ") + currentStackTrace());
        // Setting the flag here too keeps a failed start from leaving the UI waiting for the
        // safety timer.
        isDataReady.setValue(true);
    }
}

QCoro::Task<> AppController::loadAllPreferences()
{
    PreferenceStore &store = PreferenceStore::to();
    const QString active = store.get(Prefs::activeGameSystemId);
    // An empty stored id leaves activeGameSystemId at its current value.
    if (!active.isEmpty())
        activeGameSystemId.setValue(active);
    if (auto *reference = Services::tryFind<ReferenceGameSelection>())
        reference->restore(Json(store.get(Prefs::referenceGamePick)));
    if (auto *play = Services::tryFind<PlayGameSelection>())
        play->restore(Json(store.get(Prefs::playGamePick)));
    // Nothing here is awaited, so the task completes at once.
    co_return;
}

QCoro::Task<> AppController::savePreference(QString key, Json value)
{
    logDebug(QStringLiteral("Saving preference ") + key);
    co_await PreferenceStore::to().setByKey(key, std::move(value));
}

void AppController::logToFile(const QString &message)
{
    startInBackground(appendToLogFile(message), QStringLiteral("AppController"));
}

void AppController::onClose()
{
    lifecycle().stop();
    if (_listSyncService) {
        // The final sync is started, with any failure ignored, before the sync timer is stopped;
        // onClose does not wait for it.
        startInBackground(ignoreFailure(_listSyncService->syncAll()), QStringLiteral("AppController"));
        _listSyncService->stopSyncTimer();
    }
    _tokenRefreshTimer.stop();
}

Edition AppController::activeEdition() const
{
    // Derived on each call from activeGameSystemId, so it follows the current value of that id.
    return EditionUtils::editionFor(activeGameSystemId.value());
}

GameProfile AppController::activeProfile() const
{
    return GameProfiles::forSystemId(activeGameSystemId.value());
}

// Each of these settings asks the preference store on every call for the reactive value bound to
// its key.
Rx<bool> AppController::wtcScoring() { return PreferenceStore::to().boolRx(Prefs::wtcScoring); }
Rx<QString> AppController::dataUpdateMode() { return PreferenceStore::to().stringRx(Prefs::dataUpdateMode); }
Rx<bool> AppController::advancedGameTracking() { return PreferenceStore::to().boolRx(Prefs::advancedGameTracking); }
Rx<bool> AppController::showGameSetupGuide() { return PreferenceStore::to().boolRx(Prefs::showGameSetupGuide); }
Rx<bool> AppController::keepScreenAwake() { return PreferenceStore::to().boolRx(Prefs::keepScreenAwake); }
Rx<bool> AppController::showDetachmentsOn11eTiles()
{
    return PreferenceStore::to().boolRx(Prefs::showDetachmentsOn11eTiles);
}
Rx<QString> AppController::teamName() { return PreferenceStore::to().stringRx(Prefs::teamName); }
Rx<QString> AppController::playerName() { return PreferenceStore::to().stringRx(Prefs::playerName); }
Rx<double> AppController::fontSizeMultiplier() { return PreferenceStore::to().doubleRx(Prefs::fontSizeMultiplier); }
Rx<bool> AppController::showHobbyStatus() { return PreferenceStore::to().boolRx(Prefs::showHobbyStatus); }
Rx<bool> AppController::swipeToCopyEnabled() { return PreferenceStore::to().boolRx(Prefs::swipeToCopyEnabled); }
Rx<bool> AppController::selectionGroupsStartExpanded()
{
    return PreferenceStore::to().boolRx(Prefs::selectionGroupsStartExpanded);
}
Rx<bool> AppController::showHobbyPoints() { return PreferenceStore::to().boolRx(Prefs::showHobbyPoints); }
Rx<bool> AppController::hobbyFactionsStartExpanded()
{
    return PreferenceStore::to().boolRx(Prefs::hobbyFactionsStartExpanded);
}
Rx<bool> AppController::unitCardsStartExpanded()
{
    return PreferenceStore::to().boolRx(Prefs::unitCardsStartExpanded);
}

} // namespace kestrine
