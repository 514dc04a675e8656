/*
 * Keeps the controller's sign-in state and list sync in step. It restores authentication at
 * startup and on resume, refreshes tokens periodically and runs throttled upkeep. Upkeep creates
 * or removes the ListSyncService depending on whether a non-anonymous user is present. The same
 * work runs after sign-in and after connectivity returns, together with background syncs. Each
 * coroutine is guarded against re-entry by a flag: member flags are per controller, and the
 * file-scope flags are shared across controllers. Every coroutine catches std::exception and only
 * logs it, so background starters never see a failure.
 */
#include "app/app_controller.h"

#include "app/app_log.h"
#include "app/time_limit.h"

#include "foundation/background_task.h"
#include "foundation/connectivity_utils.h"
#include "foundation/errors.h"
#include "foundation/logging_service.h"
#include "foundation/secure_storage_service.h"
#include "foundation/services.h"

namespace kestrine {

namespace {

// Shared by every controller: a set-up of list sync, a background sync.
bool syncInitInProgress = false;
bool backgroundSyncInProgress = false;

// True for any object record unless "isAnonymous" is the boolean true. {"isAnonymous":false}, a
// missing key and {"isAnonymous":"yes"} all count as signed in, while nullopt or a non-object
// record does not.
bool isSignedIn(const std::optional<Json> &record)
{
    if (!record || !record->is_object())
        return false;
    const auto found = record->find("isAnonymous");
    return found == record->end() || !found->is_boolean() || !found->get<bool>();
}

bool isAnonymous(const std::optional<Json> &record)
{
    // A nullopt record is neither signed in nor anonymous. Only an object record with isAnonymous
    // set to true is anonymous.
    return record && record->is_object() && !isSignedIn(record);
}

QCoro::Task<> startSyncAfterResume(ListSyncService *sync)
{
    // The pass is awaited through ignoreFailure, so a failed resume sync does not surface from
    // this background task.
    QCoro::Task<> pass = sync->syncAll();
    co_await ignoreFailure(std::move(pass));
}

// Runs the completion callback when the sign-in handling ends, on every path.
struct CompletionGuard
{
    std::function<void()> callback;
    // Runs on every co_return, on normal completion and during exception unwinding; an empty
    // callback is skipped.
    ~CompletionGuard()
    {
        if (callback)
            callback();
    }
};

} // namespace

// Yields nullopt in three cases: there is no account service, the lookup exceeded the limit (which
// logs timeoutWarning), or the lookup itself found no user. An empty outer optional from
// withinTimeLimit means the time limit was reached.
QCoro::Task<std::optional<Json>> AppController::currentUserWithin(std::chrono::milliseconds limit,
                                                                 QString timeoutWarning)
{
    FirebaseRestService *account = firebaseService();
    if (!account)
        co_return std::nullopt;
    QCoro::Task<std::optional<Json>> lookup = account->getCurrentUser();
    std::optional<std::optional<Json>> record =
        co_await withinTimeLimit<std::optional<Json>>(std::move(lookup), limit, this);
    if (!record) {
        LoggingService::warning(timeoutWarning);
        co_return std::nullopt;
    }
    std::optional<Json> user = *record;
    co_return user;
}

QCoro::Task<> AppController::restoreAuthenticationEarly()
{
    try {
        LoggingService::info(QStringLiteral("Attempting early authentication restoration..."));
        LoggingService::info(QStringLiteral("Ensuring secure storage is ready..."));
        if (!Services::has<SecureStorageService>()) {
            LoggingService::error(QStringLiteral("Error ensuring secure storage is ready: "),
                                  QStringLiteral("SecureStorageService is not registered"));
            // Caught by the handler below, so it is only logged and the coroutine still completes
            // normally.
            throw StateError(QStringLiteral("SecureStorageService is not registered"));
        }
        LoggingService::info(QStringLiteral("Secure storage service is available"));
        LoggingService::info(QStringLiteral("Ensuring Firebase service is ready..."));
        // Waits once for 500 ms in case the service is registered late, then checks again; a
        // second miss throws.
        if (!firebaseService()) {
            LoggingService::warning(QStringLiteral("Firebase service not registered, waiting..."));
            co_await clock().sleep(std::chrono::milliseconds(500));
        }
        FirebaseRestService *account = firebaseService();
        if (!account)
            throw StateError(QStringLiteral("FirebaseRestService is not registered"));
        LoggingService::info(QStringLiteral("Calling firebaseService.getCurrentUser()..."));
        const std::optional<Json> user = co_await account->getCurrentUser();
        LoggingService::info(QStringLiteral("getCurrentUser result: ") +
                             (user ? QStringLiteral("User found") : QStringLiteral("No user")));
        if (!user) {
            LoggingService::warning(QStringLiteral("No authentication found - user will need to log in"));
        } else if (isAnonymous(user)) {
            LoggingService::info(QStringLiteral("User authentication state: Anonymous"));
            LoggingService::info(QStringLiteral("Anonymous user session restored"));
        } else {
            LoggingService::info(QStringLiteral("User authentication state: Authenticated"));
            LoggingService::info(QStringLiteral("Authentication restored successfully for authenticated user"));
        }
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("Error during early authentication restoration: ") + errorText(error));
    }
}

