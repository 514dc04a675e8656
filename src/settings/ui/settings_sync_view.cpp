/*
 * Shows the state of list syncing as exactly one of three panels: a paused notice when the session
 * has expired, a waiting panel with an Initialize button when no ListSyncService is registered,
 * and otherwise the content panel with status, last sync, the automatic toggle and Sync Now.
 * refresh recomputes all of it from the service lookup and the reactive values. Subscriptions to
 * controller readiness, session expiry and the watched service's values all call refresh. Manual
 * syncs and initialization run as coroutines through startInBackground. The blocking dialogs show
 * progress, and showSyncModal closes its dialog once syncing stops.
 */
#include "settings/ui/settings_sync_view.h"
#include "uikit/dialog_parent.h"

#include "settings/settings_account_session.h"
#include "settings/settings_text.h"
#include "settings/ui/settings_rows.h"

#include "app/app_controller.h"
#include "app/auth_session_state.h"
#include "foundation/app_snackbar.h"
#include "foundation/background_task.h"
#include "foundation/errors.h"
#include "foundation/services.h"
#include "shell/navigation_service.h"
#include "uikit/app_colors.h"
#include "uikit/app_icons.h"
#include "uikit/busy_spinner.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace kestrine {

namespace {

using settings_rows::plain;

const QString kExplanation = QStringLiteral(
    "Automatic synchronization ensures your lists are always up to date:\n"
    "• Performs full synchronization upon application launch and every 5 minutes thereafter\n"
    "• Automatically saves changes to the active list (with a short delay)\n"
    "• If disabled, the manual sync button below will be the only sync trigger");

// A missing AuthSessionState counts as not expired.
bool sessionExpired()
{
    const AuthSessionState *state = Services::tryFind<AuthSessionState>();
    return state && state->expired.value();
}

// A dialog that neither Esc nor the window's close button dismisses; its owner closes it.
class BlockingDialog final : public QDialog
{
public:
    explicit BlockingDialog(QWidget *parent) : QDialog(parent)
    {
        // With the close button removed and Esc swallowed, the usual ways to reject the dialog are
        // gone; every other key still reaches QDialog.
        setWindowFlag(Qt::WindowCloseButtonHint, false);
    }
protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Escape)
            return;
        QDialog::keyPressEvent(event);
    }
};

// The caller must open the dialog, and it deletes itself on close. The body label is named
// syncDialogText so runInitialization can find it and rewrite it.
BlockingDialog *blockingDialog(const QString &title, const QString &text)
{
    auto *dialog = new BlockingDialog(dialogParentWindow());
    dialog->setObjectName(QStringLiteral("syncBlockingDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(title);
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 20, 24, 20);
    column->addWidget(new BusySpinner(32, dialog), 0, Qt::AlignCenter);
    QLabel *heading = plain(title, dialog);
    heading->setAlignment(Qt::AlignCenter);
    heading->setProperty("role", QStringLiteral("heading"));
    column->addWidget(heading);
    QLabel *body = plain(text, dialog);
    body->setObjectName(QStringLiteral("syncDialogText"));
    body->setAlignment(Qt::AlignCenter);
    column->addWidget(body);
    return dialog;
}

// The label is a QPointer, so status updates that arrive after the dialog is deleted are dropped.
void showStatus(const QPointer<QLabel> &label, const QString &text)
{
    if (label)
        label->setText(text);
}

// Wraps syncListsWithFeedback as a Task<> so it can go to startInBackground; the bool result is
// not used.
QCoro::Task<> runManualSync(ListSyncService *service)
{
    QCoro::Task<bool> syncing = service->syncListsWithFeedback();
    co_await std::move(syncing);
}

// An exception from either step is stored as text, so the dialog closes on both the success and
// the failure path before any error snackbar appears.
QCoro::Task<> runInitialization(AppController *controller, QPointer<QLabel> statusLabel)
{
    std::optional<QString> failure;
    try {
        showStatus(statusLabel, QStringLiteral("Checking authentication..."));
        QCoro::Task<> initializing = controller->initializeSyncServiceIfNeeded();
        co_await std::move(initializing);
        showStatus(statusLabel, QStringLiteral("Setting up sync data..."));
        // The service is looked up again after initialization; if it is still not registered, the
        // initial sync is skipped without a message.
        if (ListSyncService *sync = Services::tryFind<ListSyncService>()) {
            showStatus(statusLabel, QStringLiteral("Starting initial sync..."));
            QCoro::Task<bool> syncing = sync->syncListsWithFeedback();
            co_await std::move(syncing);
        }
    } catch (const std::exception &error) {
        failure = errorText(error);
    }
    NavigationService::closeDialog();
    if (failure)
        AppSnackbar::error(QStringLiteral("Initialization Error"),
                           QStringLiteral("Failed to initialize sync service: ") + *failure);
}

} // namespace

