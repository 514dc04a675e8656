/*
 * Answers the sync icon's three questions by looking up registered services on every call. A
 * missing session state gives no value and a missing controller gives false, but a missing list
 * sync throws StateError.
 */
#include "app/ui/app_sync_status.h"

#include "app/app_controller.h"
#include "app/app_services.h"
#include "app/auth_session_state.h"
#include "foundation/errors.h"
#include "foundation/services.h"

namespace kestrine {

std::optional<Rx<bool>> AppSyncStatus::sessionExpired() const
{
    if (auto *session = Services::tryFind<AuthSessionState>())
        return session->expired;
    return std::nullopt;
}

Rx<bool> AppSyncStatus::syncServiceReady() const
{
    if (auto *controller = Services::tryFind<AppController>())
        return controller->isSyncServiceReady;
    return Rx<bool>(false);
}

Rx<bool> AppSyncStatus::listSyncing() const
{
    auto *sync = Services::tryFind<ListSyncService>();
    if (!sync)
        throw StateError(QStringLiteral("ListSyncService is not registered"));
    return sync->isSyncing();
}

} // namespace kestrine
