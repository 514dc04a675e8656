/*
 * Drives the update flow through dialogs: a background check opens the announcement, "Update Now"
 * looks for an AppImage path and asks for confirmation, and the confirmed install runs as a
 * coroutine behind a progress dialog that a failure replaces with the error dialog. Each dialog is
 * shown without blocking through open() and is set to delete itself on close, so the coroutines
 * hold QPointer guards and test them after awaiting before they touch a widget. The same class
 * also shows a notice about a moved installation folder. Every coroutine gets its own copy of the
 * service's shared pointer, so the service outlives whatever started it.
 */
#include "settings/ui/update_dialogs.h"

#include "settings/settings_links.h"
#include "settings/ui/outside_pages.h"
#include "settings/ui/settings_rows.h"

#include "foundation/background_task.h"
#include "foundation/errors.h"
#include "foundation/logging_service.h"
#include "uikit/app_colors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace kestrine {

namespace {

QLabel *plainLabel(const QString &text, QWidget *parent)
{
    return settings_rows::plain(text, parent);
}

QLabel *titleLabel(const QString &text, QWidget *parent)
{
    auto *label = plainLabel(text, parent);
    label->setProperty("role", QStringLiteral("heading"));
    QFont font = label->font();
    font.setPixelSize(18);
    label->setFont(font);
    return label;
}

// The address is read from the environment-derived links on every call; when no browser takes it,
// the failure is only logged and the user sees nothing.
void openPatchNotes()
{
    const QUrl page(SettingsLinks::fromEnvironment().patchNotes);
    if (!openOutsidePage(page))
        LoggingService::warning(QStringLiteral("Could not open patch notes URL: ") + page.toString());
}

void openReleasesPage()
{
    const QUrl page(SettingsLinks::fromEnvironment().releases);
    if (!openOutsidePage(page))
        LoggingService::warning(QStringLiteral("Could not open releases page: ") + page.toString());
}

// The button is its own connection context, so the slot goes away together with the link.
QPushButton *patchNotesLink(QWidget *parent)
{
    auto *link = new QPushButton(QStringLiteral("↗ Check out what's new"), parent);
    link->setFlat(true);
    link->setCursor(Qt::PointingHandCursor);
    link->setStyleSheet(QStringLiteral("text-align: left; padding: 2px 0;"));
    QObject::connect(link, &QPushButton::clicked, link, [] { openPatchNotes(); });
    return link;
}

// Appended to every install-failure message that runWithProgress builds.
const QString kInstallFailedSuffix = QStringLiteral(
    "\n\nYour current version has not been changed. Please try again, or download the update manually from "
    "the download page.");

} // namespace

const QString UpdateAvailableDialog::kNoAppImageText = QStringLiteral(
    "Automatic updates need Kestrine to be running from its AppImage. Please download the update manually "
    "from the download page.");

// Both buttons are created in the initialiser list, so the accessors return them from construction
// on.
UpdateAvailableDialog::UpdateAvailableDialog(UpdateCheckResult result, std::shared_ptr<const UpdateService> service,
                                             QWidget *parent)
    : QDialog(parent)
    , _result(std::move(result))
    , _service(std::move(service))
    , _later(new QPushButton(QStringLiteral("Later"), this))
    , _update(new QPushButton(QStringLiteral("Update Now"), this))
{
    setObjectName(QStringLiteral("updateAvailableDialog"));
    setWindowTitle(QStringLiteral("Update Available"));
    setMinimumWidth(380);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(8);
    auto *titleRow = new QHBoxLayout;
    auto *icon = plainLabel(QStringLiteral("⟳"), this);
    icon->setStyleSheet(QStringLiteral("color: %1; font-size: 20px;").arg(AppColors::primaryAction().name()));
    icon->setWordWrap(false);
    titleRow->addWidget(icon);
    titleRow->addWidget(titleLabel(QStringLiteral("Update Available"), this), 1);
    layout->addLayout(titleRow);
    layout->addWidget(plainLabel(QStringLiteral("A new version of Kestrine is available!"), this));
    layout->addWidget(plainLabel(QStringLiteral("Current version: ") + _result.currentVersion, this));
    layout->addWidget(plainLabel(QStringLiteral("Latest version: ") + _result.latestVersion, this));
    layout->addWidget(patchNotesLink(this), 0, Qt::AlignLeft);
    layout->addWidget(plainLabel(QStringLiteral("Press Update Now and follow the platform-specific prompts to update."), this));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(_later);
    _update->setProperty("role", QStringLiteral("primaryAction"));
    // As the default button, "Update Now" is triggered by Enter.
    _update->setDefault(true);
    buttons->addWidget(_update);
    layout->addLayout(buttons);
    // "Later" only rejects the dialog; nothing else changes.
    connect(_later, &QPushButton::clicked, this, &QDialog::reject);
    connect(_update, &QPushButton::clicked, this, &UpdateAvailableDialog::startUpdate);
}

