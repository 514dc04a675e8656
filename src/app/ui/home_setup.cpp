/*
 * Runs the home screen's one-time setup and attaches its background watchers. The first show event
 * schedules setupOnce, which after a short delay resets the watcher handles, loads lists if none
 * are present, tries once per process to restore a locked roster view, offers to add a game system
 * when none is installed, schedules the launch announcement, then sets up sync and follows list
 * sync, tournaments and deep-link imports before checking for data updates. Each coroutine holds a
 * QPointer to the screen and returns after an await if the screen is gone. Deep-link imports wait
 * up to 30 seconds, polling every 200 ms, for lists to load, with a modal overlay shown meanwhile.
 */
#include "app/ui/home_screen.h"

#include "uikit/busy_spinner.h"
#include "app/ui/home_screen_support.h"

#include "app/app_controller.h"
#include "data_updates/game_system_service.h"
#include "shell/locked_view_marker.h"
#include "shell/navigation_service.h"
#include "shell/route_names.h"
#include "uikit/app_colors.h"

#include "foundation/app_snackbar.h"
#include "foundation/clock.h"
#include "foundation/errors.h"
#include "foundation/logging_service.h"
#include "foundation/services.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>

namespace kestrine {

using namespace home;

namespace {

constexpr std::chrono::milliseconds kSetupDelay{100};
constexpr std::chrono::milliseconds kAddGameSystemDelay{500};
constexpr std::chrono::seconds kAnnouncementDelay{3};
constexpr std::chrono::seconds kJustSyncedFor{1};
constexpr std::chrono::milliseconds kMetadataRefreshDelay{300};
// The limit for waitUntil; at kWaitPoll intervals that is about 150 checks.
constexpr std::chrono::seconds kWaitLimit{30};
constexpr std::chrono::milliseconds kWaitPoll{200};
// A resume re-prompts for data updates only when the last check is at least this old.
constexpr std::chrono::hours kRecheckAfter{24};

// Tried at most once per process, whatever its outcome.
bool lockedViewRestoreAttempted = false;

// The "preparing" overlay: modal, and neither Escape nor a click outside closes it.
class PreparingOverlay final : public QDialog
{
public:
    explicit PreparingOverlay(QWidget *parent)
        : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
    {
        setObjectName(QStringLiteral("preparingOverlay"));
        setModal(true);
        setAttribute(Qt::WA_DeleteOnClose);
        setStyleSheet(QStringLiteral("QDialog { background: %1; border-radius: 8px; } QLabel { color: %2; }")
                          .arg(AppColors::modalBackground().name(), AppColors::primaryText().name()));
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(24, 20, 24, 20);
        layout->addWidget(new BusySpinner(28));
        layout->addSpacing(20);
        layout->addWidget(new QLabel(QStringLiteral("Preparing your list import...")));
    }

    // Escape and clicks outside go through reject(), which does nothing here.
    void reject() override {}
    // The one way it goes.
    void dismiss()
    {
        // done(Accepted) closes without passing through the empty reject, and deleteLater removes
        // the dialog once the current event is handled.
        QDialog::done(QDialog::Accepted);
        deleteLater();
    }
};

// Predicate for waitUntil; it holds a raw controller pointer, so the controller must outlive the
// wait.
struct ListsLoaded
{
    AppController *controller;
    bool operator()() const { return controller->armyListsLoaded.value(); }
};

} // namespace

// Clears the process-wide flag so the next restoreLockedViewIfAny tries the marker again.
void HomeScreen::resetLockedViewRestore()
{
    lockedViewRestoreAttempted = false;
}

void HomeScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Later show events, such as returning to this screen, do not run setup again.
    if (_setupScheduled)
        return;
    _setupScheduled = true;
    // After the first frame.
    clock().schedule(std::chrono::milliseconds(0), this, [this] { launch(this, setupOnce()); });
}

