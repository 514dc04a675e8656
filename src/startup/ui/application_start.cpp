/*
 * Creates the main window and runs start-up as one coroutine begun from the event loop.
 * createMainWindow places a styled placeholder page in a QStackedWidget. startApplication posts a
 * zero-delay timer whose handler finds that stack and keeps the task of start in startUp(). start
 * then goes through its steps in a fixed order. It finishes by adding the root view, which becomes
 * current once the first frame is released, and by launching the network step and the reconnect
 * listener in the background. finishApplication gives pending list writes a bounded wait before
 * logging shuts down.
 */
#include "startup/ui/application_start.h"

#include "app/ui/app_sync_status.h"
#include "app/ui/home_routes.h"
#include "calculator/ui/mathhammer_routes.h"
#include "cloud/ui/sync_progress_dialog.h"
#include "data_updates/update_service.h"
#include "editor/ui/editor_routes.h"
#include "export/ui/deep_link_channel.h"
#include "export/ui/export_registration.h"
#include "foundation/background_task.h"
#include "foundation/fatal_signal_log.h"
#include "foundation/keychain_secure_store.h"
#include "foundation/lifecycle_service.h"
#include "foundation/logging_service.h"
#include "foundation/pending_writes.h"
#include "foundation/preference_store.h"
#include "foundation/services.h"
#include "foundation/storage_core.h"
#include "foundation/system_proxy.h"
#include "foundation/ui/widget_platform_dialogs.h"
#include "reference/ui/reference_routes.h"
#include "shell/app_environment.h"
#include "shell/first_frame.h"
#include "shell/network_startup.h"
#include "shell/ui/pane_route_hosts.h"
#include "shell/ui/root_view.h"
#include "settings/ui/settings_routes.h"
#include "settings/ui/update_dialogs.h"
#include "startup/core_services.h"
#include "startup/local_services.h"
#include "uikit/app_colors.h"
#include "uikit/app_theme.h"
#include "uikit/layout_utils.h"
#include "viewer/ui/viewer_routes.h"

#include <QApplication>
#include <QDir>
#include <QMainWindow>
#include <QStackedWidget>
#include <QSysInfo>
#include <QTimer>

#include <qcoro/qcorotask.h>

