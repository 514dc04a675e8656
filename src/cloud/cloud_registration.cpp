/*
 * Wires the cloud implementations into the shared Services registry. Each interface is registered
 * only when nothing is registered for it yet, so whatever was added first stays in place.
 */
#include "cloud/cloud_registration.h"

#include "app/account_service.h"
#include "cloud/cloud_list_sync.h"
#include "cloud/firebase_account_service.h"
#include "cloud/integration_visibility.h"
#include "cloud/list_sync_api_client.h"
#include "cloud/preference_api_client.h"
#include "cloud/preference_sync.h"
#include "foundation/services.h"

namespace kestrine {

void installCloudAccount()
{
    // The lambda runs on each call of the maker, not here. Each call makes a new account, and only
    // the first one made while no GithubTokenSource exists is registered as it.
    setAccountServiceMaker([]() -> std::shared_ptr<FirebaseRestService> {
        auto account = std::make_shared<FirebaseAccountService>();
        if (!Services::has<GithubTokenSource>())
            Services::add<GithubTokenSource>(account);
        return account;
    });
    if (!Services::has<IntegrationVisibilityService>())
        Services::add<IntegrationVisibilityService>(
            std::make_shared<FirestoreIntegrationVisibility>());
    if (!Services::has<ListSyncServiceFactory>())
        Services::add<ListSyncServiceFactory>(std::make_shared<CloudListSyncFactory>());
}

void registerListSyncApi()
{
    if (!Services::has<ListSyncApiService>())
        Services::add<ListSyncApiService>(std::make_shared<ListSyncApiClient>());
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
        // onInit runs only after the add, so the sync can already be found through Services while
        // it starts. A second call finds it registered and does not start it again.
        sync->onInit();
    }
}

} // namespace kestrine
