#pragma once

#include "data_updates/update_service.h"
#include "shell/shell_links.h"

#include <QDialog>
#include <QPointer>

#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;

namespace kestrine {

// The announcement of a newer release: the two versions, the patch-notes link, "Later" and
// "Update Now". It stays open under the confirmation, progress and error dialogs.
class UpdateAvailableDialog final : public QDialog
{
    Q_OBJECT
public:
    UpdateAvailableDialog(UpdateCheckResult result, std::shared_ptr<const UpdateService> service,
                          QWidget *parent = nullptr);

    [[nodiscard]] QPushButton *updateButton() const { return _update; }
    [[nodiscard]] QPushButton *laterButton() const { return _later; }

    static const QString kNoAppImageText;

private:
    void startUpdate();

    UpdateCheckResult _result;
    std::shared_ptr<const UpdateService> _service;
    QPushButton *_later;
    QPushButton *_update;
};

// Shows where the new AppImage goes before anything is downloaded.
class UpdateConfirmDialog final : public QDialog
{
    Q_OBJECT
public:
    UpdateConfirmDialog(const UpdateCheckResult &result, const QString &appImagePath, QWidget *parent);
    [[nodiscard]] QPushButton *updateButton() const { return _update; }

private:
    QPushButton *_update;
};

// The download and installation; it refuses Esc and is closed only through its own handle.
class UpdateProgressDialog final : public QDialog
{
    Q_OBJECT
public:
    explicit UpdateProgressDialog(QWidget *parent);
    void setProgress(const QString &message, std::optional<double> fraction);
    [[nodiscard]] QString text() const;
    [[nodiscard]] QProgressBar *bar() const { return _bar; }
    // Closes the dialog for good.
    void finish();

    void reject() override;

private:
    QProgressBar *_bar;
    QLabel *_text;
    bool _finished = false;
};

// "Update Error": the message, "Open download page" and "OK".
class UpdateErrorDialog final : public QDialog
{
    Q_OBJECT
public:
    UpdateErrorDialog(const QString &message, QWidget *parent);
    [[nodiscard]] QString message() const;

private:
    QLabel *_message;
};

// The application's update check and its dialogs, as the shell and the about screen call them.
class UpdateDialogs final : public AppUpdateCheck
{
public:
    explicit UpdateDialogs(std::shared_ptr<const UpdateService> service, QWidget *window = nullptr);

    QCoro::Task<bool> checkForUpdates() override;
    // Checks once more, then opens the announcement when an update is still available.
    void showUpdateDialog() override;
    // Opens the moved notice when the update service reports a former installation folder (never
    // on Linux).
    void showMovedNoticeIfNeeded() override;

    // Shows the progress dialog over context while action runs; a failure closes it and shows the
    // error dialog.
    static QCoro::Task<> runWithProgress(QPointer<QWidget> context,
                                         std::function<QCoro::Task<>(UpdateProgress)> action);
    static UpdateErrorDialog *showErrorDialog(QWidget *context, const QString &message);

private:
    static QCoro::Task<> showWhenAvailable(std::shared_ptr<const UpdateService> service, QPointer<QWidget> window,
                                           bool hasWindow);
    static QCoro::Task<> showMovedNotice(std::shared_ptr<const UpdateService> service, QPointer<QWidget> window);

    std::shared_ptr<const UpdateService> _service;
    QPointer<QWidget> _window;
};

} // namespace kestrine
