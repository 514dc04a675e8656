/*
 * Tests how the folder structure is synced between a device and a fake server that keeps a
 * versioned folder manifest. The FolderSync fixture runs only the folder phase of a sync and
 * counts metadata uploads. `agree` rebuilds the device so that each scenario starts from folders
 * already settled at server version 1. Together the cases cover the first versioned sync, a stale
 * manifest, merges, restored and deleted folders, conflict retries, and the local-only all-lists
 * folder. The last case checks the time-based rules that apply when the server keeps no versions.
 */
#include "list_sync_fixture.h"

namespace kestrine::test {
namespace {

using namespace std::chrono_literals;

// The lists are moved into armyListIds, so the caller's QStringList is consumed.
Folder folderNamed(const QString &id, const QString &name, QStringList lists)
{
    Folder result;
    result.id = id;
    result.name = name;
    result.armyListIds = std::move(lists);
    return result;
}

// Convenience for literal ids and names, which are decoded as UTF-8.
Folder folder(const char *id, const char *name, QStringList lists = {})
{
    return folderNamed(QString::fromUtf8(id), QString::fromUtf8(name), std::move(lists));
}

// Gives the JSON form the fake server keeps in server.folders, so local and remote sides are built
// from the same Folder shape.
Json folderJson(const char *id, const char *name, QStringList lists = {})
{
    return folder(id, name, std::move(lists)).toJson();
}

// Turns expected names into a QStringList so they can be compared with `names()`.
QStringList texts(const std::vector<const char *> &values)
{
    QStringList result;
    for (const char *value : values)
        result << QString::fromUtf8(value);
    return result;
}

// Keeps the folder-list order, so each comparison checks the order as well as the contents.
QStringList names(const FolderList &folders)
{
    QStringList result;
    for (const Folder &entry : folders)
        result << entry.name;
    return result;
}

class FolderSync : public ListSyncFixture
{
protected:
    // `device` is a member initialised before this body runs, so initialise always receives a
    // built device.
    FolderSync() { initialise(*device); }

    // Runs only the folder-structure phase, so no list payloads are exchanged.
    void folderSync() { drive(device->sync->syncFolderStructureOnly()); }
    // The count is cumulative over the fixture's life, so tests that need a per-step figure
    // subtract an earlier reading.
    int uploads() const { return server.count("PUT", "/api/sync/metadata"); }
    // A new device that has agreed the given folders with the server as its version 1.
    void agree(FolderList folders)
    {
        // Clears process-wide state such as the intentionally deleted folder ids, so marks from an
        // earlier device do not reach the new one.
        CloudListSync::resetProcessState();
        device = makeDevice();
        server.folders = Json::array();
        for (const Folder &entry : folders)
            server.folders.push_back(entry.toJson());
        // Version 1 becomes the agreed baseline that the asserts below confirm; later steps raise
        // or lower the server version relative to it.
        server.foldersVersion = 1;
        device->host.setFolders(std::move(folders));
        folderSync();
        // A fatal ASSERT inside a helper returns only from the helper, so the calling test carries
        // on after a failed agreement.
        ASSERT_EQ(device->sync->lastSyncedFoldersVersion(), 1);
        ASSERT_FALSE(device->sync->foldersDirty());
    }

