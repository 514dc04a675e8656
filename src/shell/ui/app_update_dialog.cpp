/*
 * Holds the update prompt and the check that opens it. AppUpdateDialogs asks the update service;
 * showUpdateDialog checks once more in the background and opens a self-deleting dialog only when
 * an update is still available and the window, if one was given, still exists. In the dialog,
 * Update Now first requires an AppImage path, then disables both buttons and runs install in the
 * background. Progress and failure reach the dialog through a QPointer, so a dialog closed in the
 * meantime is skipped. A failure turns Later into Close and enables both buttons again.
 */
#include "shell/ui/app_update_dialog.h"

#include "foundation/background_task.h"
#include "foundation/errors.h"
#include "shell/ui/shell_style.h"
#include "uikit/app_colors.h"
#include "uikit/app_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace kestrine {

const QString AppUpdateDialog::kNoAppImageText = QStringLiteral(
    "Automatic updates work only when Kestrine runs from its AppImage. Download the new version "
    "from the releases page.");

AppUpdateDialog::AppUpdateDialog(UpdateCheckResult result,
                                 std::shared_ptr<const UpdateService> service, QWidget *parent)
    : QDialog(parent)
    , _result(std::move(result))
    , _service(std::move(service))
    , _status(new QLabel(this))
    , _later(new QPushButton(QStringLiteral("Later"), this))
    , _update(new QPushButton(QStringLiteral("Update Now"), this))
{
    setObjectName(QStringLiteral("appUpdateDialog"));
    setWindowTitle(QStringLiteral("Update Available"));
    setModal(true);
    setStyleSheet(QStringLiteral("QDialog#appUpdateDialog { background-color: %1; }")
                      .arg(cssColor(AppColors::modalBackground())));
    auto *title = new QLabel(QStringLiteral("Update Available"), this);
    title->setStyleSheet(TextStyleHelpers::textStyle(AppColors::primaryText(),
                                                     {.fontSize = 18, .fontWeight = QFont::DemiBold}));
    auto *versions = new QLabel(QStringLiteral("Kestrine %1 is available. You have %2.")
                                    .arg(_result.latestVersion, _result.currentVersion),
                                this);
    versions->setWordWrap(true);
    versions->setStyleSheet(TextStyleHelpers::textStyle(AppColors::primaryText()));
    _status->setWordWrap(true);
    _status->setStyleSheet(TextStyleHelpers::textStyle(AppColors::mutedText()));
    // Stays hidden until progress or a failure is shown, so statusText reads empty at first.
    _status->hide();
    _update->setDefault(true);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(_later);
    buttons->addWidget(_update);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(12);
    layout->addWidget(title);
    layout->addWidget(versions);
    layout->addWidget(_status);
    layout->addLayout(buttons);
    setMinimumWidth(360);

    connect(_later, &QPushButton::clicked, this, &QDialog::reject);
    connect(_update, &QPushButton::clicked, this, &AppUpdateDialog::startUpdate);
}

QString AppUpdateDialog::statusText() const
{
    // isVisibleTo is measured against the dialog itself, so the text can be read before the dialog
    // is shown.
    return _status->isVisibleTo(this) ? _status->text() : QString();
}

void AppUpdateDialog::startUpdate()
{
    // Without an AppImage path the message is shown and both buttons stay enabled.
    if (!_service->linuxAppImagePath()) {
        showFailure(kNoAppImageText);
        return;
    }
    _update->setEnabled(false);
    _later->setEnabled(false);
    // The progress callback can fire after the dialog closed and deleted itself, so it first
    // checks the guarded pointer.
    QPointer<AppUpdateDialog> self(this);
    UpdateProgress onProgress = [self](const QString &message, std::optional<double> fraction) {
        if (self)
            self->showProgress(message, fraction);
    };
    // install is static and gets its own copies of the service, the version and the callback, so
    // the coroutine never touches members of a dialog that may already be gone.
    startInBackground(install(self, _service, _result.latestVersion, std::move(onProgress)),
                      QStringLiteral("AppUpdateDialog"));
}

void AppUpdateDialog::showProgress(const QString &message, std::optional<double> fraction)
{
    QString text = message;
    // A fraction of 0.425 appends " 43%", because std::lround rounds halves away from zero.
    if (fraction)
        text += QStringLiteral(" %1%").arg(std::lround(*fraction * 100.0));
    _status->setText(text);
    _status->show();
}

void AppUpdateDialog::showFailure(const QString &message)
{
    _status->setText(message);
    _status->setStyleSheet(TextStyleHelpers::textStyle(AppColors::errorText()));
    _status->show();
    _later->setText(QStringLiteral("Close"));
    _later->setEnabled(true);
    _update->setEnabled(true);
}

QCoro::Task<> AppUpdateDialog::install(QPointer<AppUpdateDialog> dialog,
                                       std::shared_ptr<const UpdateService> service,
                                       QString version, UpdateProgress onProgress)
{
    std::optional<QString> failure;
    try {
        co_await service->startLinuxUpdate(version, std::move(onProgress));
    } catch (const std::exception &error) {
        failure = errorText(error);
    }
    // Exceptions other than std::exception are not caught here. A success shows nothing in this
    // coroutine.
    if (failure && dialog)
        dialog->showFailure(*failure);
}

AppUpdateDialogs::AppUpdateDialogs(std::shared_ptr<const UpdateService> service, QWidget *window)
    : _service(std::move(service))
    , _window(window)
{}

QCoro::Task<bool> AppUpdateDialogs::checkForUpdates()
{
    // The shared_ptr is copied into the coroutine frame, so the service stays alive across the
    // suspension even if this object is destroyed.
    const std::shared_ptr<const UpdateService> service = _service;
    const UpdateCheckResult result = co_await service->checkForUpdates();
    const bool available = result.updateAvailable;
    co_return available;
}

void AppUpdateDialogs::showUpdateDialog()
{
    // hasWindow tells a window that was given and since destroyed apart from none given: with
    // none, the dialog opens without a parent, while a destroyed window cancels it.
    startInBackground(showWhenAvailable(_service, _window, !_window.isNull()),
                      QStringLiteral("AppUpdateDialogs"));
}

QCoro::Task<> AppUpdateDialogs::showWhenAvailable(std::shared_ptr<const UpdateService> service,
                                                  QPointer<QWidget> window, bool hasWindow)
{
    const UpdateCheckResult result = co_await service->checkForUpdates();
    if (!result.updateAvailable || (hasWindow && !window))
        co_return;
    auto *dialog = new AppUpdateDialog(result, service, window);
    // The dialog frees itself on close; open() shows it window-modal and returns at once.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

} // namespace kestrine
