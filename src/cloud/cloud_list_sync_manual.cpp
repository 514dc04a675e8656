/*
 * Runs a user-requested sync of all lists with on-screen feedback. It opens the progress
 * presenter, checks connectivity and authentication, calls syncAll, and ends with a success or
 * error snackbar. While the sync runs, a ManualSyncWatch built by startManualWatch follows the
 * syncing flag and the pending-sync set, and raises a timeout if preparation stalls. The status
 * and done values are shared by the presenter, the watch callbacks and syncListsWithFeedback.
 * Every exit path goes through finishManualSync, which closes the dialog and sets done to true.
 */
#include "cloud/cloud_list_sync.h"

#include "cloud/firebase_account_service.h"
#include "cloud/sync_progress_presenter.h"
#include "foundation/app_snackbar.h"
#include "foundation/clock.h"
#include "foundation/logging_service.h"
#include "foundation/services.h"
#include "shell/navigation_service.h"

namespace kestrine {

namespace {

struct ResultMessage
{
    QString title;
    QString text;
};

// Maps an error text to a user message by case-sensitive substring, and the first match wins. For
// example, "Lost internet connection during sync preparation" passes the authentication and
// permission checks and becomes a Network Error because it contains "connection". Any text that
// matches nothing gets the generic Sync Error.
ResultMessage messageFor(const QString &error)
{
    if (error.contains(u"Authentication failed"))
        return {QStringLiteral("Authentication Error"), QStringLiteral("Please sign in again to continue syncing.")};
    if (error.contains(u"permission") || error.contains(u"403"))
        return {QStringLiteral("Permission Error"), QStringLiteral("You don't have permission to access synced lists.")};
    if (error.contains(u"network") || error.contains(u"connection"))
        return {QStringLiteral("Network Error"),
                QStringLiteral("Unable to connect to sync server. Please check your internet connection.")};
    return {QStringLiteral("Sync Error"), QStringLiteral("An unexpected error occurred during sync. Please try again.")};
}

void showError(const ResultMessage &message)
{
    MessageBar bar;
    bar.style = MessageBar::Style::Error;
    bar.title = message.title;
    bar.message = message.text;
    bar.duration = std::chrono::seconds(4);
    AppSnackbar::present(bar);
}

void showComplete()
{
    MessageBar bar;
    bar.style = MessageBar::Style::Modal;
    bar.title = QStringLiteral("Sync Complete");
    bar.message = QStringLiteral("Your lists have been synchronized");
    bar.duration = std::chrono::seconds(3);
    AppSnackbar::present(bar);
}

// Returns nullopt when no token could be obtained, and the caller turns that into an
// authentication failure. Only a FirebaseAccountService receives refreshIdToken(true); any other
// account service gets the no-argument call.
QCoro::Task<std::optional<QString>> forcedRefresh(FirebaseRestService &account)
{
    if (auto *firebase = dynamic_cast<FirebaseAccountService *>(&account)) {
        std::optional<QString> token = co_await firebase->refreshIdToken(true);
        co_return token;
    }
    std::optional<QString> token = co_await account.refreshIdToken();
    co_return token;
}

} // namespace

// The watchers and the preparation timer of one manual sync.
struct ManualSyncWatch
{
    Rx<QString> status;
    Rx<bool> done;
    ClockTimer preparation;
    RxSubscription syncing;
    RxSubscription pending;