SettingsSyncView::SettingsSyncView(AppController &controller, std::shared_ptr<SettingsAccountSession> session,
                                   QWidget *parent)
    : QWidget(parent)
    , _controller(controller)
    , _session(std::move(session))
    , _paused(new QWidget(this))
    , _waiting(new QWidget(this))
    , _content(new QWidget(this))
    , _statusIcon(new QLabel(_content))
    , _status(plain(QString(), _content))
    , _lastSynced(plain(QString(), _content))
    , _automatic(new QCheckBox(_content))
    , _syncNow(new QPushButton(QStringLiteral("Sync Now"), _content))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);

    auto *pausedColumn = new QVBoxLayout(_paused);
    pausedColumn->setContentsMargins(0, 0, 0, 0);
    auto *pausedRow = new QHBoxLayout;
    auto *pausedIcon = new QLabel(_paused);
    pausedIcon->setPixmap(appIcon(AppIcon::syncProblem, AppColors::errorText(), 20).pixmap(20, 20));
    pausedRow->addWidget(pausedIcon);
    QLabel *pausedTitle = plain(QStringLiteral("Sync Paused: Session Expired"), _paused);
    pausedTitle->setProperty("role", QStringLiteral("error"));
    QFont bold = pausedTitle->font();
    bold.setBold(true);
    pausedTitle->setFont(bold);
    pausedRow->addWidget(pausedTitle, 1);
    pausedColumn->addLayout(pausedRow);
    pausedColumn->addWidget(plain(QStringLiteral("Sync is paused because your session has expired. Your lists and data "
                                                 "are safe on this device. Please sign in again in the Account section "
                                                 "above to resume syncing."),
                                  _paused));
    column->addWidget(_paused);

    auto *waitingColumn = new QVBoxLayout(_waiting);
    waitingColumn->setContentsMargins(0, 0, 0, 0);
    auto *waitingRow = new QHBoxLayout;
    waitingRow->addWidget(new BusySpinner(16, _waiting));
    waitingRow->addWidget(plain(QStringLiteral("Initializing sync service..."), _waiting), 1);
    waitingColumn->addLayout(waitingRow);
    auto *initialize = new QPushButton(QStringLiteral("Initialize Sync"), _waiting);
    waitingColumn->addWidget(initialize, 0, Qt::AlignLeft);
    connect(initialize, &QPushButton::clicked, this, &SettingsSyncView::initializeSync);
    column->addWidget(_waiting);

    auto *contentColumn = new QVBoxLayout(_content);
    contentColumn->setContentsMargins(0, 0, 0, 0);
    auto *statusRow = new QHBoxLayout;
    statusRow->addWidget(_statusIcon);
    _status->setFont(bold);
    statusRow->addWidget(_status, 1);
    contentColumn->addLayout(statusRow);
    contentColumn->addWidget(_lastSynced);
    auto *switchRow = new QHBoxLayout;
    QLabel *switchLabel = plain(QStringLiteral("Enable Automatic Sync"), _content);
    switchLabel->setFont(bold);
    switchRow->addWidget(switchLabel, 1);
    _automatic->setAccessibleName(QStringLiteral("Enable Automatic Sync"));
    switchRow->addWidget(_automatic);
    contentColumn->addLayout(switchRow);
    contentColumn->addWidget(settings_rows::helpText(kExplanation, _content));
    _syncNow->installEventFilter(this);
    inkSyncNowIcon();
    contentColumn->addWidget(_syncNow, 0, Qt::AlignLeft);
    column->addWidget(_content);

    connect(_syncNow, &QPushButton::clicked, this, [this] { syncNow(); });
    // Only user toggles reach setAutomaticSyncEnabled, because refresh blocks this signal while it
    // mirrors the service's value.
    connect(_automatic, &QCheckBox::toggled, this, [this](bool enabled) {
        if (ListSyncService *sync = Services::tryFind<ListSyncService>())
            startInBackground(sync->setAutomaticSyncEnabled(enabled), QStringLiteral("SettingsSync"));
    });
    // Expiry is followed only if AuthSessionState is registered when the view is built.
    settings_rows::follow<bool>(this, controller.isSyncServiceReady, [this](bool) { refresh(); });
    if (AuthSessionState *state = Services::tryFind<AuthSessionState>())
        settings_rows::follow<bool>(this, state->expired, [this](bool) { refresh(); });
}

