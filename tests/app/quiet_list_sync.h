/*
 * Gives ListSyncService an implementation in which every task finishes at once and every action
 * does nothing. Each observable getter returns a protected Rx member that starts empty or false,
 * except automatic sync, which starts true. Subclasses override only the calls their test watches
 * and can reach these values directly. setAutomaticSyncEnabled is the only setter that changes
 * state, so automaticSyncEnabled reports the last value set.
 */
#pragma once

#include "app/app_services.h"

namespace kestrine::test {

// A list sync that answers everything with nothing; fakes override what their test watches.
class QuietListSync : public ListSyncService
{
public:
    Rx<FolderListHandle> &folders() override { return _folders; }
    void setLastFolderUpdate(Timestamp) override {}
    void triggerFolderSync() override {}
    QCoro::Task<> handleFolderDeletion(QString) override { co_return; }
    QCoro::Task<> init() override { co_return; }
    void startSyncTimer() override {}
    void stopSyncTimer() override {}
    QCoro::Task<> syncAll() override { co_return; }
    Rx<bool> &isSyncing() override { return _syncing; }
    Rx<QSet<QString>> &pendingSyncs() override { return _pending; }
    Rx<QSet<QString>> &deletedLists() override { return _deleted; }
    Rx<QMap<QString, Timestamp>> &lastModifiedTimes() override { return _times; }
    QCoro::Task<> markListModified(QString, std::optional<Timestamp>, bool) override { co_return; }
    QCoro::Task<> markListDeleted(QString) override { co_return; }
    QCoro::Task<> recoverCorruptLists(QStringList) override { co_return; }
    // Always yields false.
    QCoro::Task<bool> syncListsWithFeedback() override { co_return false; }
    QCoro::Task<> setAutomaticSyncEnabled(bool enabled) override
    {
        _automatic.setValue(enabled);
        co_return;
    }
    Rx<bool> &automaticSyncEnabled() override { return _automatic; }
    Rx<QString> &lastSyncTime() override { return _lastSync; }

protected:
    // Starts as a shared empty folder list, not a null handle, so readers can dereference
    // folders().value() at once.
    Rx<FolderListHandle> _folders{std::make_shared<const FolderList>()};
    Rx<bool> _syncing{false};
    Rx<QSet<QString>> _pending;
    Rx<QSet<QString>> _deleted;
    Rx<QMap<QString, Timestamp>> _times;
    Rx<bool> _automatic{true};
    Rx<QString> _lastSync;
};

} // namespace kestrine::test
