/*
 * Tests a generic local record store that mirrors a remote list over HTTP, using a small note
 * record. NoteApi and NoteStore bind the generic API client and store to the note type, and the
 * store reaches the fake server only through that API. The fixture wires up an account, a manual
 * clock, a temporary data directory and a fake server. The server's list route answers from
 * serverRows and serverDeleted, so each test edits those fields and the online flag between calls.
 * The tests cover local writes and pushes, retry of failed pushes, merging on pull, tombstones, a
 * change of owner, file loading and client behaviour without a token.
 */
#include "cloud/synced_record_api_service.h"
#include "cloud/synced_record_store.h"

#include "stub_account.h"
#include "support/fake_http_server.h"
#include "support/log_capture.h"
#include "support/manual_clock.h"
#include "support/started_task.h"
#include "support/task_runner.h"
#include "support/temp_data_dir.h"

#include <QFile>

#include <gtest/gtest.h>

namespace kestrine::test {
namespace {

using namespace std::chrono_literals;

// A small synced record: a note with a text.
struct Note
{
    QString noteId;
    QString text;
    Timestamp changed;

    bool operator==(const Note &) const = default;
    [[nodiscard]] QString id() const { return noteId; }
    [[nodiscard]] Timestamp updatedAt() const { return changed; }
    [[nodiscard]] Json toJson() const
    {
        // Writes the time in UTC ISO form so that tryDecode can parse it back; the tests build
        // their server rows through this round trip.
        return Json{{"id", noteId}, {"text", text}, {"updatedAt", changed.toUtc().toIsoString()}};
    }
    // Rejects anything that is not an object with a string id, and anything whose updatedAt does
    // not parse. The text field is left to jsonString, so only id and updatedAt decide whether
    // decoding succeeds.
    static std::optional<Note> tryDecode(const Json &value)
    {
        if (!value.is_object() || !value.contains("id") || !value["id"].is_string())
            return std::nullopt;
        const std::optional<Timestamp> time = Timestamp::parseIso(jsonString(value, "updatedAt"));
        if (!time)
            return std::nullopt;
        return Note{value["id"].get<QString>(), jsonString(value, "text"), *time};
    }
};

class NoteApi final : public SyncedRecordApiService<Note>
{
public:
    using SyncedRecordApiService::SyncedRecordApiService;
    [[nodiscard]] QString logTag() const override { return QStringLiteral("[NoteApi]"); }

protected:
    [[nodiscard]] QString resourcePath() const override { return QStringLiteral("/api/match-events"); }
    [[nodiscard]] QString listKey() const override { return QStringLiteral("events"); }
    [[nodiscard]] std::optional<Note> decodePayload(const Json &payload) const override
    {
        return Note::tryDecode(payload);
    }
    // The push body carries this value under its name field; the first test checks that the note's
    // text appears there.
    [[nodiscard]] QString recordName(const Note &note) const override { return note.text; }
};

class NoteStore final : public SyncedRecordStore<Note>
{
public:
    explicit NoteStore(NoteApi &api)
        : _api(api)
    {
    }

protected:
    [[nodiscard]] QString storeFolder() const override { return QStringLiteral("notes"); }
    [[nodiscard]] QString logName() const override { return QStringLiteral("Notes"); }
    [[nodiscard]] std::optional<Note> decodeRecord(const Json &value) const override
    {
        return Note::tryDecode(value);
    }
    // Returns true when a is newer. In the merge test, local at 100 beats server at 90 and server
    // at 10 beats local at 0. Equal times at 50 keep the local copy and push nothing.
    [[nodiscard]] bool compare(const Note &a, const Note &b) const override { return a.changed > b.changed; }
    // Each remote hook forwards to the API, so the store's network traffic is exactly what NoteApi
    // sends to the fake server.
    QCoro::Task<std::optional<RemoteRecords<Note>>> remoteGetAll(std::optional<QString> since) override
    {
        return _api.getAll(std::move(since));
    }
    QCoro::Task<bool> remoteUpsert(Note note) override { return _api.upsert(std::move(note)); }
    QCoro::Task<bool> remoteDelete(QString id) override { return _api.deleteRemote(std::move(id)); }

private:
    // Held by reference, so the api must outlive the store; the fixture declares api before store.
    NoteApi &_api;
};

class SyncedRecordStoreTest : public ::testing::Test
{
protected:
    SyncedRecordStoreTest()
    {
        account->token = QStringLiteral("id-token");
        account->uid = QStringLiteral("uid-1");
        Services::add<FirebaseRestService>(account);
        // The check reads the fixture's online field each time it runs, so tests can flip that
        // field between calls to simulate losing and regaining the network.
        store.setOnlineCheck([this]() -> QCoro::Task<bool> { co_return online; });
        // Every list request gets the current rows and deletions and a fixed server time. It also
        // gets a delta flag, which is true only when the request target asked for changes since a
        // cursor.
        server.on("/api/match-events", [this](const RecordedRequest &request) {
            return FakeResponse::json(Json{{"events", serverRows}, {"deletedIds", serverDeleted},
                                           {"serverTime", "st-1"}, {"delta", request.target.contains("since=")}});
        });
    }

