/*
 * Turns application state changes into AppLifecycleState values and reacts to them. AppLifecycle,
 * a process-wide singleton, relays the Qt application's quit signal and, for a GUI application,
 * its state changes as stateChanged; notify() emits the same signal directly. LifecycleService
 * connects to that signal in start(). For each change it logs the change to both the logging
 * service and the controller's file, runs an immediate check, then runs a per-state step.
 */
#include "foundation/lifecycle_service.h"

#include "foundation/errors.h"
#include "foundation/logging_service.h"

#include <QCoreApplication>

namespace kestrine {

namespace {

// Must only be called from inside a catch handler: the bare rethrow re-raises the exception being
// handled, so its text comes from std::exception, or is a fixed text for anything else.
QString failureText()
{
    try {
        throw;
    } catch (const std::exception &error) {
        return errorText(error);
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

} // namespace

QString appLifecycleStateText(AppLifecycleState state)
{
    switch (state) {
    case AppLifecycleState::Detached:
        return QStringLiteral("AppLifecycleState.detached");
    case AppLifecycleState::Resumed:
        return QStringLiteral("AppLifecycleState.resumed");
    case AppLifecycleState::Inactive:
        return QStringLiteral("AppLifecycleState.inactive");
    case AppLifecycleState::Hidden:
        return QStringLiteral("AppLifecycleState.hidden");
    case AppLifecycleState::Paused:
        return QStringLiteral("AppLifecycleState.paused");
    }
    return {};
}

// Qt::ApplicationActive leaves the switch and, like any value outside the listed enumerators, maps
// to Resumed.
AppLifecycleState appLifecycleStateFromQt(Qt::ApplicationState state)
{
    switch (state) {
    case Qt::ApplicationSuspended:
        return AppLifecycleState::Paused;
    case Qt::ApplicationHidden:
        return AppLifecycleState::Hidden;
    case Qt::ApplicationInactive:
        return AppLifecycleState::Inactive;
    case Qt::ApplicationActive:
        break;
    }
    return AppLifecycleState::Resumed;
}

AppLifecycle &AppLifecycle::instance()
{
    static AppLifecycle lifecycle;
    return lifecycle;
}

void AppLifecycle::attachToApplication()
{
    auto *app = QCoreApplication::instance();
    // Without an application the flag stays false, so a later call made once one exists can still
    // attach. After a successful attach, further calls do nothing and no signal is connected
    // twice.
    if (_attached || !app)
        return;
    _attached = true;
    connect(app, &QCoreApplication::aboutToQuit, this,
            [this] { notify(AppLifecycleState::Detached); });
    // Connected by name so that this logic library needs no GUI module.
    if (app->inherits("QGuiApplication"))
        connect(app, SIGNAL(applicationStateChanged(Qt::ApplicationState)), this,
                SLOT(onApplicationStateChanged(Qt::ApplicationState)));
}

void AppLifecycle::notify(AppLifecycleState state)
{
    Q_EMIT stateChanged(state);
}

void AppLifecycle::onApplicationStateChanged(Qt::ApplicationState state)
{
    notify(appLifecycleStateFromQt(state));
}

LifecycleService::LifecycleService(LifecycleController &controller, AppLifecycle &source)
    : _controller(controller)
    , _source(source)
{}

LifecycleService::~LifecycleService()
{
    stop();
}

void LifecycleService::start()
{
    // A live connection means start() already ran, and returning keeps each change from being
    // handled twice. The source is the connection's context and the lambda captures this, so
    // stop() in the destructor must disconnect before the service goes away.
    if (_connection)
        return;
    _connection =
        QObject::connect(&_source, &AppLifecycle::stateChanged, &_source,
                         [this](AppLifecycleState state) { didChangeAppLifecycleState(state); });
}

void LifecycleService::stop()
{
    // Resetting the handle lets a later start() connect again, and calling stop() twice is
    // harmless.
    QObject::disconnect(_connection);
    _connection = {};
}

bool LifecycleService::operationsOngoing() const
{
    return _controller.isReloadingLists() || _controller.isBackgroundSyncRunning() ||
           _controller.isListSyncing();
}

void LifecycleService::didChangeAppLifecycleState(AppLifecycleState state)
{
    const QString changed =
        QStringLiteral("App lifecycle state changed to: ") + appLifecycleStateText(state);
    LoggingService::info(changed);
    _controller.logToFile(changed);

    // Paused with work in progress only logs here. Resumed asks the controller about interrupted
    // operations before handleAppResumed runs in the switch below.
    try {
        if (state == AppLifecycleState::Paused && operationsOngoing()) {
            const QString line =
                QStringLiteral("Critical operations detected, attempting to prevent backgrounding");
            LoggingService::info(line);
            _controller.logToFile(line);
        } else if (state == AppLifecycleState::Resumed) {
            _controller.checkForInterruptedOperations();
        }
    } catch (...) {
        // A throwing controller call ends only this block; the per-state switch below still runs.
        LoggingService::warning(QStringLiteral("Error in immediate lifecycle handling: ") +
                                failureText());
    }

    switch (state) {
    case AppLifecycleState::Paused:
        LoggingService::info(QStringLiteral("App going to background"));
        // Operations are checked again, so a pause during ongoing work logs both the earlier line
        // and this one.
        try {
            if (operationsOngoing()) {
                const QString line = QStringLiteral(
                    "Critical operations in progress, requesting to stay in foreground");
                LoggingService::info(line);
                _controller.logToFile(line);
            }
        } catch (...) {
            LoggingService::warning(QStringLiteral("Could not request foreground: ") +
                                    failureText());
        }
        break;
    case AppLifecycleState::Hidden:
        break;
    case AppLifecycleState::Inactive:
        LoggingService::info(QStringLiteral("App becoming inactive"));
        break;
    case AppLifecycleState::Resumed: {
        const QString line = QStringLiteral("App resumed from background");
        LoggingService::info(line);
        _controller.logToFile(line);
        _controller.handleAppResumed();
        break;
    }
    case AppLifecycleState::Detached:
        LoggingService::info(QStringLiteral("App being terminated"));
        break;
    }
}

} // namespace kestrine
