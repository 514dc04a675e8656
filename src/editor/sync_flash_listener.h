#pragma once

#include "foundation/clock.h"
#include "foundation/rx.h"

#include <QObject>

#include <optional>

namespace kestrine {

class ListSyncService;

// Raises recentlySynced for one second each time the registered list sync reports a finished
// sync, and sets the service's flag back. Does nothing while no list sync is registered.
class SyncFlashListener final : public QObject
{
public:
    static constexpr std::chrono::milliseconds kFlash{1000};

    SyncFlashListener(Rx<bool> recentlySynced, QObject *parent);

    // The registered list sync, or null.
    [[nodiscard]] static ListSyncService *service();

private:
    void _completed();

    Rx<bool> _recentlySynced;
    // Shares the service's flag, so it stays valid if the service is replaced.
    std::optional<Rx<bool>> _syncCompleted;
    RxSubscription _subscription;
    ClockTimer _reset;
};

} // namespace kestrine