QCoro::Task<> AppController::refreshTokenPeriodically()
{
    try {
        LoggingService::info(QStringLiteral("Performing periodic token refresh"));
        FirebaseRestService *account = firebaseService();
        if (!account)
            co_return;
        account->resetOfflineFlag();
        const std::optional<Json> user = co_await account->getCurrentUser();
        // Anonymous users and a missing user both skip the refresh.
        if (!isSignedIn(user)) {
            LoggingService::info(QStringLiteral("No user logged in, skipping periodic token refresh"));
            co_return;
        }
        const std::optional<QString> token = co_await account->refreshIdToken();
        if (token)
            LoggingService::info(QStringLiteral("Periodic token refresh successful"));
        else
            LoggingService::warning(QStringLiteral("Periodic token refresh failed"));
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("Error during periodic token refresh: ") + errorText(error));
    }
}

QCoro::Task<> AppController::runSignInUpkeep()
{
    // Two guards apply: one against re-entry, and one against running again within kUpkeepSpacing
    // of the last start. The timestamp is taken before the work, so a run that fails still counts
    // toward the spacing.
    if (_upkeepRunning) {
        LoggingService::info(QStringLiteral("Sign-in upkeep already in progress"));
        co_return;
    }
    const Micros now = clock().now();
    if (_lastUpkeepAt && now - *_lastUpkeepAt < kUpkeepSpacing) {
        // Whole minutes, truncated, so 90 seconds logs as 1.
        const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(now - *_lastUpkeepAt).count();
        LoggingService::info(QStringLiteral("Skipping sign-in upkeep, last run %1 minutes ago").arg(minutes));
        co_return;
    }
    _lastUpkeepAt = now;
    _upkeepRunning = true;
    try {
        const QString warning = QStringLiteral("User look-up timed out during sign-in upkeep");
        const std::optional<Json> user = co_await currentUserWithin(kUserLookupLimit, warning);
        if (isSignedIn(user)) {
            // The service is built when either this controller's pointer or the registry entry is
            // missing.
            if (!_listSyncService || !Services::has<ListSyncService>()) {
                LoggingService::info(QStringLiteral("User logged in but sync service not initialized, initializing..."));
                co_await initializeSyncServiceIfNeeded();
            }
        } else {
            // The stored token is read only when the lookup gave nothing, which covers a timeout
            // or no user. If a token exists, sync is left alone rather than torn down on an
            // unverified state. An anonymous record skips this check and cleans up.
            std::optional<QString> token;
            if (!user) {
                if (auto *storage = Services::tryFind<SecureStorageService>())
                    token = co_await storage->getAuthToken();
            }
            if (token) {
                LoggingService::warning(QStringLiteral("Could not verify the signed-in user; keeping list sync as it is"));
            } else {
                LoggingService::info(QStringLiteral("User not logged in or anonymous, cleaning up sync service..."));
                cleanupSyncService();
            }
        }
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("Error during sign-in upkeep: ") + errorText(error));
    }
    // Reset after the catch, so an exception cannot leave upkeep blocked.
    _upkeepRunning = false;
}