    void stop()
    {
        preparation.stop();
        syncing.reset();
        pending.reset();
    }
};

void CloudListSync::closeProgressDialog()
{
    NavigationService::closeDialog();
    if (auto *presenter = Services::tryFind<SyncProgressPresenter>())
        presenter->close();
}

std::shared_ptr<ManualSyncWatch> CloudListSync::startManualWatch(Rx<QString> status, Rx<bool> done)
{
    auto watch = std::make_shared<ManualSyncWatch>();
    watch->status = status;
    watch->done = done;
    ManualSyncWatch *raw = watch.get();
    // raw stays valid only while the watch is alive; stop() resets both subscriptions before the
    // caller drops the watch. If syncing turns off before done is set, this callback closes the
    // dialog and sets done, so later callbacks do nothing. If syncing turns on, the preparation
    // timeout is no longer needed and is stopped.
    watch->syncing = _isSyncing.subscribe(&_context, [this, raw](bool syncing) {
        if (syncing) {
            raw->preparation.stop();
        } else if (!raw->done.value()) {
            raw->done.setValue(true);
            closeProgressDialog();
        }
    });
    // An empty set is ignored, so the status is rewritten only when work is queued. For example,
    // three pending ids show "Syncing 3 lists...", and the timeout is cancelled at that point.
    watch->pending = _pendingSyncs.subscribe(&_context, [raw](const QSet<QString> &pending) {
        if (pending.isEmpty())
            return;
        raw->status.setValue(QStringLiteral("Syncing %1 lists...").arg(pending.size()));
        raw->preparation.stop();
    });
    // Fires once after kPreparationLimit unless syncing or pending work stopped it first. The done
    // check keeps a timeout from being reported after another path has already finished.
    watch->preparation.start(kPreparationLimit, &_context, [this, raw] {
        if (raw->done.value())
            return;
        LoggingService::warning(QStringLiteral("[ListSync] Manual sync preparation timed out"));
        closeProgressDialog();
        clearStaleSyncing();
        raw->done.setValue(true);
        showError({QStringLiteral("Sync Timeout"), QStringLiteral("Sync preparation took too long. Please try again.")});
    });
    return watch;
}

void CloudListSync::finishManualSync(Rx<bool> done)
{
    closeProgressDialog();
    clearStaleSyncing();
    done.setValue(true);
}

QCoro::Task<bool> CloudListSync::syncListsWithFeedback()
{
    // Holds a strong reference so the object stays alive across this coroutine's suspensions.
    std::shared_ptr<CloudListSync> self = weak_from_this().lock();
    LoggingService::info(QStringLiteral("[ListSync] Manual sync requested (isSyncing: %1)")
                             .arg(_isSyncing.value() ? u"true" : u"false"));
    Rx<QString> status{QStringLiteral("Preparing sync...")};
    Rx<bool> done{false};
    // clearStaleSyncing runs before the presenter opens, and again inside finishManualSync on
    // every exit.
    clearStaleSyncing();
    if (auto *presenter = Services::tryFind<SyncProgressPresenter>())
        presenter->open(status, done);
    status.setValue(QStringLiteral("Checking internet connection..."));
    const bool online = co_await isOnline();
    if (!online) {
        finishManualSync(done);
        showError({QStringLiteral("Sync Failed"),
                   QStringLiteral("No internet connection. Please connect to the internet and try again.")});
        co_return false;
    }
    std::shared_ptr<ManualSyncWatch> watch;
    // If the watch cannot be set up, the sync ends before any authentication or network request is
    // made.
    try {
        watch = startManualWatch(status, done);
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("[ListSync] Manual sync could not start: ") + errorText(error));
        finishManualSync(done);
        showError({QStringLiteral("Sync Error"), QStringLiteral("An error occurred while trying to sync")});
        co_return false;
    }
    bool succeeded = false;
    std::optional<ResultMessage> failure;
    // Thrown StateErrors and exceptions from syncAll both land in the catch, where messageFor
    // picks the text shown. For example, a missing token becomes "Authentication failed" and so an
    // Authentication Error.
    try {
        status.setValue(QStringLiteral("Checking authentication..."));
        const std::optional<QString> token = co_await forcedRefresh(_firebase);
        if (!token)
            throw StateError(QStringLiteral("Authentication failed"));
        status.setValue(QStringLiteral("Setting up folder structure..."));
        status.setValue(QStringLiteral("Preparing to sync lists..."));
        status.setValue(QStringLiteral("Downloading remote lists..."));
        const bool stillOnline = co_await isOnline();
        if (!stillOnline)
            throw StateError(QStringLiteral("Lost internet connection during sync preparation"));
        co_await syncAll(true, false);
        succeeded = true;
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("[ListSync] Manual sync failed: ") + errorText(error));
        failure = messageFor(errorText(error));
    }
    // The watch is stopped before finishManualSync so its callbacks no longer react to state
    // changes made while finishing.
    watch->stop();
    finishManualSync(done);
    if (succeeded)
        showComplete();
    else
        showError(*failure);
    co_return succeeded;
}

} // namespace kestrine