QCoro::Task<> HomeScreen::setupOnce()
{
    // The QPointer detects the screen's deletion across awaits, and the local controller reference
    // lets the coroutine reach the controller without going through this.
    QPointer<HomeScreen> self(this);
    AppController &controller = _controller;
    co_await clock().sleep(kSetupDelay);
    if (!self)
        co_return;
    // Old subscriptions are dropped before the follow methods below make new ones.
    self->_syncWorker.reset();
    self->_tournamentWorker.reset();
    self->_submissionsWorker.reset();
    self->_deepLinkWorker.reset();
    if (controller.armyListMetadata().value().empty())
        launch(self, controller.loadArmyLists(true));
    // Not awaited: the restore runs alongside the rest of setup.
    launch(self, self->restoreLockedViewIfAny());

    // It stays empty when the check throws, so a failed check never triggers the add-game-system
    // offer; only a successful empty result does.
    std::optional<QStringList> installed;
    try {
        installed = co_await GameSystemService::getDownloadedGameSystems();
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("Error checking game systems: ") + errorText(error));
    }
    if (!self)
        co_return;
    if (installed && installed->isEmpty())
        self->scheduleAddGameSystemOffer();
    self->scheduleAnnouncement();

    try {
        // A sync set-up failure is logged and setup continues, so the followers below are still
        // attached.
        co_await controller.initializeSyncServiceIfNeeded();
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("Error setting up sync service: ") + errorText(error));
    }
    if (!self)
        co_return;
    self->followListSync();
    self->followTournaments();
    self->followDeepLinks();
    launch(self, self->maybePromptDataUpdates());
}

void HomeScreen::scheduleAddGameSystemOffer()
{
    clock().schedule(kAddGameSystemDelay, this, [this] { showAddGameSystemDialog(); });
}

void HomeScreen::scheduleAnnouncement()
{
    // Three seconds after setup, and only if an announcement service is registered.
    clock().schedule(kAnnouncementDelay, this, [this] {
        auto *announcement = Services::tryFind<QvLaunchAnnouncement>();
        if (!announcement)
            return;
        QPointer<HomeScreen> self(this);
        // Two callbacks: one reports whether the screen still exists and is shown on top, the
        // other opens the add-game-system dialog if the screen still exists.
        announcement->maybeShow([self] { return self && self->isShownOnTop(); },
                                [self] {
                                    if (self)
                                        self->showAddGameSystemDialog();
                                });
    });
}

void HomeScreen::followListSync()
{
    // A sign-in after the set-up makes its sync service later: follow it once it is ready.
    _followedSync = nullptr;
    _syncReadyWorker = _controller.isSyncServiceReady.subscribe(this, [this](bool ready) {
        if (ready)
            followSyncService();
    });
    // Also run now, for a service that is already ready.
    followSyncService();
}

void HomeScreen::followSyncService()
{
    ListSyncService *sync = _controller.listSyncService();
    // Without a service it waits for the ready flag; the same service is not subscribed twice.
    if (!sync || sync == _followedSync)
        return;
    _followedSync = sync;
    // A sync has completed each time the running flag falls.
    auto wasSyncing = std::make_shared<bool>(sync->isSyncing().value());
    _syncWorker = sync->isSyncing().subscribe(this, [this, wasSyncing](bool syncing) {
        const bool completed = *wasSyncing && !syncing;
        *wasSyncing = syncing;
        if (completed)
            onListSyncCompleted();
    });
}

void HomeScreen::onListSyncCompleted()
{
    // The flag stays true for about a second; the timer is not restarted while running, so
    // completions within that second do not extend it.
    _justSynced.setValue(true);
    if (!_justSyncedTimer.isActive()) {
        _justSyncedTimer.start(kJustSyncedFor, this, [this] {
            if (_justSynced.value())
                _justSynced.setValue(false);
        });
    }
    // Stop then start debounces: several completions within 300 ms lead to a single metadata
    // refresh.
    _metadataRefreshTimer.stop();
    _metadataRefreshTimer.start(kMetadataRefreshDelay, this,
                                [this] { launch(this, _controller.refreshArmyListMetadata()); });
}

void HomeScreen::followDeepLinks()
{
    auto *links = Services::tryFind<DeepLinkImports>();
    if (!links)
        return;
    // Each newly staged text triggers an attempt; the clear to nullopt after an import does not.
    _deepLinkWorker = links->stagedImport().subscribe(this, [this](const std::optional<QString> &text) {
        if (text)
            launch(this, tryConsumeDeepLinkImport());
    });
    // Also handle a link staged before the subscription existed.
    launch(this, tryConsumeDeepLinkImport());
}

QCoro::Task<bool> HomeScreen::waitUntil(std::function<bool()> test)
{
    // The deadline is fixed once; the test runs before each deadline check, so a test that passes
    // on the last poll still returns true.
    const Micros deadline = clock().now() + std::chrono::duration_cast<Micros>(kWaitLimit);
    while (true) {
        if (test())
            co_return true;
        if (clock().now() >= deadline)
            co_return false;
        co_await clock().sleep(kWaitPoll);
    }
}

