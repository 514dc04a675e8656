#pragma once

#include <QWidget>

#include <memory>

class QLabel;
class QPushButton;
class QCheckBox;

namespace kestrine {

class AppController;
class ListSyncService;
class SettingsAccountSession;

// The "List Sync" content: the paused notice while the session is expired, the waiting state
// until a list sync service exists, else the status, the last sync time, the automatic-sync
// switch and "Sync Now" (which does nothing while a sync runs).
class SettingsSyncView final : public QWidget
{
    Q_OBJECT
public:
    SettingsSyncView(AppController &controller, std::shared_ptr<SettingsAccountSession> session,
                     QWidget *parent = nullptr);

    [[nodiscard]] QString statusText() const;
    [[nodiscard]] QString lastSyncedText() const;
    [[nodiscard]] QCheckBox *automaticSwitch() const { return _automatic; }
    [[nodiscard]] QPushButton *syncNowButton() const { return _syncNow; }
    [[nodiscard]] bool showsPausedNotice() const;
    // Starts a manual sync unless one runs; true when one was started.
    bool syncNow();
    // Refreshes which state shows; the section calls it when the sync service may have changed.
    void refresh();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void inkSyncNowIcon();
    void watchService(ListSyncService *service);
    void initializeSync();

    AppController &_controller;
    std::shared_ptr<SettingsAccountSession> _session;
    ListSyncService *_watched = nullptr;
    QWidget *_paused;
    QWidget *_waiting;
    QWidget *_content;
    QLabel *_statusIcon;
    QLabel *_status;
    QLabel *_lastSynced;
    QCheckBox *_automatic;
    QPushButton *_syncNow;
    QWidget *_serviceWatch = nullptr;
};

// The blocking dialog over the first sync after a sign-in: it closes itself once no sync runs,
// and while no list sync service exists it waits for the sign-in to close it.
void showSyncModal();

} // namespace kestrine
