/*
 * Two devices share one account, API client, in-memory server and manual clock, each with its own
 * directory and secure store. The tests drive both through saves, timed passes and full syncs.
 * They check that lists, folders, edits and deletions converge, and that when uploads conflict the
 * device adopts the server copy and reports it. They also check that an upload whose answer was
 * lost is recognised as the device's own, and that a list open in the editor is left alone until
 * it closes.
 */
#include "list_sync_fixture.h"

namespace kestrine::test {
namespace {

using namespace std::chrono_literals;

Folder folder(const QString &id, const QString &name, QStringList lists)
{
    Folder result;
    result.id = id;
    result.name = name;
    result.armyListIds = std::move(lists);
    return result;
}

// A metadata row with a fixed game system and 1000 points, enough for the controller side to hold
// a named list.
ArmyListMetadata row(const QString &id, const QString &name)
{
    ArmyListMetadata metadata;
    metadata.id = id;
    metadata.name = name;
    metadata.gameSystemName = QStringLiteral("Warhammer 40,000");
    metadata.points = 1000;
    return metadata;
}

// Two devices of one account: A and B, each with its own data directory and record.
class TwoDevices : public ListSyncFixture
{
protected:
    TwoDevices()
    {
        initialise(*a);
        initialise(*b);
        // The start-up syncs of both devices run and end.
        pass(12s);
    }

    // A list saved on a device as the controller reports it.
    void save(SyncDevice &device, const QString &id, const QString &name, bool isNew)
    {
        // The file is written before the sync is told, so whatever upload follows reads the new
        // text.
        device.writeList(id, rosterXml(name));
        drive(device.sync->markListModified(id, std::nullopt, isNew));
    }

