#include "app/account_service.h"

#include "foundation/errors.h"
#include "foundation/services.h"

namespace kestrine {

FirebaseRestService &accountService()
{
    if (FirebaseRestService *registered = Services::tryFind<FirebaseRestService>())
        return *registered;
    auto local = std::make_shared<LocalAccountService>();
    Services::add<FirebaseRestService>(local);
    return *local;
}

QCoro::Task<std::optional<Json>> LocalAccountService::getCurrentUser()
{
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> LocalAccountService::refreshIdToken()
{
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> LocalAccountService::getSharedListRoster(QString)
{
    throw IoError(QStringLiteral("Shared lists need a signed-in account"));
    co_return std::nullopt;
}

} // namespace kestrine
