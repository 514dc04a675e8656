#pragma once

#include <QMetaObject>
#include <QObject>
#include <QString>

namespace kestrine {

// In declared order.
enum class AppLifecycleState {
    Detached,
    Resumed,
    Inactive,
    Hidden,
    Paused,
};

// "AppLifecycleState.paused" and so on, as logged.
QString appLifecycleStateText(AppLifecycleState state);
AppLifecycleState appLifecycleStateFromQt(Qt::ApplicationState state);

// The process's source of lifecycle changes. attachToApplication() follows the GUI application's
// state and its quitting; without a GUI application the changes come only through notify().
class AppLifecycle final : public QObject
{
    Q_OBJECT
public:
    static AppLifecycle &instance();

    void attachToApplication();
    void notify(AppLifecycleState state);

Q_SIGNALS:
    void stateChanged(kestrine::AppLifecycleState state);

private Q_SLOTS:
    void onApplicationStateChanged(Qt::ApplicationState state);

private:
    bool _attached = false;
};

// What the lifecycle service needs of the application controller.
class LifecycleController
{
public:
    virtual ~LifecycleController() = default;

    [[nodiscard]] virtual bool isReloadingLists() const = 0;
    [[nodiscard]] virtual bool isBackgroundSyncRunning() const = 0;
    // True when the list sync service is registered and syncing.
    [[nodiscard]] virtual bool isListSyncing() const = 0;
    // Appends a line to the controller's plain application log; never fails.
    virtual void logToFile(const QString &text) = 0;
    virtual void checkForInterruptedOperations() = 0;
    // Returns at once; restores the account and reloads preferences and lists.
    virtual void handleAppResumed() = 0;
};

// Logs each lifecycle change and tells the controller when the application comes back to the
// foreground. Failures of the controller are logged as warnings, never passed on.
class LifecycleService final
{
public:
    explicit LifecycleService(LifecycleController &controller,
                              AppLifecycle &source = AppLifecycle::instance());
    ~LifecycleService();
    LifecycleService(const LifecycleService &) = delete;
    LifecycleService &operator=(const LifecycleService &) = delete;

    void start();
    void stop();
    void didChangeAppLifecycleState(AppLifecycleState state);

private:
    [[nodiscard]] bool operationsOngoing() const;

    LifecycleController &_controller;
    AppLifecycle &_source;
    QMetaObject::Connection _connection;
};

} // namespace kestrine
