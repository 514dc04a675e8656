#pragma once

#include "gamedata/army_list.h"
#include "gamedata/army_list_metadata.h"
#include "gamedata/folder.h"

#include "foundation/rx.h"
#include "foundation/timestamp.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace kestrine {

// A folder list as the observable values hold it: a new handle for every change, so that a
// rename (folders compare by id) still reaches the listeners.
using FolderList = std::vector<Folder>;
using FolderListHandle = std::shared_ptr<const FolderList>;

// The folder side of the list sync service, which mirrors the folders to the server.
class ListSyncFolders
{
public:
    virtual ~ListSyncFolders() = default;

    // The sync service's own copy of every folder, the "all" folder included.
    virtual Rx<FolderListHandle> &folders() = 0;
    virtual void setLastFolderUpdate(Timestamp time) = 0;
    // Copies the controller's folders again and (re)starts the debounced upload; never fails.
    virtual void triggerFolderSync() = 0;
    // Records a folder the user deleted; failures are logged by the service, never passed on.
    virtual QCoro::Task<> handleFolderDeletion(QString folderId) = 0;
};

// What the list files, rows and folders need of the application controller. The controller
// registers itself under this type in the service registry.
class RosterController
{
public:
    virtual ~RosterController() = default;

    // Reads and parses army_lists/<id>.xml; throws "Failed to load army list: <error>".
    virtual QCoro::Task<ArmyListPtr> loadFullArmyList(QString listId) = 0;
    // Writes the list's roster file atomically; false when the save failed or was refused
    // (the controller has told the user already).
    virtual QCoro::Task<bool> saveArmyList(ArmyListPtr list) = 0;

    // The summary rows of all saved lists.
    virtual Rx<std::vector<ArmyListMetadata>> &armyListMetadata() = 0;
    // The list being edited (null when none).
    virtual Rx<ArmyListPtr> &armyList() = 0;
    // The last error to show the user.
    virtual Rx<std::optional<QString>> &errorMessage() = 0;
    // Shows a short error message bar.
    virtual void showError(const QString &title, const QString &message) = 0;

    // The list sync service in use, or null when none is set up.
    virtual ListSyncFolders *listSyncService() = 0;
    // Creates and registers the list sync service when a user is signed in.
    virtual QCoro::Task<> initializeSyncServiceIfNeeded() = 0;
    // Makes every screen built on the controller rebuild.
    virtual void requestRebuild() = 0;
};

} // namespace kestrine