void AppController::handleAppResumed()
{
    // Fire-and-forget: the resume work runs after this returns.
    startInBackground(resumeApp(), QStringLiteral("AppController"));
}

QCoro::Task<> AppController::resumeApp()
{
    // Order matters: authentication is restored before preferences, and both come before list
    // loading. Loading and syncing are skipped while an earlier load or background sync is still
    // flagged.
    co_await clock().sleep(std::chrono::milliseconds(500));
    co_await tryRestoreAuthentication();
    co_await loadAllPreferences();
    if (!isLoadingArmyLists && !_isBackgroundSyncRunning) {
        co_await loadArmyLists(true);
        ListSyncService *sync = Services::tryFind<ListSyncService>();
        // Requires this controller to own a service and the registered one to be idle. The timer
        // is restarted and one immediate pass is started.
        if (_listSyncService && sync && !sync->isSyncing().value()) {
            LoggingService::info(QStringLiteral("Triggering sync on app resume"));
            sync->startSyncTimer();
            startInBackground(startSyncAfterResume(sync), QStringLiteral("AppController"));
        }
    }
    // Navigation safety is checked one second after the other resume work, and only if that
    // service is registered.
    co_await clock().sleep(std::chrono::seconds(1));
    if (auto *navigation = Services::tryFind<NavigationSafety>())
        navigation->checkNavigationSafety();
}

QCoro::Task<> AppController::tryRestoreAuthentication()
{
    if (isRestoringAuthentication) {
        logDebug(QStringLiteral("Authentication restoration already in progress, skipping"));
        co_return;
    }
    isRestoringAuthentication = true;
    try {
        LoggingService::info(QStringLiteral("Attempting to restore authentication"));
        FirebaseRestService *account = firebaseService();
        if (!account)
            throw StateError(QStringLiteral("FirebaseRestService is not registered"));
        account->resetOfflineFlag();
        const std::optional<Json> user = co_await account->getCurrentUser();
        // An expired session still counts as signed in here; it only changes the log message.
        if (isSignedIn(user)) {
            auto *session = Services::tryFind<AuthSessionState>();
            if (session && session->expired.value())
                LoggingService::warning(QStringLiteral(
                    "Stored session is expired; continuing offline with local data until the user signs in again"));
            else
                LoggingService::info(QStringLiteral("Authentication restored successfully"));
        } else {
            LoggingService::info(QStringLiteral("No valid user found, attempting token refresh"));
            // Runs whenever there is no non-anonymous user, anonymous sessions included. The
            // second lookup only affects logging.
            const std::optional<QString> token = co_await account->refreshIdToken();
            if (!token) {
                LoggingService::warning(QStringLiteral("Could not restore authentication - user will need to log in"));
            } else {
                LoggingService::info(QStringLiteral("Token refreshed successfully"));
                const std::optional<Json> again = co_await account->getCurrentUser();
                if (isSignedIn(again))
                    LoggingService::info(QStringLiteral("Authentication restored after token refresh"));
            }
        }
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("Error restoring authentication: ") + errorText(error));
    }
    // Cleared after the catch, so a thrown error does not block later restores.
    isRestoringAuthentication = false;
}

void AppController::checkForInterruptedOperations()
{
    // Acts only while a list load or a background sync is still flagged. It then starts fresh
    // attempts rather than waiting for the flagged work.
    if (!isLoadingArmyLists && !_isBackgroundSyncRunning)
        return;
    LoggingService::info(QStringLiteral("Detected interrupted operations, attempting recovery"));
    logToFile(QStringLiteral("Detected interrupted operations, attempting recovery"));
    LoggingService::info(QStringLiteral("Resuming interrupted operations"));
    if (isLoadingArmyLists) {
        LoggingService::info(QStringLiteral("Resuming interrupted list loading"));
        // The flag's owner is not cleared here; the new load runs in the background alongside it.
        startInBackground(loadArmyLists(true), QStringLiteral("AppController"));
    }
    if (_isBackgroundSyncRunning) {
        if (ListSyncService *sync = Services::tryFind<ListSyncService>()) {
            LoggingService::info(QStringLiteral("Resuming interrupted sync"));
            startInBackground(ignoreFailure(sync->syncAll()), QStringLiteral("AppController"));
        }
    }
}

