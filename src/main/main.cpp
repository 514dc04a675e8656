#include "data_updates/github_service.h"
#include "foundation/keychain_secure_store.h"
#include "foundation/lifecycle_service.h"
#include "foundation/logging_service.h"
#include "foundation/platform_service.h"
#include "foundation/preference_effects.h"
#include "foundation/preference_store.h"
#include "foundation/secure_storage_legacy_settings.h"
#include "foundation/secure_storage_service.h"
#include "foundation/services.h"
#include "foundation/storage_core.h"
#include "foundation/ui/message_bar_overlay.h"
#include "foundation/ui/widget_platform_dialogs.h"
#include "uikit/app_colors.h"
#include "uikit/app_theme.h"
#include "uikit/layout_utils.h"

#include <QApplication>
#include <QMainWindow>
#include <QSysInfo>
#include <QTimer>

#include <qcoro/qcorotask.h>

namespace {

using namespace kestrine;

// Registers the core services that exist so far, in their start-up order.
QCoro::Task<> initializeCoreServices(std::shared_ptr<WidgetPlatformDialogs> dialogs)
{
    Services::add(std::make_shared<PlatformService>(std::move(dialogs)));
    Services::add(std::make_shared<GitHubService>());

    auto secureStorage = std::make_shared<SecureStorageService>();
    co_await secureStorage->init(
        std::make_shared<KeychainSecureStore>(QStringLiteral("Kestrine")));
    Services::add(secureStorage);
    Services::add<LegacySecureSettings>(
        std::make_shared<SecureStorageLegacySettings>(secureStorage));

    auto preferences = std::make_shared<PreferenceStore>();
    co_await preferences->load();
    Services::add(preferences);
}

QString currentThemeName()
{
    return AppColors::currentThemeName().value_or(QString());
}

// The saved theme and layout flag, so that the window opens in the user's colours; later changes
// of the theme preference (sync, settings) and of the font size re-apply the application theme.
QCoro::Task<> applySavedAppearance()
{
    AppColors::registerThemeChangeCallback(applyAppTheme);
    AppColors::loadSavedTheme();
    co_await WideLayoutPreference::load();
    PreferenceEffects::install(PreferenceStore::to(), currentThemeName, AppColors::applyTheme);
    static RxSubscription fontScaleWatcher;
    fontScaleWatcher = PreferenceStore::to()
                           .doubleRx(Prefs::fontSizeMultiplier)
                           .subscribe(qApp, [](double) { applyAppTheme(); });
}

QCoro::Task<> start(QMainWindow *window)
{
    try {
        installPathProviderStorageResolver();
        LoggingService::initialize();
        LoggingService::info(QStringLiteral("App starting - linux ")
                             + QSysInfo::kernelVersion());
        AppLifecycle::instance().attachToApplication();

        // The window shows before the services start, as the secret service may be slow to
        // answer; the saved theme replaces the default one once preferences are loaded.
        window->show();
        auto dialogs = std::make_shared<WidgetPlatformDialogs>(window);
        co_await initializeCoreServices(dialogs);
        co_await applySavedAppearance();
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("Start-up failed"), error);
        window->show();
    }
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kestrine"));
    QApplication::setApplicationVersion(QStringLiteral(KESTRINE_VERSION));

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Kestrine"));
    window.resize(1200, 800);
    window.setCentralWidget(new QWidget(&window));
    new MessageBarOverlay(window.centralWidget());
    applyAppTheme();

    QCoro::Task<> startup;
    QTimer::singleShot(0, &window, [&] { startup = start(&window); });
    const int status = QApplication::exec();
    LoggingService::shutdown();
    return status;
}
