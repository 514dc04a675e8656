/*
 * Picks the process's single account service and supplies a local one that has no account.
 * accountService returns the registered service when there is one, else makes one with the
 * installed maker, or a LocalAccountService when none is installed, and registers it, so later
 * calls get the same object.
 */
#include "app/account_service.h"

#include "foundation/errors.h"
#include "foundation/services.h"

namespace kestrine {

namespace {

std::function<std::shared_ptr<FirebaseRestService>()> &accountMaker()
{
    // Empty until setAccountServiceMaker installs a maker; a null maker puts it back to empty.
    static std::function<std::shared_ptr<FirebaseRestService>()> maker;
    return maker;
}

} // namespace

void setAccountServiceMaker(std::function<std::shared_ptr<FirebaseRestService>()> maker)
{
    accountMaker() = std::move(maker);
}

FirebaseRestService &accountService()
{
    if (FirebaseRestService *registered = Services::tryFind<FirebaseRestService>())
        return *registered;
    std::shared_ptr<FirebaseRestService> account =
        accountMaker() ? accountMaker()() : std::make_shared<LocalAccountService>();
    // Registering before returning makes the next call take the first branch and reuse this
    // service.
    Services::add<FirebaseRestService>(account);
    return *account;
}

QCoro::Task<std::optional<Json>> LocalAccountService::getCurrentUser()
{
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> LocalAccountService::refreshIdToken()
{
    co_return std::nullopt;
}

QCoro::Task<std::optional<SharedArmyList>> LocalAccountService::getSharedList(QString)
{
    throw IoError(QStringLiteral("Shared lists need a signed-in account"));
    co_return std::nullopt;
}

} // namespace kestrine