QCoro::Task<> AppController::handleUserSignIn(std::function<void()> onComplete)
{
    // Declared first, so onComplete fires after every return below, including the early skips and
    // the catch.
    const CompletionGuard guard{std::move(onComplete)};
    LoggingService::info(QStringLiteral("Handling user sign in process"));
    try {
        // Only this controller's own service is checked for a running sync.
        if (_listSyncService && _listSyncService->isSyncing().value()) {
            LoggingService::warning(QStringLiteral("Sync already in progress, skipping duplicate sync"));
            co_return;
        }
        FirebaseRestService *account = firebaseService();
        if (!account)
            throw StateError(QStringLiteral("FirebaseRestService is not registered"));
        QCoro::Task<std::optional<QString>> refresh = account->refreshIdToken();
        const std::optional<std::optional<QString>> refreshed =
            co_await withinTimeLimit<std::optional<QString>>(std::move(refresh), kSignInTokenLimit, this);
        if (!refreshed)
            LoggingService::warning(QStringLiteral("Token refresh timed out during sign in"));
        if (!refreshed || !*refreshed) {
            LoggingService::error(QStringLiteral("Failed to refresh auth token during sign in"));
            co_return;
        }
        LoggingService::info(QStringLiteral("Successfully refreshed auth token"));
        if (auto *preferences = Services::tryFind<PreferenceSyncService>())
            startLogged(preferences->sync(), QStringLiteral("Error syncing preferences: "));
        const QString warning = QStringLiteral("getCurrentUser timed out during sign in");
        const std::optional<Json> user = co_await currentUserWithin(kUserLookupLimit, warning);
        if (!isSignedIn(user)) {
            LoggingService::warning(QStringLiteral("User not logged in or is anonymous"));
            co_return;
        }
        LoggingService::info(QStringLiteral("User authenticated successfully"));
        // Sync set-up is awaited before folders are loaded.
        co_await initializeSyncServiceIfNeeded();
        LoggingService::info(QStringLiteral("Army lists loaded after sign in sync"));
        co_await loadFolders();
        LoggingService::info(QStringLiteral("Folders refreshed after sync"));
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("Error handling user sign in: ") + errorText(error));
    }
}

QCoro::Task<> AppController::initializeSyncServiceIfNeeded()
{
    // Returns early only when both the member and the registration exist. If just one exists, the
    // service is rebuilt.
    if (_listSyncService && Services::has<ListSyncService>())
        co_return;
    LoggingService::info(QStringLiteral("Checking sync service initialization status"));
    // File-scope flag: a second caller from any controller returns at once instead of waiting,
    // possibly before the service is ready.
    if (syncInitInProgress) {
        LoggingService::info(QStringLiteral("Sync service initialization already in progress"));
        co_return;
    }
    syncInitInProgress = true;
    try {
        const QString warning = QStringLiteral("getCurrentUser timed out during sync service init");
        const std::optional<Json> user = co_await currentUserWithin(kUserLookupLimit, warning);
        auto *factory = Services::tryFind<ListSyncServiceFactory>();
        if (!isSignedIn(user)) {
            LoggingService::info(QStringLiteral("User not logged in or anonymous, skipping sync service init"));
        } else if (factory) {
            LoggingService::info(QStringLiteral("Creating new ListSyncService instance"));
            // A signed-in user means currentUserWithin found a non-null account service, so
            // firebaseService() is dereferenced without a check.
            std::shared_ptr<ListSyncService> service =
                factory->create(*firebaseService(), Services::tryFind<SecureStorageService>());
            _listSyncService = service;
            // Replacing overwrites any stale registration, so the registry and _listSyncService
            // point at the same instance.
            if (Services::has<ListSyncService>()) {
                Services::replace<ListSyncService>(service);
                LoggingService::info(QStringLiteral("Replaced existing ListSyncService registration"));
            } else {
                Services::add<ListSyncService>(service);
                LoggingService::info(QStringLiteral("Registered ListSyncService"));
            }
            // The ready flag is set on registration, before init() is awaited and before the timer
            // starts.
            isSyncServiceReady.setValue(true);
            co_await service->init();
            service->startSyncTimer();
            LoggingService::info(QStringLiteral("ListSyncService initialized successfully"));
            const FolderListHandle folders = folderRepo().folders().value();
            // Folders already loaded in the repository are handed over only when there is at least
            // one.
            if (folders && !folders->empty()) {
                service->folders().setValue(folders);
                LoggingService::info(QStringLiteral("Updated sync service with %1 folders").arg(folders->size()));
            }
        }
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("Error initializing sync service: ") + errorText(error));
    }
    // Cleared after the catch so a failed set-up can be retried.
    syncInitInProgress = false;
}

