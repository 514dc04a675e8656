#pragma once

#include "gamedata/army_list_metadata.h"
#include "gamedata/roster_controller.h"

#include "foundation/rx.h"

#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <vector>

namespace kestrine {

// What list sync needs of the application controller: its folders, its list rows and its scans.
class ListSyncHost
{
public:
    virtual ~ListSyncHost() = default;
    virtual Rx<FolderListHandle> &folders() = 0;
    // Writes folders.json; throws when the write failed.
    virtual QCoro::Task<> saveFolders(bool updateTimestamp) = 0;
    virtual Rx<std::vector<ArmyListMetadata>> &armyListMetadata() = 0;
    // Never throws.
    virtual QCoro::Task<> refreshArmyListMetadata() = 0;
    virtual QCoro::Task<> loadArmyLists() = 0;
    // The list files the last scan could not read.
    [[nodiscard]] virtual QSet<QString> corruptListIds() = 0;
};

// The registered application controller as the host; null while none is registered.
[[nodiscard]] ListSyncHost *registeredListSyncHost();

} // namespace kestrine
