#pragma once

#include "cloud/sync_progress_presenter.h"

#include <QDialog>
#include <QPointer>

class QLabel;

namespace kestrine {

// The manual sync's progress: a spinner, "Sync in Progress" and the status text, which follows the
// run's status. Escape and the window's back action close it only once the run is done.
class SyncProgressDialog final : public QDialog
{
    Q_OBJECT
public:
    SyncProgressDialog(Rx<QString> status, Rx<bool> done, QWidget *parent);

    [[nodiscard]] QString statusText() const;
    void reject() override;

private:
    Rx<bool> _done;
    QLabel *_status;
    RxSubscription _statusWatch;
};

// Opens the dialog over the window.
class WindowSyncProgress final : public SyncProgressPresenter
{
public:
    explicit WindowSyncProgress(QWidget *window);

    void open(Rx<QString> status, Rx<bool> done) override;
    void close() override;
    [[nodiscard]] SyncProgressDialog *dialog() const { return _dialog; }

private:
    QPointer<QWidget> _window;
    QPointer<SyncProgressDialog> _dialog;
};

} // namespace kestrine