    std::unique_ptr<SyncDevice> device = makeDevice();
};

TEST_F(FolderSync, FirstVersionedSync)
{
    // Each case holds the device's folders, the server's folder JSON, the expected number of
    // uploads and the folder names expected afterwards.
    struct Case
    {
        const char *name;
        FolderList local;
        Json remote;
        int uploads;
        std::vector<const char *> names;
    };
    // The server sits at version 5. Identical folders or differing ones adopt the server side
    // without uploading, so the version stays 5. An empty server receives the local folder in one
    // upload, which moves it to 6.
    const std::vector<Case> cases{
        {"identical", {folder("a", "A")}, Json::array({folderJson("a", "A")}), 0, {"A"}},
        {"empty server", {folder("a", "A")}, Json::array(), 1, {"A"}},
        {"nothing on either side", {}, Json::array(), 0, {}},
        {"different lists", {folder("a", "A")}, Json::array({folderJson("b", "B")}), 0, {"B"}},
    };
    for (const Case &entry : cases) {
        SCOPED_TRACE(entry.name);
        // Each case gets a new device. The old one is swapped into `fresh` and destroyed at the
        // end of the iteration. Process state is not reset here.
        auto fresh = makeDevice();
        device.swap(fresh);
        server.folders = entry.remote;
        server.foldersVersion = 5;
        const int before = uploads();
        device->host.setFolders(entry.local);
        folderSync();
        EXPECT_EQ(uploads() - before, entry.uploads);
        EXPECT_EQ(names(device->host.folderList()), texts(entry.names));
        // One upload bumps the server version by one (5 to 6); with no upload the device simply
        // records the server's 5.
        EXPECT_EQ(device->sync->lastSyncedFoldersVersion(), entry.uploads ? 6 : 5);
        EXPECT_FALSE(device->sync->foldersDirty());
    }
}

TEST_F(FolderSync, AgreedVersionDecisions)
{
    // A stale manifest changes nothing, even with local edits.
    agree({folder("a", "A")});
    device->host.setFolders({folder("a", "A renamed")});
    // Version 0 is below the agreed 1, so the manifest counts as stale and the local rename is
    // neither uploaded nor applied.
    server.foldersVersion = 0;
    folderSync();
    EXPECT_EQ(uploads(), 0);
    EXPECT_EQ(device->sync->lastSyncedFoldersVersion(), 1);

    // Both renamed the folder: the merge keeps the server's name and uploads on its version.
    server.folders = Json::array({folderJson("a", "A on server")});
    // Version 2 is ahead of the agreed 1 while the device also has a rename, so a merge happens.
    // The server's name wins and the result is uploaded on version 2, which makes the agreed
    // version 3.
    server.foldersVersion = 2;
    folderSync();
    EXPECT_EQ(uploads(), 1);
    EXPECT_EQ(names(device->host.folderList()), QStringList{QStringLiteral("A on server")});
    EXPECT_EQ(device->sync->lastSyncedFoldersVersion(), 3);

    // Folders missing here that the user did not delete: the server's folders come back.
    agree({folder("a", "A"), folder("b", "B")});
    // "b" disappears locally without a deletion mark, so the sync treats it as a loss to undo
    // rather than a change to upload.
    device->host.setFolders({folder("a", "A")});
    folderSync();
    EXPECT_EQ(names(device->host.folderList()), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));