void UpdateAvailableDialog::startUpdate()
{
    // Without an AppImage path nothing can be installed, so the explanation opens over this
    // dialog, which itself stays open.
    const std::optional<QString> appImage = _service->linuxAppImagePath();
    if (!appImage) {
        UpdateDialogs::showErrorDialog(this, kNoAppImageText);
        return;
    }
    // The confirmation is a child of this dialog and deletes itself once closed.
    auto *confirm = new UpdateConfirmDialog(_result, *appImage, this);
    confirm->setAttribute(Qt::WA_DeleteOnClose);
    // The guard lets the slot notice that this dialog was destroyed before its body runs.
    QPointer<UpdateAvailableDialog> self(this);
    connect(confirm->updateButton(), &QPushButton::clicked, this, [self, confirm] {
        // The confirmation closes first, so with WA_DeleteOnClose it is gone before the progress
        // dialog opens.
        confirm->close();
        if (!self)
            return;
        // The service pointer and target version are copied into the action, so the install
        // coroutine keeps what it needs even if the announcement goes away while it runs.
        std::shared_ptr<const UpdateService> service = self->_service;
        const QString version = self->_result.latestVersion;
        std::function<QCoro::Task<>(UpdateProgress)> action = [service, version](UpdateProgress onProgress) {
            return service->startLinuxUpdate(version, std::move(onProgress));
        };
        // runWithProgress is started detached and this slot returns at once; its progress and
        // error dialogs are parented to the announcement.
        startInBackground(UpdateDialogs::runWithProgress(self.data(), std::move(action)),
                          QStringLiteral("UpdateDialogs"));
    });
    // open() shows the confirmation window-modal without blocking, so startUpdate returns straight
    // away.
    confirm->open();
}

