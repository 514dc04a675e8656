#pragma once

#include "app/app_services.h"

namespace kestrine {

// The one account service of the process: the registered one, else a LocalAccountService that
// is registered on first use.
[[nodiscard]] FirebaseRestService &accountService();

// The account service of a program without the cloud account: nobody is ever signed in, no token
// is issued and shared lists cannot be fetched. Talks to no server.
class LocalAccountService final : public FirebaseRestService
{
public:
    QCoro::Task<std::optional<Json>> getCurrentUser() override;
    QCoro::Task<std::optional<QString>> refreshIdToken() override;
    void resetOfflineFlag() override {}
    // Throws IoError "Shared lists need a signed-in account".
    QCoro::Task<std::optional<QString>> getSharedListRoster(QString shareId) override;
};

} // namespace kestrine
