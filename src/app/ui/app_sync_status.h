#pragma once

#include "uikit/sync_status_icon.h"

namespace kestrine {

// The sync icon's values as the running application holds them: the registered session state,
// the application controller's sync-ready flag and the registered list sync's running flag.
class AppSyncStatus final : public SyncStatusSource
{
public:
    [[nodiscard]] std::optional<Rx<bool>> sessionExpired() const override;
    [[nodiscard]] Rx<bool> syncServiceReady() const override;
    [[nodiscard]] Rx<bool> listSyncing() const override;
};

} // namespace kestrine
