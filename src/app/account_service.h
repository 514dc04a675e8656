#pragma once

#include "app/app_services.h"

#include <functional>
#include <memory>

namespace kestrine {

// The one account service of the process: the registered one, else one made by the installed
// maker (a LocalAccountService when none is installed), registered on first use.
[[nodiscard]] FirebaseRestService &accountService();

// Start-up installs the maker of the real account service; null restores the local one.
void setAccountServiceMaker(std::function<std::shared_ptr<FirebaseRestService>()> maker);

// The account service of a program without the cloud account: nobody is ever signed in, no token
// is issued and shared lists cannot be fetched. Talks to no server.
class LocalAccountService final : public FirebaseRestService
{
public:
    QCoro::Task<std::optional<Json>> getCurrentUser() override;
    QCoro::Task<std::optional<QString>> refreshIdToken() override;
    void resetOfflineFlag() override {}
    // Throws IoError "Shared lists need a signed-in account".
    QCoro::Task<std::optional<SharedArmyList>> getSharedList(QString shareId) override;
};

} // namespace kestrine