// "Update Now" is left unconnected here and whoever creates the dialog connects it, as startUpdate
// does; only "Later" is wired, to reject.
UpdateConfirmDialog::UpdateConfirmDialog(const UpdateCheckResult &result, const QString &appImagePath,
                                         QWidget *parent)
    : QDialog(parent)
    , _update(new QPushButton(QStringLiteral("Update Now"), this))
{
    setObjectName(QStringLiteral("updateConfirmDialog"));
    setWindowTitle(QStringLiteral("Update Available"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->addWidget(titleLabel(QStringLiteral("Update Available"), this));
    layout->addWidget(plainLabel(QStringLiteral("A new version of Kestrine is available!"), this));
    layout->addWidget(plainLabel(QStringLiteral("Current version: ") + result.currentVersion, this));
    layout->addWidget(plainLabel(QStringLiteral("Latest version: ") + result.latestVersion, this));
    layout->addWidget(plainLabel(QStringLiteral("Download and install the latest Kestrine AppImage to:"), this));
    // The target path can be selected and copied, not edited.
    auto *path = plainLabel(appImagePath, this);
    path->setTextInteractionFlags(Qt::TextSelectableByMouse);
    path->setStyleSheet(QStringLiteral("font-family: monospace; font-size: 12px; color: %1;")
                            .arg(AppColors::primaryAction().name()));
    layout->addWidget(path);
    layout->addWidget(plainLabel(QStringLiteral("The application will:"), this));
    layout->addWidget(plainLabel(QStringLiteral("1. Download the update"), this));
    layout->addWidget(plainLabel(QStringLiteral("2. Install it"), this));
    layout->addWidget(plainLabel(QStringLiteral("3. Restart automatically"), this));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *later = new QPushButton(QStringLiteral("Later"), this);
    buttons->addWidget(later);
    _update->setProperty("role", QStringLiteral("primaryAction"));
    buttons->addWidget(_update);
    layout->addLayout(buttons);
    connect(later, &QPushButton::clicked, this, &QDialog::reject);
}

UpdateProgressDialog::UpdateProgressDialog(QWidget *parent)
    : QDialog(parent)
    , _bar(new QProgressBar(this))
    , _text(plainLabel(QString(), this))
{
    setObjectName(QStringLiteral("updateProgressDialog"));
    setWindowTitle(QStringLiteral("Updating Kestrine"));
    setMinimumWidth(360);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 20);
    _bar->setTextVisible(false);
    layout->addWidget(_bar);
    _text->setAlignment(Qt::AlignCenter);
    layout->addWidget(_text);
    // The dialog starts in the busy state until the first progress report arrives.
    setProgress(QStringLiteral("Downloading update..."), std::nullopt);
}

// With a fraction the bar uses 0–100 and the rounded percent becomes both its value and a suffix:
// 0.426 gives 43, shown as "Downloading update... 43%". Without one, a 0–0 range makes Qt draw a
// busy indicator and the message shows alone.
void UpdateProgressDialog::setProgress(const QString &message, std::optional<double> fraction)
{
    if (fraction) {
        _bar->setRange(0, 100);
        _bar->setValue(static_cast<int>(std::lround(*fraction * 100.0)));
        _text->setText(message + QStringLiteral(" %1%").arg(std::lround(*fraction * 100.0)));
    } else {
        _bar->setRange(0, 0);
        _text->setText(message);
    }
}

QString UpdateProgressDialog::text() const
{
    return _text->text();
}

// Marks the dialog finished, then closes it through the base class; with WA_DeleteOnClose, as
// runWithProgress sets, closing also deletes it.
void UpdateProgressDialog::finish()
{
    _finished = true;
    QDialog::reject();
}

void UpdateProgressDialog::reject()
{
    // Esc and the window's close button do nothing while the update runs.
    if (_finished)
        QDialog::reject();
}

UpdateErrorDialog::UpdateErrorDialog(const QString &message, QWidget *parent)
    : QDialog(parent)
    , _message(plainLabel(message, this))
{
    setObjectName(QStringLiteral("updateErrorDialog"));
    setWindowTitle(QStringLiteral("Update Error"));
    setMinimumWidth(380);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->addWidget(titleLabel(QStringLiteral("Update Error"), this));
    _message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The message scrolls inside an area capped at 240px, so a long error text cannot stretch the
    // dialog.
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(_message);
    scroll->setMaximumHeight(240);
    layout->addWidget(scroll);
    auto *buttons = new QHBoxLayout;
    auto *download = new QPushButton(QStringLiteral("↗ Open download page"), this);
    download->setFlat(true);
    buttons->addWidget(download);
    buttons->addStretch(1);
    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setProperty("role", QStringLiteral("primaryAction"));
    buttons->addWidget(ok);
    layout->addLayout(buttons);
    // "Open download page" leaves the dialog open; only "OK" closes it, by accepting.
    connect(download, &QPushButton::clicked, this, [] { openReleasesPage(); });
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

QString UpdateErrorDialog::message() const
{
    return _message->text();
}

UpdateDialogs::UpdateDialogs(std::shared_ptr<const UpdateService> service, QWidget *window)
    : _service(std::move(service))
    , _window(window)
{
}

// The shared pointer is copied into a local so the service stays alive across the await; only the
// availability flag is returned and no dialog is shown.
QCoro::Task<bool> UpdateDialogs::checkForUpdates()
{
    const std::shared_ptr<const UpdateService> service = _service;
    QCoro::Task<UpdateCheckResult> checking = service->checkForUpdates();
    const UpdateCheckResult result = co_await std::move(checking);
    const bool available = result.updateAvailable;
    co_return available;
}

void UpdateDialogs::showUpdateDialog()
{
    // hasWindow records whether a window was given at all: with none the announcement opens
    // without a parent, with one it is skipped if that window was destroyed during the check.
    startInBackground(showWhenAvailable(_service, _window, !_window.isNull()), QStringLiteral("UpdateDialogs"));
}

void UpdateDialogs::showMovedNoticeIfNeeded()
{
    // Runs detached; the caller gets no result and no error.
    startInBackground(showMovedNotice(_service, _window), QStringLiteral("UpdateDialogs"));
}

QCoro::Task<> UpdateDialogs::showWhenAvailable(std::shared_ptr<const UpdateService> service,
                                               QPointer<QWidget> window, bool hasWindow)
{
    QCoro::Task<UpdateCheckResult> checking = service->checkForUpdates();
    const UpdateCheckResult result = co_await std::move(checking);
    // Nothing is shown when no update is available, or when a window given at the start has since
    // been destroyed.
    if (!result.updateAvailable || (hasWindow && !window))
        co_return;
    auto *dialog = new UpdateAvailableDialog(result, service, window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

QCoro::Task<> UpdateDialogs::showMovedNotice(std::shared_ptr<const UpdateService> service, QPointer<QWidget> window)
{
    // The service reports the former folder if there is one; unlike showWhenAvailable, a null
    // window here suppresses the notice whether or not one was ever given.
    QCoro::Task<std::optional<QString>> taking = service->takeWindowsMovedFrom();
    const std::optional<QString> former = co_await std::move(taking);
    if (!former || !window)
        co_return;
    const QString text = QStringLiteral("Kestrine now lives in:\n") + QCoreApplication::applicationDirPath()
        + QStringLiteral("\n\nIt updates itself there from now on. Your lists and settings came along unchanged.\n\n"
                         "The old copy is still in:\n")
        + *former
        + QStringLiteral("\n\nShortcuts to it keep working and open this one. You can also start Kestrine from the "
                         "Start menu. Once you no longer need the old shortcuts, you can delete the old folder in "
                         "File Explorer.");
    // The notice is a plain QDialog that deletes itself on close; its body is selectable, which
    // lets the user copy both paths.
    auto *dialog = new QDialog(window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Kestrine has moved"));
    auto *layout = new QVBoxLayout(dialog);
    layout->addWidget(titleLabel(QStringLiteral("Kestrine has moved"), dialog));
    auto *body = plainLabel(text, dialog);
    body->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(body);
    auto *ok = new QPushButton(QStringLiteral("OK"), dialog);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    layout->addWidget(ok, 0, Qt::AlignRight);
    dialog->open();
}

// The returned pointer dangles once the user closes the dialog, since it deletes itself on close.
UpdateErrorDialog *UpdateDialogs::showErrorDialog(QWidget *context, const QString &message)
{
    auto *dialog = new UpdateErrorDialog(message, context);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

namespace {

// Wraps the dialog in a reporter that drops reports once the dialog is gone, so a late progress
// call from the install never reaches a deleted widget.
UpdateProgress progressInto(QPointer<UpdateProgressDialog> progress)
{
    return [progress](const QString &message, std::optional<double> fraction) {
        if (progress)
            progress->setProgress(message, fraction);
    };
}

} // namespace

QCoro::Task<> UpdateDialogs::runWithProgress(QPointer<QWidget> context,
                                             std::function<QCoro::Task<>(UpdateProgress)> action)
{
    // If the context is already gone, the action is never started at all.
    if (!context)
        co_return;
    QPointer<UpdateProgressDialog> progress = new UpdateProgressDialog(context);
    progress->setAttribute(Qt::WA_DeleteOnClose);
    progress->open();
    // Stays empty on success; holds the error text when the action threw a standard exception.
    std::optional<QString> failure;
    try {
        QCoro::Task<> running = action(progressInto(progress));
        co_await std::move(running);
    } catch (const std::exception &error) {
        failure = errorText(error);
    }
    // On success this returns with the progress dialog still open; a failure is shown only while
    // the context still exists and is otherwise dropped.
    if (!failure || !context)
        co_return;
    // Only the progress dialog itself is closed, never whatever stands on top.
    if (progress)
        progress->finish();
    // The error dialog is parented to the context, not to the progress dialog, which has just been
    // closed and deleted.
    showErrorDialog(context, QStringLiteral("The update could not be installed: ") + *failure + kInstallFailedSuffix);
}

} // namespace kestrine
