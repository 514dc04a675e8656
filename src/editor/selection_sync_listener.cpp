/*
 * Flashes recentlySynced when a list sync finishes. It subscribes to the completion flag of the
 * registered list sync, raises recentlySynced, sets the service's flag back to false and lowers
 * recentlySynced again after kFlash.
 */
#include "editor/selection_sync_listener.h"

#include "app/app_services.h"

#include "foundation/services.h"

namespace kestrine {

ListSyncService *SelectionSyncListener::service()
{
    return Services::tryFind<ListSyncService>();
}

SelectionSyncListener::SelectionSyncListener(Rx<bool> recentlySynced, QObject *parent)
    : QObject(parent)
    , _recentlySynced(std::move(recentlySynced))
{
    // With no service, or one that is not a ListSyncCompletion, the cast yields null and the
    // listener stays idle.
    auto *completion = dynamic_cast<ListSyncCompletion *>(service());
    if (!completion)
        return;
    _syncCompleted = completion->syncCompleted();
    _subscription = _syncCompleted->subscribe(this, [this](bool done) {
        if (done)
            _completed();
    });
}

void SelectionSyncListener::_completed()
{
    _recentlySynced.setValue(true);
    _syncCompleted->setValue(false);
    _reset.start(kFlash, this, [this] {
        if (_recentlySynced.value())
            _recentlySynced.setValue(false);
    });
}

} // namespace kestrine