    // Both devices are made through the fixture. Their online check therefore reads the fixture's
    // online flag, and they share its account and API client.
    std::unique_ptr<SyncDevice> a = makeDevice();
    std::unique_ptr<SyncDevice> b = makeDevice();
};

TEST_F(TwoDevices, ListsFoldersEditsAndDeletionsConverge)
{
    // A new list goes up at once and reaches B's next sync.
    save(*a, QStringLiteral("l1"), QStringLiteral("Alpha"), true);
    // One second suffices because a new list is uploaded without waiting for the debounce.
    pass(1s);
    ASSERT_EQ(server.lists.value(QStringLiteral("l1")).version, 1);
    QList<bool> syncing;
    QObject watcher;
    // Every value isSyncing takes is recorded, so the test can see it became true at some point
    // during the full sync.
    const RxSubscription watch = b->sync->isSyncing().subscribe(&watcher, [&syncing](bool value) { syncing << value; });
    fullSync(*b);
    EXPECT_EQ(b->readList(QStringLiteral("l1")), rosterXml(QStringLiteral("Alpha")));
    EXPECT_EQ(b->sync->knownListVersion(QStringLiteral("l1")), 1);
    EXPECT_TRUE(syncing.contains(true));
    EXPECT_FALSE(b->sync->isSyncing().value());
    EXPECT_TRUE(b->sync->syncCompleted().value());
    EXPECT_GE(b->host.refreshes, 1);

    // An edit on B is uploaded after the debounce and reaches A.
    save(*b, QStringLiteral("l1"), QStringLiteral("Alpha v2"), false);
    // After 4 s the edit is still waiting for the debounce. By 6 s it has been uploaded as version
    // 2.
    pass(4s);
    EXPECT_EQ(server.lists.value(QStringLiteral("l1")).version, 1);
    pass(2s);
    EXPECT_EQ(server.lists.value(QStringLiteral("l1")).version, 2);
    EXPECT_FALSE(b->sync->isListDirty(QStringLiteral("l1")));
    fullSync(*a);
    EXPECT_EQ(a->readList(QStringLiteral("l1")), rosterXml(QStringLiteral("Alpha v2")));

    // A folder made on A, with the list in it, appears on B.
    a->host.setFolders({folder(QStringLiteral("f1"), QStringLiteral("Tournament"), {QStringLiteral("l1")})});
    a->sync->triggerFolderSync();
    pass(6s);
    ASSERT_EQ(server.folders.size(), 1u);
    fullSync(*b);
    const FolderList onB = b->host.folderList();
    ASSERT_EQ(onB.size(), 1u);
    EXPECT_EQ(onB.front().name, QStringLiteral("Tournament"));
    EXPECT_EQ(onB.front().listIds(), QStringList{QStringLiteral("l1")});

    // A list deleted on A disappears from B, file, row and folder entry.
    b->host.armyListMetadata().setValue({row(QStringLiteral("l1"), QStringLiteral("Alpha v2"))});
    drive(a->sync->markListDeleted(QStringLiteral("l1")));
    // The test removes A's file itself, as the controller would after a deletion.
    QFile::remove(a->listPath(QStringLiteral("l1")));
    pass(6s);
    EXPECT_TRUE(server.deletedIds.contains(QStringLiteral("l1")));
    fullSync(*b);
    EXPECT_FALSE(b->hasList(QStringLiteral("l1")));
    EXPECT_TRUE(b->host.armyListMetadata().value().empty());
    EXPECT_TRUE(b->host.folderList().front().listIds().isEmpty());
    fullSync(*a);
    // Once A has synced again after the server recorded the deletion, its list of pending
    // deletions is empty.
    EXPECT_TRUE(a->sync->deletedLists().value().isEmpty());
}

TEST_F(TwoDevices, TheLaterUploadTakesTheServerCopyAndTellsTheUser)
{
    save(*a, QStringLiteral("l1"), QStringLiteral("Alpha"), true);
    pass(1s);
    fullSync(*b);
    // The row gives B the list's name, which appears in the message shown when B's edit is
    // replaced.
    b->host.armyListMetadata().setValue({row(QStringLiteral("l1"), QStringLiteral("Alpha"))});

    // Both edit; A's upload lands first, so B's later edit meets the newer server version.
    save(*a, QStringLiteral("l1"), QStringLiteral("Alpha from A"), false);
    // A's edit is uploaded first, making the server's copy version 2 before B saves.
    pass(6s);
    save(*b, QStringLiteral("l1"), QStringLiteral("Alpha from B"), false);
    pass(6s);
    ASSERT_EQ(server.lists.value(QStringLiteral("l1")).rosterData, rosterXml(QStringLiteral("Alpha from A")));
    EXPECT_EQ(b->readList(QStringLiteral("l1")), rosterXml(QStringLiteral("Alpha from A")));
    EXPECT_FALSE(b->sync->isListDirty(QStringLiteral("l1")));
    ASSERT_FALSE(messages.bars.empty());
    EXPECT_EQ(messages.bars.back().title, QStringLiteral("Lists Synced"));
    EXPECT_EQ(messages.bars.back().message,
              QStringLiteral("\u2018Alpha\u2019 was updated from another device \u2014 your unsaved local changes were replaced."));
}

TEST_F(TwoDevices, AnUploadMeetingAConflictTakesTheServerCopy)
{
    save(*a, QStringLiteral("l1"), QStringLiteral("Alpha"), true);
    pass(1s);
    fullSync(*b);
    save(*a, QStringLiteral("l1"), QStringLiteral("Alpha from A"), false);
    pass(6s);
    ASSERT_EQ(server.lists.value(QStringLiteral("l1")).version, 2);
    // B still sees version 1 when it decides, so its upload meets the newer version.
    bool stale = true;
    // The fault answers B's first detail request with a stale listVersion of 1 and then switches
    // itself off. B therefore uploads against base 1, and the server, now at version 2, answers
    // with a conflict.
    server.fault = [&](const RecordedRequest &request) -> std::optional<FakeResponse> {
        if (!stale || request.method != "GET" || request.path != "/api/sync/lists/l1")
            return std::nullopt;
        stale = false;
        return FakeResponse::json(Json{{"id", "l1"}, {"name", "Alpha"}, {"updatedAt", "2026-01-01T00:00:00Z"},
                                       {"payloadUrl", server.payloadUrl(QStringLiteral("l1"))}, {"listVersion", 1}});
    };
    save(*b, QStringLiteral("l1"), QStringLiteral("Alpha from B"), false);
    pass(6s);
    EXPECT_EQ(b->readList(QStringLiteral("l1")), rosterXml(QStringLiteral("Alpha from A")));
    EXPECT_EQ(b->sync->knownListVersion(QStringLiteral("l1")), 2);
    // The server is still at version 2, so B's conflicting upload was not applied.
    EXPECT_EQ(server.lists.value(QStringLiteral("l1")).version, 2);
    ASSERT_FALSE(messages.bars.empty());
    EXPECT_EQ(messages.bars.back().title, QStringLiteral("Lists Synced"));
}

TEST_F(TwoDevices, ADirtyListWithoutAnAgreedVersionIsReplacedAndReported)
{
    save(*a, QStringLiteral("l1"), QStringLiteral("Alpha"), true);
    pass(1s);
    // B made its own edit of the list before it ever agreed a version with the server.
    b->sync->automaticSyncEnabled().setValue(false);
    save(*b, QStringLiteral("l1"), QStringLiteral("Alpha offline edit"), false);
    b->sync->automaticSyncEnabled().setValue(true);
    fullSync(*b);
    // The full sync replaces B's offline edit with the server copy and reports it with a message
    // bar.
    EXPECT_EQ(b->readList(QStringLiteral("l1")), rosterXml(QStringLiteral("Alpha")));
    EXPECT_TRUE(messages.titles().contains(QStringLiteral("Lists Synced")));
}

TEST_F(TwoDevices, AnUploadWhoseAnswerWasLostIsRecognisedAsOwn)
{
    // The server applies A's first upload but never answers it, so A keeps a pending upload and
    // the list stays dirty.
    server.dropNextUploadAnswer = true;
    save(*a, QStringLiteral("l1"), QStringLiteral("Alpha"), true);
    pass(1s);
    ASSERT_EQ(server.lists.value(QStringLiteral("l1")).version, 1);
    EXPECT_TRUE(a->sync->pendingListUploads().contains(QStringLiteral("l1")));
    EXPECT_TRUE(a->sync->isListDirty(QStringLiteral("l1")));

    fullSync(*a);
    // No payload was downloaded: A recognised the server's version 1 as its own write instead of
    // fetching it.
    EXPECT_EQ(server.count("GET", "/payload/"), 0);
    EXPECT_EQ(a->readList(QStringLiteral("l1")), rosterXml(QStringLiteral("Alpha")));
    EXPECT_FALSE(a->sync->pendingListUploads().contains(QStringLiteral("l1")));
    EXPECT_FALSE(a->sync->isListDirty(QStringLiteral("l1")));
    EXPECT_EQ(a->sync->knownListVersion(QStringLiteral("l1")), server.lists.value(QStringLiteral("l1")).version);
    // Recognising its own upload is not reported to the user.
    EXPECT_TRUE(messages.bars.empty());
}

TEST_F(TwoDevices, AListOpenInTheEditorWaitsUntilItCloses)
{
    save(*a, QStringLiteral("l1"), QStringLiteral("Alpha"), true);
    pass(1s);
    fullSync(*b);
    save(*a, QStringLiteral("l1"), QStringLiteral("Alpha v2"), false);
    pass(6s);

    // While the list is marked as being edited, neither a full sync nor a single-list sync touches
    // it, and the file still holds the old text.
    b->sync->markListBeingEdited(QStringLiteral("l1"));
    fullSync(*b);
    EXPECT_EQ(drive(b->sync->syncSingleListOnly(QStringLiteral("l1"))), SyncResult::noChange);
    EXPECT_EQ(b->readList(QStringLiteral("l1")), rosterXml(QStringLiteral("Alpha")));

    b->sync->unmarkListBeingEdited(QStringLiteral("l1"));
    // After unmarking, the next full sync brings in A's newer version.
    fullSync(*b);
    EXPECT_EQ(b->readList(QStringLiteral("l1")), rosterXml(QStringLiteral("Alpha v2")));
}

} // namespace
} // namespace kestrine::test
