/*
 * Fills the service registry at start-up in a fixed order. Rule services come first, then platform
 * dialogs and game data sources, then the storage services, each awaited before it is registered.
 * The account, reference, application controller and local services come last. Being a coroutine,
 * the function suspends at each awaited load, so callers must await the task before relying on the
 * later services. A failing key/value load is logged and the store is registered anyway; failures
 * in the other awaited steps are not caught here and end the task.
 */
#include "startup/core_services.h"

#include "startup/app_controller_link.h"
#include "startup/local_services.h"
#include "startup/reference_services.h"

#include "app/app_controller.h"
#include "app/app_services.h"
#include "cloud/cloud_registration.h"
#include "data_updates/direct_source_updater.h"
#include "data_updates/game_system_links.h"
#include "data_updates/game_system_service.h"
#include "data_updates/github_service.h"
#include "data_updates/listing_source.h"
#include "foundation/logging_service.h"
#include "foundation/plain_store.h"
#include "foundation/platform_service.h"
#include "foundation/preference_effects.h"
#include "foundation/preference_store.h"
#include "foundation/secure_storage_legacy_settings.h"
#include "foundation/secure_storage_service.h"
#include "foundation/services.h"
#include "rules/association_service.h"
#include "rules/default_build_repair.h"
#include "rules/roster_constraints_service.h"
#include "rules/rules_list_services.h"
#include "shell/app_environment.h"

namespace kestrine {

namespace {

void registerGameDataServices()
{
    GitHubSettings github;
    // The GitHub settings take their token from the GITHUB_TOKEN environment value.
    github.envToken = AppEnvironment::value(QStringLiteral("GITHUB_TOKEN"));
    auto gitHub = std::make_shared<GitHubService>(std::move(github));
    // The same GitHub instance is registered and handed to GameSystemService, so both share one
    // client.
    Services::add(gitHub);
    // The explicit type argument names the type each implementation is added under.
    Services::add<DirectEntrySource>(std::make_shared<GameSystemLinkEntries>());
    Services::add<DirectHostPlanner>(std::make_shared<DirectSourcePlanner>());
    Services::add<ListingUpdater>(std::make_shared<BsdataR2Service>());
    Services::add(std::make_shared<GameSystemService>(gitHub));
}

void registerAppController()
{
    auto controller = std::make_shared<AppController>();
    Services::add(controller);
    // The controller and its shell link are both registered before onInit runs, so anything onInit
    // looks up can already find them.
    Services::add<AppControllerLink>(std::make_shared<AppControllerShellLink>(*controller));
    controller->onInit();
}

} // namespace

QCoro::Task<> initializeCoreServices(CoreServiceInputs inputs)
{
    Services::add<ConstraintsService>(std::make_shared<RosterConstraintsService>());
    Services::add(std::make_shared<AssociationService>());
    Services::add<ListRulesServices>(std::make_shared<RulesListServices>());
    DefaultBuildRepair::install();
    Services::add(std::make_shared<PlatformService>(std::move(inputs.dialogs)));
    registerGameDataServices();

    auto secureStorage = std::make_shared<SecureStorageService>();
    // Secure storage is initialised before it is registered, so no lookup finds it half set up.
    co_await secureStorage->init(std::move(inputs.secureStore));
    Services::add(secureStorage);
    // The legacy settings wrapper reads through the same secure storage instance.
    Services::add<LegacySecureSettings>(
        std::make_shared<SecureStorageLegacySettings>(secureStorage));

    auto preferences = std::make_shared<PreferenceStore>();
    // Preferences are loaded before PreferenceEffects is installed, so the effects start from the
    // stored values.
    co_await preferences->load();
    Services::add(preferences);
    PreferenceEffects::install(*preferences, std::move(inputs.currentThemeName),
                               std::move(inputs.applyTheme));

    auto keyValues = std::make_shared<PlainStore>();
    // A failing load is logged as non-fatal, and the store is still registered below.
    try {
        co_await keyValues->load();
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("Loading the key/value store failed (non-fatal): "),
                              error);
    }
    Services::add(keyValues);

    Services::add(std::make_shared<AuthSessionState>());
    installCloudAccount();
    registerReferenceServices();
    registerAppController();
    registerLocalCoreServices();

    LoggingService::info(QStringLiteral("Core services initialized: Constraints, Platform, GitHub, "
                                        "GameSystem, SecureStorage, AppController, GameTracking"));
}

} // namespace kestrine
