#pragma once

#include "gamedata/army_list_metadata.h"
#include "gamedata/folder.h"
#include "gamedata/roster_controller.h"

#include "foundation/rx.h"

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QString>

namespace kestrine {

// The user's folders: the observable list that the home screen shows, stored in folders.json
// (without the "all" folder) and mirrored into the list sync. One per controller. Loading never
// fails (it falls back to the list sync and at worst keeps the folders with an error message);
// saving logs, sets the controller's error message and passes the failure on.
class FolderRepository final
{
public:
    explicit FolderRepository(RosterController &controller);

    [[nodiscard]] Rx<FolderListHandle> &folders() { return _folders; }
    [[nodiscard]] const FolderList &currentFolders() const { return *_folders.value(); }
    // What the user is told about an unreadable folders.json; empty when it was read.
    [[nodiscard]] Rx<QString> &unreadableFileNotice() { return _unreadableFileNotice; }

    QCoro::Task<> loadFolders();
    QCoro::Task<> saveFolders(bool updateTimestamp = true);
    QCoro::Task<> addFolder(QString name);
    QCoro::Task<> renameFolder(QString id, QString name);
    QCoro::Task<> deleteFolder(QString id);
    QCoro::Task<> moveArmyListToFolder(ArmyListMetadata list, Folder folder);
    QCoro::Task<> removeArmyListFromFolder(QString listId, QString folderId);
    void ensureFolderSync();

    static constexpr char kFileName[] = "folders.json";
    static constexpr char kOldOrderFileName[] = "all_lists_order.json";

private:
    void setFolders(FolderList folders);
    // Reads folders.json; true when it held folders (they are now in place).
    QCoro::Task<bool> loadFromFile();
    QCoro::Task<bool> loadFromListSync();
    // Copies an unreadable folders.json to "<file>.corrupt" and tells the user.
    QCoro::Task<> keepUnreadableAside(QString path, QByteArray content);

    RosterController &_controller;
    Rx<FolderListHandle> _folders;
    // An unreadable folders.json that could not be kept aside is never replaced.
    bool _keepAsideFailed = false;
    Rx<QString> _unreadableFileNotice;
};

} // namespace kestrine
