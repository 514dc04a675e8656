/*
 * Subscribes to the registered list sync's completion flag and turns each report of a finished
 * sync into a short raise of recentlySynced.
 */
#include "editor/sync_flash_listener.h"

#include "editor/editor_list_sync.h"

#include "app/app_services.h"

#include "foundation/services.h"

namespace kestrine {

ListSyncService *SyncFlashListener::service()
{
    return Services::tryFind<ListSyncService>();
}

SyncFlashListener::SyncFlashListener(Rx<bool> recentlySynced, QObject *parent)
    : QObject(parent)
    , _recentlySynced(std::move(recentlySynced))
{
    auto *completion = dynamic_cast<ListSyncCompletion *>(service());
    if (!completion)
        return;
    _syncCompleted = completion->syncCompleted();
    _subscription = _syncCompleted->subscribe(this, [this](bool done) {
        if (done)
            _completed();
    });
}

void SyncFlashListener::_completed()
{
    _recentlySynced.setValue(true);
    // Resetting the service's flag readies it for the next completion report.
    _syncCompleted->setValue(false);
    _reset.start(kFlash, this, [this] {
        // Lowers the value only while it is still raised, so a value already cleared elsewhere is
        // not set again.
        if (_recentlySynced.value())
            _recentlySynced.setValue(false);
    });
}

} // namespace kestrine
