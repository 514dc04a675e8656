/*
 * Covers the pieces of list sync below the controller. This includes parsing manifests and batch
 * results, checking roster texts and recognising a device's own lost uploads in
 * PendingListUploads. It also checks ListSyncApiClient against the in-memory server: how HTTP
 * statuses turn into empty results, and that nothing is sent without a token.
 */
#include "list_sync_fixture.h"

#include "cloud/roster_payload.h"

namespace kestrine::test {
namespace {

using namespace std::chrono_literals;

// Builds a manifest with the single list "l1". Each top-level key of extra is then written into
// the body, overwriting any key already present.
Json manifestWith(Json entry, Json extra = Json::object())
{
    Json body{{"lists", {{"l1", std::move(entry)}}}};
    for (const auto &[key, value] : extra.items())
        body[key] = value;
    return body;
}

const Json kEntry{{"name", "Alpha"}, {"updatedAt", "2026-01-01T10:00:00Z"}};

// listVersions is optional. If it is absent, or present but not an object, the result is no map at
// all rather than an error. An object gives a map, which may be empty.
TEST(ListSyncRecords, ManifestReadsVersionsAndRefusesUnreadableAnswers)
{
    const SyncManifest legacy = SyncManifest::fromJson(manifestWith(kEntry));
    EXPECT_FALSE(legacy.listVersions);
    EXPECT_FALSE(SyncManifest::fromJson(manifestWith(kEntry, {{"listVersions", "x"}})).listVersions);
    EXPECT_TRUE(SyncManifest::fromJson(manifestWith(kEntry, {{"listVersions", Json::object()}})).listVersions->isEmpty());
    const SyncManifest versions =
        SyncManifest::fromJson(manifestWith(kEntry, {{"listVersions", {{"a", 3}, {"b", 2.9}, {"c", "3"}}}}));
    EXPECT_EQ(versions.listVersions->value(QStringLiteral("a")), 3);
    // A fractional version is truncated: 2.9 reads as 2.
    EXPECT_EQ(versions.listVersions->value(QStringLiteral("b")), 2);
    // A version given as text is skipped, not parsed.
    EXPECT_FALSE(versions.listVersions->contains(QStringLiteral("c")));
    Json unnamed = kEntry;
    unnamed["name"] = nullptr;
    // A null name falls back to "Unnamed List" instead of failing the manifest.
    EXPECT_EQ(SyncManifest::fromJson(manifestWith(unnamed)).lists.front().second.name, QStringLiteral("Unnamed List"));

    // Each of these shapes makes the whole manifest unreadable, so fromJson must throw
    // FormatError.
    const std::vector<std::pair<const char *, Json>> unreadable{
        {"no updatedAt", manifestWith(Json{{"name", "A"}})},
        {"updatedAt not a date", manifestWith(Json{{"name", "A"}, {"updatedAt", "soon"}})},
        {"points a text", manifestWith(Json{{"name", "A"}, {"updatedAt", "2026-01-01T10:00:00Z"}, {"points", "10"}})},
        {"lists not an object", Json{{"lists", Json::array()}}},
        {"deleted id not a text", Json{{"deletedListIds", {1}}}},
        {"folder not an object", Json{{"folders", {"f"}}}},
        {"foldersUpdatedAt not a text", Json{{"foldersUpdatedAt", 5}}},
    };
    for (const auto &[name, body] : unreadable) {
        SCOPED_TRACE(name);
        EXPECT_THROW(static_cast<void>(SyncManifest::fromJson(body)), FormatError);
    }
}

// An element counts as a conflict only when "conflict" is the boolean true. The text "true" is
// read as an ordinary success, because the element still has an id and updatedAt.
TEST(ListSyncRecords, BatchElementsAreClassifiedInOrder)
{
    const Json stamped{{"id", "l1"}, {"updatedAt", "2026-01-01T10:00:00Z"}};
    Json conflict = stamped;
    conflict["conflict"] = true;
    conflict["listVersion"] = 4;
    Json textConflict = stamped;
    textConflict["conflict"] = "true";
    const std::optional<ListUpsertResult> asConflict = classifyBatchResult(conflict);
    ASSERT_TRUE(asConflict && asConflict->asConflict());
    EXPECT_EQ(asConflict->asConflict()->listVersion, 4);
    EXPECT_TRUE(classifyBatchResult(textConflict)->asSuccess());
    const std::optional<ListUpsertResult> deleted = classifyBatchResult(Json{{"deleted", true}});
    ASSERT_TRUE(deleted && deleted->asDeleted());
    // A deletion element needs no id, and listId() is then empty.
    EXPECT_FALSE(deleted->listId());
    // An id without updatedAt, or a value that is not an object, cannot be classified and gives no
    // result.
    EXPECT_FALSE(classifyBatchResult(Json{{"id", "l1"}}));
    EXPECT_FALSE(classifyBatchResult(Json(3)));
    // A conflict without a listVersion reads as version 0.
    EXPECT_EQ(ListUpsertConflict::fromJson(Json::object()).listVersion, 0);
}

TEST(ListSyncRecords, UsableRosterTexts)
{
    // Only the complete roster is usable. Blank text, an unclosed element, a missing or blank
    // name, a root other than roster, and a gameSystemName without a name are all rejected.
    const std::vector<std::pair<QString, bool>> cases{
        {rosterXml(QStringLiteral("Alpha")), true},
        {QStringLiteral("  \n "), false},
        {QStringLiteral("<roster name=\"A\">"), false},
        {QStringLiteral("<roster id=\"x\"></roster>"), false},
        {QStringLiteral("<roster name=\"   \"></roster>"), false},
        {QStringLiteral("<rosters name=\"A\"></roster>"), false},
        {QStringLiteral("<roster gameSystemName=\"A\"></roster>"), false},
    };
    for (const auto &[text, usable] : cases) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(roster_payload::isUsable(text), usable);
    }
    // listName takes the name attribute of whatever element it finds, and falls back to "Unknown
    // List".
    EXPECT_EQ(roster_payload::listName(QStringLiteral("<x name=\"Other\"/>")), QStringLiteral("Other"));
    EXPECT_EQ(roster_payload::listName(QStringLiteral("<x/>")), QStringLiteral("Unknown List"));
}

// A pending upload records the base version and the time it was sent. In the cases, an upload is
// recognised as the device's own only when the server is exactly one version past the base and the
// server's clientModifiedAt falls in the same millisecond as the send. The known version must also
// equal the base, or be absent for a first upload from base 0. The record is dropped only when the
// known version has already moved past the base, as in "stale record".
TEST(PendingUploads, RecognisesOnlyTheDevicesOwnLostWrite)
{
    const Timestamp sent = Timestamp::utc(Micros(1'700'000'000'123'456));
    // 123456 µs and 123999 µs are both millisecond 123, while 124000 µs is millisecond 124.
    const Timestamp sameMillisecond = Timestamp::utc(Micros(1'700'000'000'123'999));
    const Timestamp nextMillisecond = Timestamp::utc(Micros(1'700'000'000'124'000));
    struct Case
    {
        const char *name;
        qint64 base;
        std::optional<qint64> known;
        qint64 server;
        std::optional<Timestamp> serverCma;
        bool own;
        bool kept;
    };
    const std::vector<Case> cases{
        {"own write", 3, 3, 4, sameMillisecond, true, true},
        {"two versions on", 3, 3, 5, sameMillisecond, false, true},
        {"another millisecond", 3, 3, 4, nextMillisecond, false, true},
        {"stale record", 2, 3, 4, sameMillisecond, false, false},
        {"first upload", 0, std::nullopt, 1, sameMillisecond, true, true},
        {"no server time", 3, 3, 4, std::nullopt, false, true},
    };
    for (const Case &entry : cases) {
        SCOPED_TRACE(entry.name);
        PendingListUploads uploads;
        uploads.note(QStringLiteral("l1"), entry.base, sent);
        EXPECT_EQ(uploads.isOwnLostUpload(QStringLiteral("l1"), entry.known, entry.serverCma, entry.server), entry.own);
        EXPECT_EQ(uploads.contains(QStringLiteral("l1")), entry.kept);
    }
    PendingListUploads uploads;
    uploads.note(QStringLiteral("l1"), 1, sent);
    // Noting the same id again without a send time clears its record.
    uploads.note(QStringLiteral("l1"), 1, std::nullopt);
    EXPECT_FALSE(uploads.contains(QStringLiteral("l1")));
    // loadJson truncates base 2.7 to 2 and skips the entry whose base is text, so only "a"
    // remains.
    uploads.loadJson(Json{{"a", {{"base", 2.7}, {"cma", "2026-01-01T10:00:00Z"}}}, {"b", {{"base", "2"}, {"cma", "2026-01-01T10:00:00Z"}}}});
    EXPECT_EQ(uploads.size(), 1);
    EXPECT_EQ(uploads.resolve(QStringLiteral("a"))->base, 2);
}

class ListSyncApi : public ListSyncFixture
{
};

// Each answer that the client cannot use becomes its empty result rather than an error. A missing
// list gives no detail. A delete answered 204 and a folder update answered with this body give no
// result. A batch upload answered 500 gives an empty list of results.
TEST_F(ListSyncApi, StatusesGiveTheirNoResultValues)
{
    server.put(QStringLiteral("l1"), rosterXml(QStringLiteral("Alpha")));
    EXPECT_FALSE(drive(api.getListDetail(QStringLiteral("missing"))));
    EXPECT_EQ(drive(api.getListDetail(QStringLiteral("l1")))->listVersion, 1);
    server.fault = [](const RecordedRequest &request) -> std::optional<FakeResponse> {
        if (request.method == "DELETE")
            return FakeResponse::error(204);
        if (request.path == "/api/sync/metadata")
            return FakeResponse::json(Json{{"folders", Json::array()}, {"foldersVersion", 2}});
        if (request.path == "/api/sync/lists" && request.method == "PUT")
            return FakeResponse::error(500);
        return std::nullopt;
    };
    EXPECT_FALSE(drive(api.deleteList(QStringLiteral("l1"))));
    EXPECT_FALSE(drive(api.updateFolders({}, 1)));
    // The fault matches PUT on the bare lists path, so this is the method the batch upload uses.
    EXPECT_TRUE(drive(api.batchUpsertWithOcc({Json{{"id", "l1"}, {"baseVersion", 1}}})).isEmpty());
    // Payload addresses are fetched only over http and https.
    EXPECT_FALSE(drive(api.downloadRosterXml(QStringLiteral("file:///etc/passwd"))));
    // A payload address on this server is fetched and returns the stored roster text unchanged.
    EXPECT_EQ(drive(api.downloadRosterXml(server.payloadUrl(QStringLiteral("l1")))), rosterXml(QStringLiteral("Alpha")));
}

// With the account's token cleared, both calls return their empty results, and the server records
// no request at all.
TEST_F(ListSyncApi, WithoutATokenNothingIsSent)
{
    account->token.reset();
    const int before = static_cast<int>(http.requests().size());
    EXPECT_TRUE(drive(api.batchUpsertWithOcc({Json{{"id", "l1"}}})).isEmpty());
    EXPECT_FALSE(drive(api.getManifest()));
    EXPECT_EQ(static_cast<int>(http.requests().size()), before);
}

} // namespace
} // namespace kestrine::test