    // The user deleted one: the loss is uploaded and the deletion mark pruned.
    drive(device->sync->handleFolderDeletion(QStringLiteral("b")));
    device->host.setFolders({folder("a", "A")});
    const int before = uploads();
    folderSync();
    EXPECT_EQ(uploads() - before, 1);
    EXPECT_EQ(server.folders.size(), 1u);
    // The deletion mark is dropped once the server has accepted the upload.
    EXPECT_TRUE(CloudListSync::intentionallyDeletedFolderIds().isEmpty());
}

TEST_F(FolderSync, ConflictsAreMergedAndRetriedThreeTimes)
{
    agree({folder("a", "A")});
    device->host.setFolders({folder("a", "A"), folder("n", "New")});
    // Only metadata requests get a 409 that carries the server's current folders; every other path
    // falls through to the normal fake server.
    server.fault = [this](const RecordedRequest &request) -> std::optional<FakeResponse> {
        if (request.path != "/api/sync/metadata")
            return std::nullopt;
        return FakeResponse::json(Json{{"folders", server.folders}, {"foldersVersion", server.foldersVersion}}, 409);
    };
    const int before = uploads();
    folderSync();
    // Four uploads are the first attempt plus three retries. After that the device gives up but
    // stays dirty, keeping its merged folders that include "New".
    EXPECT_EQ(uploads() - before, 4);
    EXPECT_TRUE(device->sync->foldersDirty());
    EXPECT_EQ(names(device->host.folderList()), (QStringList{QStringLiteral("A"), QStringLiteral("New")}));
    // With the conflict gone, the next sync clears the dirty flag and the server ends up holding
    // both folders.
    server.fault = nullptr;
    folderSync();
    EXPECT_FALSE(device->sync->foldersDirty());
    EXPECT_EQ(server.folders.size(), 2u);
}

TEST_F(FolderSync, TheAllListsFolderNeverLeavesTheDevice)
{
    device->writeList(QStringLiteral("l1"), rosterXml(QStringLiteral("Alpha")));
    // Folder::kAllFolderId is a UTF-16 constant, hence fromUtf16; this folder is given no lists of
    // its own.
    Folder all = folderNamed(QString::fromUtf16(Folder::kAllFolderId), QStringLiteral("All Lists"), {});
    device->host.setFolders({all, folder("a", "A")});
    drive(device->sync->markListModified(QStringLiteral("l1"), std::nullopt, false));
    // Marking l1 as modified adds it to the all-lists folder, which sits first in the list.
    EXPECT_TRUE(device->host.folderList().front().listIds().contains(QStringLiteral("l1")));
    pass(12s);
    fullSync(*device);
    // Every metadata request body is checked, not just the last one, so no upload in the run may
    // carry the "all" id.
    for (const RecordedRequest &request : http.requests()) {
        if (request.path == "/api/sync/metadata") {
            EXPECT_FALSE(request.body.contains("\"all\"")) << request.body.toStdString();
        }
    }
    // Only folder "a" reaches the server.
    EXPECT_EQ(server.folders.size(), 1u);
    // The persisted snapshot of the last synced folders must also leave the all-lists folder out.
    for (const Json &snapshot : device->record()["lastSyncedFoldersSnapshot"])
        EXPECT_NE(snapshot["id"], "all");
}

TEST_F(FolderSync, LegacyServerDecidesByTime)
{
    // A server without versions makes the sync decide by modification times.
    server.versioned = false;
    device->writeList(QStringLiteral("mine"), rosterXml(QStringLiteral("Mine")));
    device->writeList(QStringLiteral("deleted"), rosterXml(QStringLiteral("Deleted here")));
    // "mine" is stamped 60,000,000 µs (60 s) in the future. The server copy is stamped at the
    // current time, so the local copy is newer, is uploaded, and overwrites "Older mine".
    drive(device->sync->markListModified(QStringLiteral("mine"), Timestamp::utc(clock.now() + Micros(60'000'000)), false));
    drive(device->sync->markListModified(QStringLiteral("deleted"), std::nullopt, false));
    drive(device->sync->markListDeleted(QStringLiteral("deleted")));
    // The server's copies: one changed on another device later than its server write time says.
    server.put(QStringLiteral("theirs"), rosterXml(QStringLiteral("Theirs")));
    server.put(QStringLiteral("mine"), rosterXml(QStringLiteral("Older mine")), Timestamp::utc(clock.now()).toIsoString());
    server.put(QStringLiteral("deleted"), rosterXml(QStringLiteral("Deleted on server later")));
    fullSync(*device);
    EXPECT_EQ(device->readList(QStringLiteral("theirs")), rosterXml(QStringLiteral("Theirs")));
    EXPECT_EQ(server.lists.value(QStringLiteral("mine")).rosterData, rosterXml(QStringLiteral("Mine")));
    EXPECT_EQ(device->readList(QStringLiteral("mine")), rosterXml(QStringLiteral("Mine")));
    // The list deleted here keeps its local file; the server's copy does not overwrite it.
    EXPECT_EQ(device->readList(QStringLiteral("deleted")), rosterXml(QStringLiteral("Deleted here")));
    // A second full sync makes no new payload downloads, so the first sync left nothing that looks
    // changed.
    const int downloads = server.count("GET", "/payload/");
    fullSync(*device);
    EXPECT_EQ(server.count("GET", "/payload/"), downloads);
}

} // namespace
} // namespace kestrine::test
