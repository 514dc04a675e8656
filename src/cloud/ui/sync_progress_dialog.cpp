/*
 * Shows a modal progress dialog for a manual sync over a given window. The status label follows
 * the status value through a subscription. reject only passes once the done value is true, so
 * Escape cannot dismiss a running sync. WindowSyncProgress keeps at most one dialog open and ends
 * it with done(), which does not go through reject.
 */
#include "cloud/ui/sync_progress_dialog.h"

#include "uikit/app_colors.h"
#include "uikit/busy_spinner.h"

#include <QLabel>
#include <QVBoxLayout>

namespace kestrine {

SyncProgressDialog::SyncProgressDialog(Rx<QString> status, Rx<bool> done, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
    , _done(std::move(done))
    , _status(new QLabel(status.value(), this))
{
    setObjectName(QStringLiteral("syncProgressDialog"));
    setModal(true);
    // The selector is keyed on the object name so that the border and background apply to the
    // dialog itself and not to its child widgets.
    setStyleSheet(QStringLiteral("QDialog#syncProgressDialog { background-color: %1; border: 1px solid %2; border-radius: 12px; }")
                      .arg(AppColors::cardBackground().name(), AppColors::cardBorder().name()));
    auto *spinner = new BusySpinner(36, this);
    spinner->setArcColor(AppColors::primaryText());
    auto *title = new QLabel(QStringLiteral("Sync in Progress"), this);
    title->setStyleSheet(QStringLiteral("color: %1; font-size: 18px; font-weight: bold;").arg(AppColors::primaryText().name()));
    title->setAlignment(Qt::AlignCenter);
    _status->setObjectName(QStringLiteral("syncProgressStatus"));
    _status->setStyleSheet(QStringLiteral("color: %1; font-size: 14px;").arg(AppColors::secondaryText().name()));
    _status->setAlignment(Qt::AlignCenter);
    _status->setWordWrap(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(0);
    // The minimum-size constraint keeps the dialog tall enough as long status text wraps onto more
    // lines.
    layout->setSizeConstraint(QLayout::SetMinimumSize);
    layout->addWidget(spinner, 0, Qt::AlignHCenter);
    layout->addSpacing(20);
    layout->addWidget(title);
    layout->addSpacing(12);
    layout->addWidget(_status);
    setMinimumWidth(280);
    // The subscription is stored in _statusWatch. Each new status text is copied straight into the
    // label.
    _statusWatch = status.subscribe(this, [this](const QString &text) { _status->setText(text); });
}

QString SyncProgressDialog::statusText() const
{
    return _status->text();
}

void SyncProgressDialog::reject()
{
    // While done is false, reject does nothing, so Escape and back actions are swallowed.
    if (_done.value())
        QDialog::reject();
}

WindowSyncProgress::WindowSyncProgress(QWidget *window)
    : _window(window)
{
}

void WindowSyncProgress::open(Rx<QString> status, Rx<bool> done)
{
    // Any earlier dialog is closed first, so only one dialog is shown at a time.
    close();
    // A window that is missing or already destroyed means no dialog is shown.
    if (!_window)
        return;
    _dialog = new SyncProgressDialog(std::move(status), std::move(done), _window);
    // Delete-on-close frees the dialog once it finishes. The QPointer then reads null.
    _dialog->setAttribute(Qt::WA_DeleteOnClose);
    _dialog->open();
}

void WindowSyncProgress::close()
{
    if (_dialog) {
        // done() closes the dialog even when the run is not finished, because it bypasses the
        // reject guard.
        _dialog->done(QDialog::Accepted);
        _dialog = nullptr;
    }
}

} // namespace kestrine