namespace kestrine {

namespace {

QString currentThemeName()
{
    // Yields an empty string when no theme name is set.
    return AppColors::currentThemeName().value_or(QString());
}

// The window shows at once, over a plain page that stands for the held first frame; the root view
// replaces it when the first tab's root releases the frame.
QCoro::Task<> configureDesktopWindow(QMainWindow *window)
{
    // A minimized window is brought back with showNormal, since show alone would leave it
    // minimized.
    if (window->isMinimized())
        window->showNormal();
    else
        window->show();
    window->raise();
    window->activateWindow();
    co_return;
}

QCoro::Task<> loadEnvironment()
{
    // The .env file is looked for in the directory of the executable, not in the working
    // directory.
    co_await AppEnvironment::load(QDir(QCoreApplication::applicationDirPath())
                                      .filePath(QStringLiteral(".env")));
}

QCoro::Task<> initializeCoreServices(std::shared_ptr<WidgetPlatformDialogs> dialogs,
                                     std::shared_ptr<SecureStore> secureStore)
{
    CoreServiceInputs inputs;
    inputs.dialogs = std::move(dialogs);
    // A null store falls back to the desktop keychain under the name "Kestrine".
    inputs.secureStore = secureStore ? std::move(secureStore)
                                     : std::make_shared<KeychainSecureStore>(QStringLiteral("Kestrine"));
    inputs.currentThemeName = currentThemeName;
    inputs.applyTheme = AppColors::applyTheme;
    co_await kestrine::initializeCoreServices(std::move(inputs));
}

// The split panes reach the shell's navigation through these; the Build tab's root runs the
// application's update check through the update prompt.
void registerWindowServices(QMainWindow *window)
{
    Services::add<PaneHostRegistry>(std::make_shared<PaneRouteHosts>());
    Services::add<PaneFullScreenOpener>(std::make_shared<NavigationFullScreenOpener>());
    Services::add<AppUpdateCheck>(
        std::make_shared<UpdateDialogs>(std::make_shared<const UpdateService>(), window));
    Services::add<SyncProgressPresenter>(std::make_shared<WindowSyncProgress>(window));
    Services::add<SyncStatusSource>(std::make_shared<AppSyncStatus>());
}

// A change of the theme rebuilds the look of every view, and so does a change of the font size.
void watchAppearance()
{
    AppColors::registerThemeChangeCallback(applyAppTheme);
    // A function-local static keeps the subscription alive after this returns; each font-size
    // change reapplies the whole theme.
    static RxSubscription fontScaleWatcher;
    fontScaleWatcher = PreferenceStore::to()
                           .doubleRx(Prefs::fontSizeMultiplier)
                           .subscribe(qApp, [](double) { applyAppTheme(); });
}

// Each area's screens join the route tables here, one line per area.
void installScreenPages()
{
    installShellPages();
    registerHomeRoutes();
    registerEditorRoutes();
    registerViewerRoutes();
    registerMathhammerRoutes();
    registerSettingsRoutes();
    registerReferenceRoutes();
}

void showRootView(QStackedWidget *content)
{
    installScreenPages();
    auto *root = new RootView;
    content->addWidget(root);
    // When the first frame is not held, the root view becomes current at once and no watcher is
    // set up.
    if (!FirstFrame::isHeld()) {
        content->setCurrentWidget(root);
        return;
    }
    static RxSubscription frameWatcher;
    // content is the subscription's context object; only a true value switches pages, so the
    // placeholder stays until the release.
    frameWatcher = FirstFrame::released().subscribe(content, [content, root](bool released) {
        if (released)
            content->setCurrentWidget(root);
    });
}

NetworkStartup &networkStartup()
{
    // Built on the first call and shared by the start-up and the reconnect listener, so both drive
    // the same registrations and the same after-pass hook.
    static NetworkStartup startup(networkServiceRegistrations(), keepPicturesInstalled);
    return startup;
}

ConnectivityReconnectListener &reconnectListener()
{
    // Each reconnect runs the network services' initialization again as a background task.
    static ConnectivityReconnectListener listener([] {
        startInBackground(networkStartup().initializeNetworkServices(),
                          QStringLiteral("NetworkStartup"));
    });
    return listener;
}

QCoro::Task<> start(QMainWindow *window, QStackedWidget *content, std::shared_ptr<SecureStore> secureStore)
{
    try {
        FatalSignalLog::install();
        installPathProviderStorageResolver();
        FirstFrame::hold();
        LoggingService::initialize();
        LoggingService::info(QStringLiteral("App starting - linux ") + QSysInfo::kernelVersion());
        AppLifecycle::instance().attachToApplication();
        // The proxy read begins here, because QCoro tasks run eagerly up to their first
        // suspension. It is only awaited after the window shows, so the two overlap.
        QCoro::Task<std::optional<SystemProxy>> proxy = SystemProxy::read();

        co_await configureDesktopWindow(window);
        const std::optional<SystemProxy> found = co_await std::move(proxy);
        if (found)
            SystemProxyOverrides::install(std::make_shared<const SystemProxyOverrides>(*found));
        co_await loadEnvironment();
        registerDeepLinks();
        co_await initializeCoreServices(std::make_shared<WidgetPlatformDialogs>(window), std::move(secureStore));
        registerWindowServices(window);
        // Index 0 of the arguments is the program path, so mid(1) passes only the real arguments
        // to the deep-link channel.
        registerExportServices(DeepLinkChannel::linksIn(QCoreApplication::arguments().mid(1)));
        AppColors::loadSavedTheme();
        co_await WideLayoutPreference::load();
        watchAppearance();
        applyAppTheme();
        showRootView(content);
        startInBackground(networkStartup().initializeInBackground(),
                          QStringLiteral("NetworkStartup"));
        startInBackground(reconnectListener().start(), QStringLiteral("ConnectivityListener"));
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("Start-up failed"), error);
        window->show();
    }
}

// The start-up of this process; it lives until the process ends.
QCoro::Task<> &startUp()
{
    static QCoro::Task<> task;
    return task;
}

} // namespace

std::unique_ptr<QMainWindow> createMainWindow()
{
    QApplication::setApplicationName(QStringLiteral("Kestrine"));
    QApplication::setApplicationVersion(QStringLiteral(KESTRINE_VERSION));
    auto window = std::make_unique<QMainWindow>();
    window->setWindowTitle(QStringLiteral("Kestrine"));
    window->resize(1200, 800);
    auto *content = new QStackedWidget(window.get());
    auto *held = new QWidget(content);
    // The object name and WA_StyledBackground let a style sheet paint this page's background;
    // without the attribute a plain QWidget ignores background rules.
    held->setObjectName(QStringLiteral("page"));
    held->setAttribute(Qt::WA_StyledBackground);
    content->addWidget(held);
    window->setCentralWidget(content);
    // Applied here so the window is styled before start runs; start applies it again after loading
    // the saved theme.
    applyAppTheme();
    return window;
}

void startApplication(QMainWindow &window, std::shared_ptr<SecureStore> secureStore)
{
    // The zero timer fires only once the event loop runs. The window is the context object, so the
    // handler is dropped if the window is destroyed first. secureStore is captured by value and
    // handed on to start.
    QTimer::singleShot(0, &window, [&window, secureStore] {
        // The central widget is the QStackedWidget set by createMainWindow; any other widget type
        // would give null here.
        auto *content = qobject_cast<QStackedWidget *>(window.centralWidget());
        startUp() = start(&window, content, secureStore);
    });
}

void finishApplication()
{
    constexpr std::chrono::seconds kWriteLimit{10};
    // finishPendingWrites waits at most ten seconds. On false, the warning names how many writes
    // are still running, and logging shuts down either way.
    if (!finishPendingWrites(kWriteLimit))
        LoggingService::warning(QStringLiteral("Quit with %1 list writes still running").arg(PendingWrite::running()));
    LoggingService::shutdown();
}

} // namespace kestrine
