#include "cloud/cloud_registration.h"

#include "app/account_service.h"
#include "cloud/firebase_account_service.h"
#include "cloud/integration_visibility.h"
#include "cloud/preference_api_client.h"
#include "cloud/preference_sync.h"
#include "foundation/services.h"

namespace kestrine {

void installCloudAccount()
{
    setAccountServiceMaker([]() -> std::shared_ptr<FirebaseRestService> {
        auto account = std::make_shared<FirebaseAccountService>();
        if (!Services::has<GithubTokenSource>())
            Services::add<GithubTokenSource>(account);
        return account;
    });
    if (!Services::has<IntegrationVisibilityService>())
        Services::add<IntegrationVisibilityService>(
            std::make_shared<FirestoreIntegrationVisibility>());
}

void registerPreferenceApi()
{
    if (!Services::has<PreferenceApiService>())
        Services::add<PreferenceApiService>(std::make_shared<PreferenceApiClient>());
}

void registerPreferenceSync()
{
    if (!Services::has<PreferenceSyncService>()) {
        auto sync = std::make_shared<CloudPreferenceSync>();
        Services::add<PreferenceSyncService>(sync);
        sync->onInit();
    }
}

} // namespace kestrine
