#include "data_updates/github_service.h"
#include "foundation/keychain_secure_store.h"
#include "foundation/lifecycle_service.h"
#include "foundation/logging_service.h"
#include "foundation/platform_service.h"
#include "foundation/preference_store.h"
#include "foundation/secure_storage_legacy_settings.h"
#include "foundation/secure_storage_service.h"
#include "foundation/services.h"
#include "foundation/storage_core.h"
#include "foundation/ui/message_bar_overlay.h"
#include "foundation/ui/widget_platform_dialogs.h"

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

QCoro::Task<> start(QMainWindow *window)
{
    try {
        installPathProviderStorageResolver();
        LoggingService::initialize();
        LoggingService::info(QStringLiteral("App starting - linux ")
                             + QSysInfo::kernelVersion());
        AppLifecycle::instance().attachToApplication();

        auto dialogs = std::make_shared<WidgetPlatformDialogs>(window);
        window->show();
        co_await initializeCoreServices(dialogs);
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("Start-up failed"), error);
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

    QCoro::Task<> startup;
    QTimer::singleShot(0, &window, [&] { startup = start(&window); });
    const int status = QApplication::exec();
    LoggingService::shutdown();
    return status;
}
