/*
 * Tests that the list sync keeps data when servers, tokens, files or stored records misbehave. The
 * ListSyncSafety fixture initialises one device, and each test writes lists, sets up server faults
 * or bad stored data, runs a sync, then checks files, pending marks and the persisted record. The
 * cases cover failed answers, a missing token or expired session, unusable server copies, corrupt
 * local files, ids that would escape the list directory, unreadable record values, and separate
 * state writers that must keep each other's keys.
 */
#include "list_sync_fixture.h"

#include "app/auth_session_state.h"
#include "support/log_capture.h"

namespace kestrine::test {
namespace {

using namespace std::chrono_literals;

class ListSyncSafety : public ListSyncFixture
{
protected:
    ListSyncSafety() { initialise(*device); }

    // Initialised before the constructor body runs, which calls initialise on it.
    std::unique_ptr<SyncDevice> device = makeDevice();
};

TEST_F(ListSyncSafety, FailedServerAnswersKeepEveryListAndItsPendingState)
{
    struct Case
    {
        const char *name;
        FakeResponse response;
    };
    // Three ways a request can fail: an error status, a dropped connection and no answer at all.
    const std::vector<Case> cases{
        {"server error", FakeResponse::error(500)},
        {"cut connection", FakeResponse::closeConnection()},
        {"silent server", FakeResponse::neverAnswer()},
    };
    device->writeList(QStringLiteral("l1"), rosterXml(QStringLiteral("Alpha")));
    // Marking while offline leaves l1 pending and dirty, which is the state each failure case must
    // keep.
    online = false;
    drive(device->sync->markListModified(QStringLiteral("l1"), std::nullopt, true));
    online = true;
    for (const Case &entry : cases) {
        SCOPED_TRACE(entry.name);
        const FakeResponse response = entry.response;
        // The response is copied into the lambda, so the installed fault no longer depends on the
        // loop's `entry`.
        server.fault = [response](const RecordedRequest &) -> std::optional<FakeResponse> { return response; };
        drive(device->sync->syncAll());
        EXPECT_EQ(device->readList(QStringLiteral("l1")), rosterXml(QStringLiteral("Alpha")));
        EXPECT_TRUE(device->sync->pendingSyncs().value().contains(QStringLiteral("l1")));
        EXPECT_TRUE(device->sync->isListDirty(QStringLiteral("l1")));
        EXPECT_FALSE(device->sync->isSyncing().value());
    }
    // The next sync with a working server uploads it.
    server.fault = nullptr;
    // With a working server, the same pending state leads to an upload, which clears the dirty
    // flag.
    fullSync(*device);
    EXPECT_EQ(server.lists.value(QStringLiteral("l1")).rosterData, rosterXml(QStringLiteral("Alpha")));
    EXPECT_FALSE(device->sync->isListDirty(QStringLiteral("l1")));
}

// Without a token the run fails before any request and drops the pending marks, which only
// a sign-in can act on; an expired session skips the run and keeps them.
TEST_F(ListSyncSafety, AFailedTokenCheckFailsTheRunAndAnExpiredSessionSkipsIt)
{
    device->writeList(QStringLiteral("l1"), rosterXml(QStringLiteral("Alpha")));
    online = false;
    drive(device->sync->markListModified(QStringLiteral("l1"), std::nullopt, true));
    online = true;
    const qsizetype requests = http.requests().size();

    auto session = std::make_shared<AuthSessionState>();
    // An expired session makes syncAll return without failing and leaves the pending mark in
    // place.
    session->expired.setValue(true);
    Services::add<AuthSessionState>(session);
    drive(device->sync->syncAll());
    EXPECT_TRUE(device->sync->pendingSyncs().value().contains(QStringLiteral("l1")));
    // The session is removed so the next run is decided by the token check alone.
    Services::remove<AuthSessionState>();

    account->token.reset();
    clock.advance(std::chrono::minutes(6));
    // The run must throw with this exact text; reaching ADD_FAILURE means it completed.
    try {
        drive(device->sync->syncAll());
        ADD_FAILURE() << "the run did not fail";
    } catch (const std::exception &error) {
        EXPECT_EQ(errorText(error), QStringLiteral("Authentication failed: Unable to verify or refresh token"));
    }
    // The pending marks are cleared both in memory and in the persisted record. No HTTP request is
    // made, and the file and its dirty flag survive.
    EXPECT_TRUE(device->sync->pendingSyncs().value().isEmpty());
    EXPECT_EQ(device->record()["pendingSyncs"], Json::array());
    EXPECT_EQ(http.requests().size(), requests);
    EXPECT_EQ(device->readList(QStringLiteral("l1")), rosterXml(QStringLiteral("Alpha")));
    EXPECT_TRUE(device->sync->isListDirty(QStringLiteral("l1")));
}

TEST_F(ListSyncSafety, UnusableServerCopiesAreNeverWritten)
{
    device->writeList(QStringLiteral("l1"), rosterXml(QStringLiteral("Mine")));
    fullSync(*device);
    // The first upload creates server version 1.
    ASSERT_EQ(server.lists.value(QStringLiteral("l1")).version, 1);
    // Another device stores a truncated text; this device keeps its file.
    server.put(QStringLiteral("l1"), QStringLiteral("<roster name=\"Broken\">"));
    fullSync(*device);
    EXPECT_EQ(device->readList(QStringLiteral("l1")), rosterXml(QStringLiteral("Mine")));
    const Json record = device->record();
    // Version 2 is recorded as rejected for l1 in the persisted record.
    EXPECT_EQ(record["rejectedListVersions"]["l1"], 2);
}

TEST_F(ListSyncSafety, CorruptFilesAreRestoredOrMovedAsideNeverDeleted)
{
    server.put(QStringLiteral("onServer"), rosterXml(QStringLiteral("Server copy")));
    device->writeList(QStringLiteral("onServer"), QStringLiteral("   "));
    device->writeList(QStringLiteral("localOnly"), QStringLiteral("<roster gameSystemName=\"x\"></roster>"));
    device->writeList(QStringLiteral("truncated"), QStringLiteral("<roster name=\"Half\">"));
    // Only "onServer" and "localOnly" are handed in; "truncated" is left for the full sync below.
    drive(device->sync->recoverCorruptLists({QStringLiteral("onServer"), QStringLiteral("localOnly")}));
    // The blank file is replaced by the server copy, and its known version becomes 1.
    EXPECT_EQ(device->readList(QStringLiteral("onServer")), rosterXml(QStringLiteral("Server copy")));
    EXPECT_EQ(device->sync->knownListVersion(QStringLiteral("onServer")), 1);
    // With no server copy, "localOnly" is renamed with a .corrupt suffix and its text kept
    // unchanged, instead of being deleted.
    EXPECT_FALSE(device->hasList(QStringLiteral("localOnly")));
    EXPECT_EQ(QString::fromUtf8(readFileBytes(device->listPath(QStringLiteral("localOnly")) + QStringLiteral(".corrupt"))),
              QStringLiteral("<roster gameSystemName=\"x\"></roster>"));
    // The host reloads its lists once for the whole recovery call.
    EXPECT_EQ(device->host.loads, 1);

    // Met while building an upload: no server copy, so it is moved aside, replacing an older one.
    writeFileBytes(device->listPath(QStringLiteral("truncated")) + QStringLiteral(".corrupt"), "older");
    fullSync(*device);
    EXPECT_FALSE(device->hasList(QStringLiteral("truncated")));
    EXPECT_EQ(readFileBytes(device->listPath(QStringLiteral("truncated")) + QStringLiteral(".corrupt")),
              QByteArray("<roster name=\"Half\">"));
    // The corrupt list is never uploaded.
    EXPECT_FALSE(server.lists.contains(QStringLiteral("truncated")));

    // Offline, a corrupt file stays where it is.
    device->writeList(QStringLiteral("later"), QString());
    online = false;
    drive(device->sync->recoverCorruptLists({QStringLiteral("later")}));
    EXPECT_TRUE(device->hasList(QStringLiteral("later")));
}

TEST_F(ListSyncSafety, UnsafeIdsFromTheServerAreSkipped)
{
    server.put(QStringLiteral("good"), rosterXml(QStringLiteral("Good")));
    // Manifest ids that point outside or start with a dot, plus a deleted id that climbs two
    // directories, must all be ignored.
    server.extraManifestLists["../escape"] = Json{{"name", "Evil"}, {"updatedAt", "2026-01-01T00:00:00Z"}};
    server.extraManifestLists[".hidden"] = Json{{"name", "Evil"}, {"updatedAt", "2026-01-01T00:00:00Z"}};
    server.extraDeletedIds << QStringLiteral("../../victim");
    writeFileBytes(device->dir.filePath(QStringLiteral("victim.xml")), "keep");
    fullSync(*device);
    EXPECT_TRUE(device->hasList(QStringLiteral("good")));
    // The file outside the list directory is untouched, and the list directory holds only the good
    // list.
    EXPECT_EQ(readFileBytes(device->dir.filePath(QStringLiteral("victim.xml"))), QByteArray("keep"));
    EXPECT_EQ(QDir(device->dir.filePath(QStringLiteral("army_lists"))).entryList(QDir::Files), QStringList{QStringLiteral("good.xml")});
    // Each skipped id is reported as a warning naming it.
    EXPECT_TRUE(log.messages(LogLevel::Warning).contains(QStringLiteral("[ListSync] Skipping list with unsafe id: ../escape")));
}

TEST_F(ListSyncSafety, AnUnreadableRecordEntryIsDroppedAndStartUpGoesOn)
{
    auto second = makeDevice();
    // The stored record mixes good and bad values: a non-date timestamp, a string for the boolean,
    // fractional versions and a string version.
    second->store->entries.insert(QStringLiteral("sync_data"), QString::fromUtf8(dumpCompactUtf8(Json{
        {"lastModifiedTimes", {{"good", "2026-01-01T10:00:00Z"}, {"bad", "yesterday"}}},
        {"pendingSyncs", {"good"}},
        {"deletedLists", {{"d1", true}}},
        {"automaticSyncEnabled", "true"},
        {"lastSyncedFoldersVersion", 7.9},
        {"lastSyncedListVersions", {{"good", 3.6}, {"odd", "4"}}},
        {"offlineSyncQueue", {{{"listId", "q1"}, {"isNewList", true}, {"timestamp", "2026-01-01T10:00:00Z"}}}}})));
    drive(second->sync->init());
    // The entry with an unreadable time is dropped and the rest are kept.
    EXPECT_EQ(second->sync->lastModifiedTimes().value().keys(), QStringList{QStringLiteral("good")});
    EXPECT_EQ(second->sync->pendingSyncs().value(), QSet<QString>{QStringLiteral("good")});
    EXPECT_EQ(second->sync->deletedLists().value(), QSet<QString>{QStringLiteral("d1")});
    // The string "true" is not read as a boolean, so the switch falls back to off.
    EXPECT_FALSE(second->sync->automaticSyncEnabled().value());
    // 7.9 is truncated to 7, and 3.6 to 3; the string "4" is dropped.
    EXPECT_EQ(second->sync->lastSyncedFoldersVersion(), 7);
    EXPECT_EQ(second->sync->knownListVersion(QStringLiteral("good")), 3);
    EXPECT_EQ(second->sync->knownListVersion(QStringLiteral("odd")), std::nullopt);
    // The offline queue entry survives loading.
    EXPECT_TRUE(second->sync->isOnlineQueued(QStringLiteral("q1")));
}

TEST_F(ListSyncSafety, StateWritersKeepEachOthersKeys)
{
    device->writeList(QStringLiteral("l1"), rosterXml(QStringLiteral("Alpha")));
    device->writeList(QStringLiteral("l2"), rosterXml(QStringLiteral("Beta")));
    // Three separate writes to the record; none may overwrite the keys written by the others.
    drive(device->sync->setAutomaticSyncEnabled(false));
    drive(device->sync->markListModified(QStringLiteral("l1"), Timestamp::utc(Micros(1'000'000)), false));
    drive(device->sync->markListModified(QStringLiteral("l2"), Timestamp::utc(Micros(2'000'000)), false));
    pass(1s);
    const Json record = device->record();
    // All four keys survive side by side, with two entries in each list-keyed one.
    EXPECT_EQ(record["automaticSyncEnabled"], false);
    EXPECT_EQ(record["lastModifiedTimes"].size(), 2u);
    EXPECT_EQ(record["pendingSyncs"].size(), 2u);
    EXPECT_EQ(record["listsDirty"].size(), 2u);
}

} // namespace
} // namespace kestrine::test
