/*
 * Adapts the registered AppController to the ListSyncHost interface by forwarding each call to it.
 * registeredListSyncHost looks the controller up on every call and keeps one adapter per thread,
 * rebuilding it when a different controller is registered.
 */
#include "cloud/list_sync_host.h"

#include "app/app_controller.h"
#include "foundation/services.h"

namespace kestrine {

namespace {

class AppControllerHost final : public ListSyncHost
{
public:
    explicit AppControllerHost(AppController &controller)
        : _controller(controller)
    {
    }

    Rx<FolderListHandle> &folders() override { return _controller.folders(); }
    QCoro::Task<> saveFolders(bool updateTimestamp) override
    {
        return _controller.saveFolders(updateTimestamp);
    }
    Rx<std::vector<ArmyListMetadata>> &armyListMetadata() override
    {
        return _controller.armyListMetadata();
    }
    QCoro::Task<> refreshArmyListMetadata() override { return _controller.refreshArmyListMetadata(); }
    // Always passes true to the controller's loadArmyLists.
    QCoro::Task<> loadArmyLists() override { return _controller.loadArmyLists(true); }
    QSet<QString> corruptListIds() override { return _controller.corruptListIds.value(); }

    AppController &_controller;
};

} // namespace

ListSyncHost *registeredListSyncHost()
{
    // Each thread keeps its own adapter; a returned pointer lasts until a later call on that
    // thread replaces the adapter.
    thread_local std::unique_ptr<AppControllerHost> host;
    AppController *controller = Services::tryFind<AppController>();
    if (!controller)
        return nullptr;
    // Compares addresses, so a newly registered controller never gets an adapter still bound to
    // the old one.
    if (!host || &host->_controller != controller)
        host = std::make_unique<AppControllerHost>(*controller);
    return host.get();
}

} // namespace kestrine