void AppController::cleanupSyncService()
{
    // The registration is the test. When nothing is registered, the member pointer and ready flag
    // are left unchanged.
    if (!Services::has<ListSyncService>())
        return;
    Services::remove<ListSyncService>();
    _listSyncService.reset();
    isSyncServiceReady.setValue(false);
    LoggingService::info(QStringLiteral("Sync service cleaned up"));
}

QCoro::Task<> AppController::onConnectivityRestored()
{
    if (_isHandlingConnectivityRestore) {
        logDebug(QStringLiteral("Connectivity-restored handling already running, skipping"));
        co_return;
    }
    _isHandlingConnectivityRestore = true;
    try {
        // Connectivity is re-checked, and nothing happens if the device is still offline.
        const bool offline = co_await ConnectivityUtils::isOffline();
        if (!offline) {
            LoggingService::info(QStringLiteral("Connectivity restored — refreshing network-dependent state"));
            co_await refreshExportVisibility();
            co_await initializeSyncServiceIfNeeded();
            // A background sync starts only if a service is registered after the set-up attempt.
            if (!_isBackgroundSyncRunning && Services::has<ListSyncService>())
                startInBackground(triggerBackgroundSync(), QStringLiteral("AppController"));
        }
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("Error handling connectivity restore: ") + errorText(error));
    }
    _isHandlingConnectivityRestore = false;
}

QCoro::Task<> AppController::refreshExportVisibility()
{
    try {
        // With no visibility service registered this does nothing.
        if (IntegrationVisibilityService *visibility = integrationVisibility())
            co_await visibility->refreshExportVisibility();
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("Error refreshing export visibility: ") + errorText(error));
    }
}

IntegrationVisibilityService *AppController::integrationVisibility() const
{
    return Services::tryFind<IntegrationVisibilityService>();
}

QCoro::Task<> AppController::triggerBackgroundSync()
{
    co_await triggerBackgroundSyncInner();
}

// Two flags apply: the member flag blocks this controller, and the file-scope flag blocks every
// controller. The member flag is set first and rolled back if another controller is already
// syncing.
QCoro::Task<> AppController::triggerBackgroundSyncInner()
{
    if (_isBackgroundSyncRunning) {
        LoggingService::info(QStringLiteral("Sync already in progress, skipping"));
        co_return;
    }
    _isBackgroundSyncRunning = true;
    if (backgroundSyncInProgress) {
        LoggingService::info(QStringLiteral("Background sync already in progress, skipping"));
        _isBackgroundSyncRunning = false;
        co_return;
    }
    backgroundSyncInProgress = true;
    try {
        FirebaseRestService *account = firebaseService();
        std::optional<Json> user;
        if (account)
            user = co_await account->getCurrentUser();
        if (!isSignedIn(user)) {
            LoggingService::info(QStringLiteral("User not logged in or anonymous, skipping background sync"));
        } else {
            const QSet<QString> pending =
                _listSyncService ? _listSyncService->pendingSyncs().value() : QSet<QString>();
            if (pending.isEmpty()) {
                LoggingService::info(QStringLiteral("No pending syncs, skipping background sync"));
            } else {
                LoggingService::info(QStringLiteral("Performing background sync for %1 lists").arg(pending.size()));
                LoggingService::info(QStringLiteral("Triggering normal sync for non-Android platform"));
                co_await _listSyncService->syncAll();
                LoggingService::info(QStringLiteral("Background sync completed"));
            }
        }
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("Error during background sync: ") + errorText(error));
    }
    // Both flags are reset after the catch, in every outcome.
    backgroundSyncInProgress = false;
    _isBackgroundSyncRunning = false;
}

} // namespace kestrine