QCoro::Task<> HomeScreen::tryConsumeDeepLinkImport()
{
    auto *links = Services::tryFind<DeepLinkImports>();
    // _consumingDeepLink keeps overlapping calls from importing twice; a link staged during the
    // wait is read by the running call afterwards.
    if (!links || !links->stagedImport().value() || _consumingDeepLink)
        co_return;
    QPointer<HomeScreen> self(this);
    AppController &controller = _controller;
    _consumingDeepLink = true;
    // The overlay shows only when lists are not loaded yet, so the quick path shows nothing.
    if (!controller.armyListsLoaded.value())
        showDeepLinkPreparingOverlay();
    const bool ready = co_await waitUntil(ListsLoaded{&controller});
    if (!self)
        co_return;
    // The overlay closes and the flag clears on both success and timeout, before the staged value
    // is read.
    self->closeDeepLinkPreparingOverlay();
    self->_consumingDeepLink = false;
    // Looked up again because the service may have gone during the wait.
    links = Services::tryFind<DeepLinkImports>();
    if (!links)
        co_return;
    // The newest staged link is the one imported.
    const std::optional<QString> text = links->stagedImport().value();
    // The staging is cleared before the timeout check, so a timed-out link is discarded and has to
    // be opened again, as the message says.
    links->stagedImport().setValue(std::nullopt);
    const std::optional<QString> name = links->takeStagedImportName();
    if (!ready) {
        AppSnackbar::show(QStringLiteral("Import Failed"), QStringLiteral("The app took too long to load. Please try the link again."));
        co_return;
    }
    if (text && !text->isEmpty()) {
        NavigationService::goToAppHome();
        // An unstaged name is sent as an empty string.
        Q_EMIT self->importRequested(*text, name.value_or(QString()));
    }
}

void HomeScreen::showDeepLinkPreparingOverlay()
{
    // At most one overlay, and none over a hidden screen.
    if (_preparingOverlay || !isVisible())
        return;
    _preparingOverlayCloseRequested = false;
    auto *overlay = new PreparingOverlay(this);
    _preparingOverlay = overlay;
    overlay->open();
}

void HomeScreen::closeDeepLinkPreparingOverlay()
{
    _preparingOverlayCloseRequested = true;
    if (!_preparingOverlay)
        return;
    QPointer<QDialog> overlay = _preparingOverlay;
    // The member is cleared before dismissing, so a nested call finds no overlay.
    _preparingOverlay = nullptr;
    static_cast<PreparingOverlay *>(overlay.data())->dismiss();
}

QCoro::Task<> HomeScreen::restoreLockedViewIfAny()
{
    if (lockedViewRestoreAttempted)
        co_return;
    // Set before the first await, so a second call returns at once even while the first is still
    // reading.
    lockedViewRestoreAttempted = true;
    QPointer<HomeScreen> self(this);
    AppController &controller = _controller;
    std::optional<QString> listId;
    try {
        // A read failure is logged at debug level and treated as no marker.
        listId = co_await LockedViewMarker::read();
    } catch (const std::exception &error) {
        const QString text = errorText(error);
        LoggingService::debug([text] { return QStringLiteral("Locked view marker not read: ") + text; });
    }
    if (!listId || listId->isEmpty())
        co_return;
    std::optional<QString> failure;
    try {
        ArmyListPtr list = co_await controller.loadFullArmyList(*listId);
        // The load sits inside the try, so its exceptions become a failure that clears the marker.
        if (!self)
            co_return;
        if (list) {
            LoggingService::info(QStringLiteral("Restoring locked view screen for list ") + *listId);
            NavigationService::toNamed(routes::viewRoster,
                                       QVariantMap{{QStringLiteral("armyList"), QVariant::fromValue(list)},
                                                   {QStringLiteral("restoreLocked"), true}});
        } else {
            failure = QStringLiteral("List not found");
        }
    } catch (const std::exception &error) {
        failure = errorText(error);
    }
    // After a successful restore the marker is kept; only a missing list or a load error clears
    // it.
    if (!failure)
        co_return;
    LoggingService::warning(QStringLiteral("Locked view restore failed for %1: %2").arg(*listId, *failure));
    try {
        co_await LockedViewMarker::clear();
    } catch (const std::exception &error) {
        LoggingService::warning(QStringLiteral("Locked view marker not cleared: ") + errorText(error));
    }
}

void HomeScreen::didChangeAppLifecycleState(AppLifecycleState state)
{
    // Only on resume, and only once _lastDataUpdateCheck holds a time.
    if (state != AppLifecycleState::Resumed || !_lastDataUpdateCheck)
        return;
    // For example a check 25 hours ago prompts again; one 23 hours ago does not.
    if (clock().now() - *_lastDataUpdateCheck >= std::chrono::duration_cast<Micros>(kRecheckAfter))
        launch(this, maybePromptDataUpdates());
}

} // namespace kestrine
