/*
 * Test doubles for the roster controller and its folder sync. FakeListSyncFolders counts sync
 * triggers and records folder deletions and the last update time. FakeRosterController keeps saved
 * lists as roster XML in a hash keyed by list id: saving stores ArmyListParser::generateXml output
 * and loading parses it back, so a save followed by a load round-trips a list through the real XML
 * code. Tests set files, failSaves and sync directly, then read the counters and shownErrors
 * afterwards.
 */
#pragma once

#include "gamedata/roster_controller.h"
#include "gamedata/roster_xml.h"

#include "foundation/errors.h"

#include <QHash>

namespace kestrine::test {

// The folder side of a list sync service that records what it was told.
class FakeListSyncFolders final : public ListSyncFolders
{
public:
    Rx<FolderListHandle> &folders() override { return _folders; }
    void setLastFolderUpdate(Timestamp time) override { lastFolderUpdate = time; }
    void triggerFolderSync() override { ++triggers; }
    QCoro::Task<> handleFolderDeletion(QString folderId) override
    {
        deletedFolderIds.append(folderId);
        co_return;
    }

    std::optional<Timestamp> lastFolderUpdate;
    int triggers = 0;
    QStringList deletedFolderIds;

private:
    // Holds a default-constructed folder list rather than a null handle.
    Rx<FolderListHandle> _folders{std::make_shared<const FolderList>()};
};

// A controller whose saved lists live in memory as roster XML.
class FakeRosterController final : public RosterController
{
public:
    QCoro::Task<ArmyListPtr> loadFullArmyList(QString listId) override
    {
        // An unknown id raises IoError instead of yielding a null list.
        if (!files.contains(listId))
            throw IoError(QStringLiteral("Failed to load army list: no file"));
        co_return std::make_shared<ArmyList>(ArmyListParser::parseArmyList(files.value(listId)));
    }
    QCoro::Task<bool> saveArmyList(ArmyListPtr list) override
    {
        // With failSaves set, nothing is stored and false is returned, which lets tests drive the
        // failure path.
        if (failSaves)
            co_return false;
        files.insert(list->id, ArmyListParser::generateXml(*list));
        co_return true;
    }
    Rx<std::vector<ArmyListMetadata>> &armyListMetadata() override { return _rows; }
    Rx<ArmyListPtr> &armyList() override { return _edited; }
    Rx<std::optional<QString>> &errorMessage() override { return _error; }
    void showError(const QString &title, const QString &message) override
    {
        shownErrors.append(title + QStringLiteral(": ") + message);
    }
    // Returns whatever the test put in sync, which is nullptr by default.
    ListSyncFolders *listSyncService() override { return sync; }
    QCoro::Task<> initializeSyncServiceIfNeeded() override
    {
        ++syncInitializations;
        co_return;
    }
    void requestRebuild() override { ++rebuilds; }

    QHash<QString, QString> files;
    bool failSaves = false;
    QStringList shownErrors;
    ListSyncFolders *sync = nullptr;
    int syncInitializations = 0;
    int rebuilds = 0;

private:
    Rx<std::vector<ArmyListMetadata>> _rows;
    Rx<ArmyListPtr> _edited;
    Rx<std::optional<QString>> _error;
};

} // namespace kestrine::test