void SettingsSyncView::watchService(ListSyncService *service)
{
    // The same service keeps its subscriptions; a different service or null deletes the old
    // watcher, and its subscriptions go with it.
    if (service == _watched)
        return;
    _watched = service;
    delete _serviceWatch;
    _serviceWatch = nullptr;
    if (!service)
        return;
    // The watcher object carries the subscriptions of one service.
    _serviceWatch = new QWidget(this);
    // The widget exists only to own the subscriptions, so it stays hidden.
    _serviceWatch->hide();
    settings_rows::follow<bool>(_serviceWatch, service->isSyncing(), [this](bool) { refresh(); });
    settings_rows::follow<bool>(_serviceWatch, service->automaticSyncEnabled(), [this](bool) { refresh(); });
    settings_rows::follow<QString>(_serviceWatch, service->lastSyncTime(), [this](const QString &) { refresh(); });
}

void SettingsSyncView::refresh()
{
    // If the session has expired, only the paused notice shows, even when a service exists. If it
    // has not expired and there is no service, the waiting panel shows, and a logged-in user gets
    // initializeSyncServiceIfNeeded started in the background on each refresh that finds this
    // state.
    ListSyncService *sync = Services::tryFind<ListSyncService>();
    const bool expired = sessionExpired();
    _paused->setVisible(expired);
    _waiting->setVisible(!expired && !sync);
    _content->setVisible(!expired && sync);
    if (!expired && !sync && _session->isLoggedIn.value())
        startInBackground(_controller.initializeSyncServiceIfNeeded(), QStringLiteral("SettingsSync"));
    // This is called even with null, so the subscriptions of a service that has gone are dropped.
    watchService(sync);
    if (!sync)
        return;
    const bool syncing = sync->isSyncing().value();
    const bool automatic = sync->automaticSyncEnabled().value();
    // Syncing takes precedence over the automatic flag; for example, syncing = true and automatic
    // = false still gives the syncing colour, icon and text.
    const QColor color = syncing ? QColor(0xFFA726) : automatic ? QColor(0x4CAF50) : QColor(0x9E9E9E);
    _statusIcon->setText(syncing ? QStringLiteral("⟳") : automatic ? QStringLiteral("✔") : QStringLiteral("⊘"));
    _statusIcon->setStyleSheet(QStringLiteral("color: %1; font-size: 18px;").arg(color.name()));
    _status->setText(syncing     ? QStringLiteral("Syncing...")
                     : automatic ? QStringLiteral("Automatic Sync Active")
                                 : QStringLiteral("Automatic Sync Disabled"));
    _status->setStyleSheet(QStringLiteral("color: %1;").arg(color.name()));
    const QString last = settings_text::lastSyncedText(sync->lastSyncTime().value());
    _lastSynced->setText(last);
    // The line hides when lastSyncedText gives an empty string.
    _lastSynced->setVisible(!last.isEmpty());
    {
        const QSignalBlocker blocker(_automatic);
        _automatic->setChecked(automatic);
    }
    // While syncing, the button gets the gray fill; otherwise the style sheet is cleared. Either
    // change sends a StyleChange, which the event filter turns into a re-inked icon.
    _syncNow->setStyleSheet(syncing ? QStringLiteral("QPushButton { background-color: %1; }").arg(AppColors::gray().name())
                                    : QString());
}

