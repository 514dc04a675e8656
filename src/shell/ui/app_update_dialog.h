#pragma once

#include "data_updates/update_service.h"
#include "shell/shell_links.h"

#include <QDialog>
#include <QPointer>

#include <memory>

class QLabel;
class QPushButton;

namespace kestrine {

// The prompt that offers a newer release of the application: the two versions, "Later" and
// "Update Now". The update replaces the running AppImage and restarts; without an AppImage it is
// refused with a message, and a failed update shows its error.
class AppUpdateDialog final : public QDialog
{
    Q_OBJECT
public:
    AppUpdateDialog(UpdateCheckResult result, std::shared_ptr<const UpdateService> service,
                    QWidget *parent = nullptr);

    [[nodiscard]] QString statusText() const;
    [[nodiscard]] QPushButton *updateButton() const { return _update; }

    static const QString kNoAppImageText;

private:
    void startUpdate();
    void showProgress(const QString &message, std::optional<double> fraction);
    void showFailure(const QString &message);
    static QCoro::Task<> install(QPointer<AppUpdateDialog> dialog,
                                 std::shared_ptr<const UpdateService> service, QString version,
                                 UpdateProgress onProgress);

    UpdateCheckResult _result;
    std::shared_ptr<const UpdateService> _service;
    QLabel *_status;
    QPushButton *_later;
    QPushButton *_update;
};

// The application's own update check for the Build tab's root: asks the update service and opens
// the update prompt over the window when a newer release is published.
class AppUpdateDialogs final : public AppUpdateCheck
{
public:
    explicit AppUpdateDialogs(std::shared_ptr<const UpdateService> service,
                              QWidget *window = nullptr);

    QCoro::Task<bool> checkForUpdates() override;
    // Checks once more, then opens the prompt when an update is still available.
    void showUpdateDialog() override;

private:
    static QCoro::Task<> showWhenAvailable(std::shared_ptr<const UpdateService> service,
                                           QPointer<QWidget> window, bool hasWindow);

    std::shared_ptr<const UpdateService> _service;
    QPointer<QWidget> _window;
};

} // namespace kestrine