    // Offsets from the manual clock in whole seconds: at(100) is now plus 100,000,000
    // microseconds, so note times in a test are ordered as their arguments are.
    Timestamp at(qint64 seconds) const { return Timestamp::utc(manualClock.now() + Micros(seconds * 1'000'000)); }

    // Registers a JSON reply for one record's path; a status such as 500 makes pushes or deletes
    // of that id fail.
    void serveUpsertsFor(const QByteArray &id, int status = 200)
    {
        server.on("/api/match-events/" + id, FakeResponse::json(Json::object(), status));
    }

    // Reads the store's on-disk index; a failed open is reported as a test failure instead of
    // aborting the test.
    [[nodiscard]] Json storeFile() const
    {
        QFile file(dataDir.filePath(QStringLiteral("notes/index.json")));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return parseJson(file.readAll());
    }

    // Gives background push tasks a fixed number of event passes, for checks that something did
    // not happen.
    void pushesSettle() { processEvents(20); }

    // Members are built in declaration order: the clock override follows the clock, and the api
    // and store follow the server they talk to. Destruction runs in reverse order.
    ScopedServices services;
    TempDataDir dataDir;
    ManualClock manualClock;
    ScopedClockOverride clockOverride{manualClock};
    std::shared_ptr<StubAccount> account = std::make_shared<StubAccount>();
    FakeHttpServer server;
    NoteApi api{server.baseUrl().toString()};
    NoteStore store{api};
    bool online = true;
    Json serverRows = Json::array();
    Json serverDeleted = Json::array();
};

TEST_F(SyncedRecordStoreTest, ALocalAddIsWrittenAtomicallyAndPushed)
{
    serveUpsertsFor("n1");
    runTask(store.addRecord(Note{QStringLiteral("n1"), QStringLiteral("first"), at(0)}));
    // The push runs in the background after addRecord returns, so the test pumps events until the
    // request arrives.
    ASSERT_TRUE(pumpUntil([&] { return server.requestCount("/api/match-events/n1") == 1; }));
    const RecordedRequest &push = server.requests().back();
    EXPECT_EQ(push.method, "POST");
    EXPECT_EQ(push.header("Authorization"), "Bearer id-token");
    EXPECT_EQ(parseJson(push.body)["name"], "first");
    EXPECT_EQ(storeFile()["records"][0]["id"], "n1");
    // After the index is written, no temporary file is left next to it.
    EXPECT_FALSE(QFile::exists(dataDir.filePath(QStringLiteral("notes/index.json.tmp"))));
    EXPECT_EQ(store.records().size(), 1);
}

TEST_F(SyncedRecordStoreTest, AnOfflinePushIsRetriedByTheNextDeltaPull)
{
    // With the online check false, no push is attempted. The id is kept as a failed upsert and the
    // server sees no request at all.
    online = false;
    runTask(store.addRecord(Note{QStringLiteral("n1"), QStringLiteral("t"), at(0)}));
    pushesSettle();
    EXPECT_TRUE(store.deltaState.failedUpserts.contains(QStringLiteral("n1")));
    EXPECT_TRUE(server.requests().isEmpty());

    online = true;
    serveUpsertsFor("n1");
    runTask(store.sync());
    ASSERT_TRUE(pumpUntil([&] { return store.deltaState.failedUpserts.isEmpty(); }));
    // The full pull also pushed it; a delta pull finds nothing left to retry.
    runTask(store.sync());
    pushesSettle();
    // A single request in total means the second sync did not push the note again.
    EXPECT_EQ(server.requestCount("/api/match-events/n1"), 1);
}

TEST_F(SyncedRecordStoreTest, ThePullMergesWithTheNewerRecordWinning)
{
    runTask(store.sync());
    // Clears the delta state the first sync left behind, before the local edits are made offline.
    store.deltaState.reset();
    online = false;
    runTask(store.addRecord(Note{QStringLiteral("old"), QStringLiteral("local"), at(0)}));
    runTask(store.addRecord(Note{QStringLiteral("new"), QStringLiteral("local"), at(100)}));
    runTask(store.addRecord(Note{QStringLiteral("same"), QStringLiteral("local"), at(50)}));
    online = true;
    // The last row's payload is a plain string, which tryDecode rejects, so the pull must skip it
    // without failing.
    serverRows = Json::array({Json{{"payload", Note{QStringLiteral("old"), QStringLiteral("server"), at(10)}.toJson()}},
                              Json{{"payload", Note{QStringLiteral("new"), QStringLiteral("server"), at(90)}.toJson()}},
                              Json{{"payload", Note{QStringLiteral("same"), QStringLiteral("server"), at(50)}.toJson()}},
                              Json{{"payload", "not a note"}}});
    serveUpsertsFor("new");
    runTask(store.sync());
    ASSERT_TRUE(pumpUntil([&] { return server.requestCount("/api/match-events/new") == 1; }));
    pushesSettle();
    EXPECT_EQ(store.byId(QStringLiteral("old"))->text, QStringLiteral("server"));
    EXPECT_EQ(store.byId(QStringLiteral("new"))->text, QStringLiteral("local"));
    EXPECT_EQ(store.byId(QStringLiteral("same"))->text, QStringLiteral("local"));
    EXPECT_EQ(server.requestCount("/api/match-events/new"), 1);
    // Only the id whose local copy was strictly newer is pushed back; the tie and the server win
    // send nothing.
    EXPECT_EQ(server.requestCount("/api/match-events/same"), 0);
    EXPECT_EQ(server.requestCount("/api/match-events/old"), 0);
}

TEST_F(SyncedRecordStoreTest, TombstonesArePushedAgainUntilOldEnoughToDrop)
{
    runTask(store.sync());
    // Deleting this id gets a 500, so the id stays in failedDeletes while its tombstone is still
    // written to the store file.
    serveUpsertsFor("gone", 500);
    runTask(store.deleteRecord(QStringLiteral("gone")));
    ASSERT_TRUE(pumpUntil([&] { return store.deltaState.failedDeletes.contains(QStringLiteral("gone")); }));
    EXPECT_TRUE(storeFile()["deletedAt"].contains("gone"));

    // An update of a tombstoned id is ignored.
    runTask(store.updateRecord(Note{QStringLiteral("gone"), QStringLiteral("x"), at(0)}));
    EXPECT_EQ(store.byId(QStringLiteral("gone")), std::nullopt);

    store.deltaState.reset();
    // After ninety-six days, a sync still keeps the tombstone. Two days later, the next sync drops
    // it from memory and from the file, so the cut-off lies between those two ages.
    manualClock.advance(std::chrono::hours(24 * 96));
    runTask(store.sync());
    pushesSettle();
    EXPECT_TRUE(store.isTombstoned(QStringLiteral("gone")));
    store.deltaState.reset();
    manualClock.advance(std::chrono::hours(24 * 2));
    runTask(store.sync());
    EXPECT_FALSE(store.isTombstoned(QStringLiteral("gone")));
    EXPECT_FALSE(storeFile()["deletedAt"].contains("gone"));
}

TEST_F(SyncedRecordStoreTest, AChangeOfOwnerClearsTheStore)
{
    LogCapture log;
    runTask(store.sync());
    online = false;
    runTask(store.addRecord(Note{QStringLiteral("mine"), QStringLiteral("t"), at(0)}));
    online = true;
    // Switching the account uid before a sync makes the store log the change, drop the record
    // added under the old owner and take the new owner's rows.
    account->uid = QStringLiteral("uid-2");
    serverRows = Json::array({Json{{"payload", Note{QStringLiteral("theirs"), QStringLiteral("t"), at(0)}.toJson()}}});
    runTask(store.sync());
    EXPECT_TRUE(log.messages(LogLevel::Info).contains(QStringLiteral("Notes: signed-in account changed, clearing local store")));
    EXPECT_EQ(store.byId(QStringLiteral("mine")), std::nullopt);
    EXPECT_NE(store.byId(QStringLiteral("theirs")), std::nullopt);
    EXPECT_EQ(storeFile()["ownerUid"], "uid-2");
}

TEST_F(SyncedRecordStoreTest, AStoreFileLoadsTombstonesFromEitherKey)
{
    // Writes an index by hand with one valid record and one object without an id. It also writes
    // one tombstone under the list key and two under the map key, one of them with a time that
    // does not parse.
    QDir().mkpath(dataDir.filePath(QStringLiteral("notes")));
    QFile file(dataDir.filePath(QStringLiteral("notes/index.json")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"records":[{"id":"a","text":"t","updatedAt":"2024-01-01T00:00:00.000Z"},{"bad":1}],
                   "deletedIds":["x"],"deletedAt":{"y":"2024-02-01T00:00:00.000Z","z":"never"},"ownerUid":"uid-1"})");
    file.close();
    runTask(store.load());
    EXPECT_EQ(store.records().size(), 1);
    // An id from the list key gets the zero timestamp, because no time is stored for it.
    EXPECT_EQ(store.deletedAt(QStringLiteral("x")), Timestamp::utc(Micros(0)));
    EXPECT_TRUE(store.isTombstoned(QStringLiteral("y")));
    // The entry whose time does not parse is not loaded as a tombstone.
    EXPECT_FALSE(store.isTombstoned(QStringLiteral("z")));
    EXPECT_EQ(store.ownerUid, QStringLiteral("uid-1"));
}

TEST_F(SyncedRecordStoreTest, TheClientSendsNothingWithoutCredentialsAndTreats404Quietly)
{
    LogCapture log;
    // Without a token, neither listing nor pushing reaches the server, and both report failure.
    account->token.reset();
    EXPECT_EQ(runTask(api.getAll(std::nullopt)), std::nullopt);
    EXPECT_FALSE(runTask(api.upsert(Note{QStringLiteral("n"), QString(), at(0)})));
    EXPECT_TRUE(server.requests().isEmpty());

    account->token = QStringLiteral("id-token");
    // A 404 on the list route gives no result and logs nothing at severe level. The request still
    // carries the cursor as its since parameter.
    server.on("/api/match-events", FakeResponse::error(404));
    EXPECT_EQ(runTask(api.getAll(QStringLiteral("cursor"))), std::nullopt);
    EXPECT_TRUE(log.messages(LogLevel::Severe).isEmpty());
    EXPECT_TRUE(server.requests().back().target.endsWith("?since=cursor"));
}

} // namespace
} // namespace kestrine::test