// The icon takes the ink of the button's label, which the style sheet sets for the button's fill.
void SettingsSyncView::inkSyncNowIcon()
{
    // Polishing first makes the palette reflect the style sheet before ButtonText is read.
    _syncNow->ensurePolished();
    _syncNow->setIcon(appIcon(AppIcon::sync, _syncNow->palette().color(QPalette::ButtonText), 18));
}

bool SettingsSyncView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _syncNow && (event->type() == QEvent::StyleChange || event->type() == QEvent::PaletteChange))
        inkSyncNowIcon();
    return QWidget::eventFilter(watched, event);
}

QString SettingsSyncView::statusText() const
{
    // isVisibleTo(this) makes the result depend only on which panel refresh chose, even while the
    // view itself is not on screen.
    return _content->isVisibleTo(this) ? _status->text() : QString();
}

QString SettingsSyncView::lastSyncedText() const
{
    return _lastSynced->isVisibleTo(this) ? _lastSynced->text() : QString();
}

bool SettingsSyncView::showsPausedNotice() const
{
    return _paused->isVisibleTo(this);
}

// Returns false and starts nothing when there is no service or a sync is already running;
// otherwise it starts the sync without waiting for it and returns true.
bool SettingsSyncView::syncNow()
{
    ListSyncService *sync = Services::tryFind<ListSyncService>();
    if (!sync || sync->isSyncing().value())
        return false;
    startInBackground(runManualSync(sync), QStringLiteral("SettingsSync"));
    return true;
}

void SettingsSyncView::initializeSync()
{
    BlockingDialog *dialog = blockingDialog(QStringLiteral("Initializing Sync"), QStringLiteral("Initializing sync service..."));
    dialog->open();
    QPointer<BlockingDialog> guard(dialog);
    // The timer's context is the dialog, so deleting the dialog cancels it. After 20 seconds it
    // closes the dialog and reports a timeout only if the dialog still exists and is visible.
    QTimer::singleShot(std::chrono::seconds(20), dialog, [guard] {
        if (!guard || !guard->isVisible())
            return;
        NavigationService::closeDialog();
        AppSnackbar::error(QStringLiteral("Initialization Timeout"),
                           QStringLiteral("Sync service initialization took too long. Please try again."));
    });
    // The status label is found by the object name that blockingDialog gives it.
    startInBackground(runInitialization(&_controller, dialog->findChild<QLabel *>(QStringLiteral("syncDialogText"))),
                      QStringLiteral("SettingsSync"));
}

void showSyncModal()
{
    ListSyncService *sync = Services::tryFind<ListSyncService>();
    // With no service, this opens a "Preparing" dialog and sets up nothing here to close it.
    if (!sync) {
        BlockingDialog *dialog = blockingDialog(QStringLiteral("Preparing Sync"),
                                                QStringLiteral("Please wait while we prepare your account for syncing."));
        dialog->open();
        return;
    }
    BlockingDialog *dialog = blockingDialog(QStringLiteral("Syncing Lists & Folders"),
                                            QStringLiteral("Please wait while your lists and folders are being synchronized."));
    dialog->open();
    QPointer<BlockingDialog> guard(dialog);
    // Closes once no sync runs: at once when none is running.
    settings_rows::follow<bool>(dialog, sync->isSyncing(), [guard](bool syncing) {
        if (!syncing && guard)
            QTimer::singleShot(0, guard, [guard] {
                if (guard)
                    guard->reject();
            });
    });
}

} // namespace kestrine
