/*
 * Unit tests for rules that need no fake server. They cover how a token refresh failure is
 * classified and its error code extracted, how the auth session records terminal failures,
 * confirms expiry and shows a single notice per expiry, and how error text is shortened with keys
 * masked. They also cover the optimistic-concurrency document state (its decision table, state
 * transitions and JSON form) and the delta sync cursor and failure sets. Time-dependent rules run
 * on ManualClock, so window edges are crossed exactly.
 */
#include "app/auth_session_state.h"
#include "cloud/api_request.h"
#include "cloud/delta_sync_state.h"
#include "cloud/occ_doc_state.h"
#include "cloud/token_refresh_classifier.h"
#include "foundation/app_snackbar.h"
#include "support/log_capture.h"
#include "support/manual_clock.h"

#include <gtest/gtest.h>

namespace kestrine::test {
namespace {

using namespace std::chrono_literals;

TEST(TokenRefreshClassifierTest, OnlyA400WithATerminalCodeWordIsTerminal)
{
    struct Case
    {
        int status;
        const char *body;
        bool terminal;
        const char *code;
    };
    // A verdict is terminal only for status 400 with an error object whose message starts with a
    // known code as a whole word. TOKEN_EXPIREDX fails the match, and 401, 500, non-JSON or a
    // string error are never terminal.
    const Case cases[] = {
        {400, R"({"error":{"message":"USER_DISABLED"}})", true, "USER_DISABLED"},
        {400, R"({"error":{"message":"TOKEN_EXPIRED: The user's credential is no longer valid"}})", true, "TOKEN_EXPIRED"},
        {400, R"({"error":{"message":"TOKEN_EXPIRED more"}})", true, "TOKEN_EXPIRED"},
        {400, R"({"error":{"message":"INVALID_REFRESH_TOKEN"}})", true, "INVALID_REFRESH_TOKEN"},
        {400, R"({"error":{"message":"TOKEN_EXPIREDX"}})", false, nullptr},
        {401, R"({"error":{"message":"USER_DISABLED"}})", false, nullptr},
        {500, R"({"error":{"message":"TOKEN_EXPIRED"}})", false, nullptr},
        {400, R"(not json)", false, nullptr},
        {400, R"({"error":"TOKEN_EXPIRED"})", false, nullptr},
    };
    for (const Case &c : cases) {
        const TokenRefreshClassification verdict =
            TokenRefreshClassifier::classify(c.status, QString::fromUtf8(c.body));
        EXPECT_EQ(verdict.terminal, c.terminal) << c.status << " " << c.body;
        // A code is expected only alongside a terminal verdict; every non-terminal case expects
        // nullopt.
        EXPECT_EQ(verdict.code, c.code ? std::optional<QString>(QString::fromLatin1(c.code)) : std::nullopt)
            << c.body;
    }
}

// The code is the message text up to the first space or colon, limited to 40 characters: fifty A's
// give forty. A leading space leaves an empty word and no code, and a non-object body gives none.
TEST(TokenRefreshClassifierTest, TheErrorCodeIsTheFirstWordCutTo40Characters)
{
    const QString fifty(50, QLatin1Char('A'));
    EXPECT_EQ(TokenRefreshClassifier::errorCodeOf(QStringLiteral(R"({"error":{"message":"%1"}})").arg(fifty)),
              fifty.left(40));
    EXPECT_EQ(TokenRefreshClassifier::errorCodeOf(QStringLiteral(R"({"error":{"message":"QUOTA:slow down"}})")),
              QStringLiteral("QUOTA"));
    EXPECT_EQ(TokenRefreshClassifier::errorCodeOf(QStringLiteral(R"({"error":{"message":" leading"}})")),
              std::nullopt);
    EXPECT_EQ(TokenRefreshClassifier::errorCodeOf(QStringLiteral("[]")), std::nullopt);
}

// Keeps each presented bar's title, so tests can count how many notices were shown.
class NoticeRecorder final : public MessageBarPresenter
{
public:
    void present(const MessageBar &bar) override { titles.append(bar.title); }
    QStringList titles;
};

TEST(AuthSessionStateTest, ASecondTerminalFailureConfirmsOnlyInsideItsWindow)
{
    ManualClock clock;
    const Timestamp t = Timestamp::local(clock.now());
    // at(n) is n seconds after t, converted to microseconds: at(40) is t plus 40,000,000 µs.
    const auto at = [&](std::int64_t seconds) { return Timestamp::local(t.sinceEpoch() + Micros(seconds * 1'000'000)); };

    // Failures at 0 and 10 s do not confirm, and the first-failure anchor stays at 0. A failure at
    // 40 s confirms and marks the session expired.
    AuthSessionState burst;
    EXPECT_FALSE(burst.recordTerminalFailure(QStringLiteral("TOKEN_EXPIRED"), at(0)));
    EXPECT_FALSE(burst.recordTerminalFailure(QStringLiteral("TOKEN_EXPIRED"), at(10)));
    EXPECT_EQ(burst.firstTerminalFailureAt(), at(0));
    EXPECT_TRUE(burst.recordTerminalFailure(QStringLiteral("TOKEN_EXPIRED"), at(40)));
    EXPECT_TRUE(burst.expired());

    AuthSessionState late;
    LogCapture log;
    // The second failure at 2000 s does not confirm and moves the anchor to 2000, so a late
    // failure starts over. Each of the two records logs a warning.
    EXPECT_FALSE(late.recordTerminalFailure(QStringLiteral("USER_DISABLED"), at(0)));
    EXPECT_FALSE(late.recordTerminalFailure(QStringLiteral("USER_DISABLED"), at(2000)));
    EXPECT_EQ(late.firstTerminalFailureAt(), at(2000));
    EXPECT_FALSE(late.expired());
    EXPECT_EQ(log.messages(LogLevel::Warning).size(), 2);

    // Clearing resets the anchor without logging anything.
    log.clear();
    late.clear();
    EXPECT_EQ(late.firstTerminalFailureAt(), std::nullopt);
    EXPECT_TRUE(log.records().empty());
}

TEST(AuthSessionStateTest, OneNoticePerExpiryUntilCleared)
{
    NoticeRecorder notices;
    ScopedMessageBarPresenter presenter(notices);
    AuthSessionState state;
    // A second markExpired while already expired shows no notice and keeps the first code.
    state.markExpired(QStringLiteral("TOKEN_EXPIRED"));
    state.markExpired(QStringLiteral("USER_DISABLED"));
    EXPECT_EQ(notices.titles, QStringList{QStringLiteral("Session Expired")});
    EXPECT_EQ(state.expiredCode(), QStringLiteral("TOKEN_EXPIRED"));
    state.clear();
    EXPECT_FALSE(state.expired());
    // After clear, a new expiry shows a second notice.
    state.markExpired(QStringLiteral("TOKEN_EXPIRED"));
    EXPECT_EQ(notices.titles.size(), 2);
}

// Up to 200 characters pass unchanged; 201 are cut to 200 plus "...". The value of a key query
// parameter inside a URL must not survive.
TEST(TruncatedErrorTextTest, CutsAfter200CharactersAndMasksKeys)
{
    const QString exact(200, QLatin1Char('e'));
    EXPECT_EQ(truncatedErrorText(exact), exact);
    EXPECT_EQ(truncatedErrorText(exact + QLatin1Char('x')), exact + QStringLiteral("..."));
    const QString masked = truncatedErrorText(
        QStringLiteral("Error transferring http://127.0.0.1:1/v1/token?key=AIzaSecret - refused"));
    EXPECT_FALSE(masked.contains(QStringLiteral("AIzaSecret")));
}

TEST(OccDocStateTest, DecideFollowsItsTableInOrder)
{
    struct Case
    {
        qint64 version;
        std::optional<QString> pendingId;
        qint64 localGen;
        qint64 syncedGen;
        std::optional<QString> lastWriteId;
        qint64 serverVersion;
        OccDecision expected;
    };
    const QString w = QStringLiteral("w1");
    // Rows in order: a pending write seen at an older server version is ignored as stale. A
    // pending write matching the last write id at the same or a newer version is reclaimed. With
    // nothing pending, an equal version is up to date. A newer version adopts when localGen equals
    // syncedGen and merges when local changes are unsynced. A pending write whose id differs from
    // the last write merges.
    const Case cases[] = {
        {5, w, 0, 0, w, 4, OccDecision::ignoreStale},
        {5, w, 1, 0, w, 5, OccDecision::reclaimOwnWrite},
        {5, w, 1, 0, w, 9, OccDecision::reclaimOwnWrite},
        {5, std::nullopt, 0, 0, w, 5, OccDecision::upToDate},
        {5, std::nullopt, 3, 3, w, 6, OccDecision::adopt},
        {5, std::nullopt, 3, 2, w, 6, OccDecision::merge},
        {5, w, 3, 2, QStringLiteral("other"), 6, OccDecision::merge},
    };
    for (const Case &c : cases) {
        OccDocState state;
        state.version = c.version;
        state.localGen = c.localGen;
        state.syncedGen = c.syncedGen;
        if (c.pendingId)
            state.pending = OccPending{*c.pendingId, c.version, Json::object(), c.localGen};
        // Comparing by name makes a failure print a readable decision.
        EXPECT_EQ(occDecisionName(state.decide(c.lastWriteId, c.serverVersion)), occDecisionName(c.expected));
    }
}

TEST(OccDocStateTest, TransitionsMoveGenerationsAndEtags)
{
    OccDocState state;
    state.localGen = 4;
    state.syncedGen = 3;
    state.etag = QStringLiteral("e1");
    // Confirming a pending write of gen 2 when syncedGen is already 3 leaves syncedGen at 3. A
    // nullopt etag keeps e1, while base and version take the payload and 7.
    state.confirm(OccPending{QStringLiteral("w"), 0, Json{{"a", 1}}, 2}, 7, std::nullopt);
    EXPECT_EQ(state.syncedGen, 3);
    EXPECT_EQ(state.etag, QStringLiteral("e1"));
    EXPECT_EQ(state.base, (Json{{"a", 1}}));
    EXPECT_EQ(state.version, 7);

    // Adopt clears the etag when given nullopt and raises syncedGen to localGen, 4.
    state.adopt(Json::object(), 8, std::nullopt);
    EXPECT_EQ(state.etag, std::nullopt);
    EXPECT_EQ(state.syncedGen, 4);

    // A merge flagged true leaves unsynced changes: localGen rises to 5 while syncedGen stays 4. A
    // merge flagged false brings syncedGen up to 5.
    state.merged(Json::object(), 9, QStringLiteral("e2"), true);
    EXPECT_EQ(state.localGen, 5);
    EXPECT_EQ(state.syncedGen, 4);
    state.merged(Json::object(), 10, QStringLiteral("e3"), false);
    EXPECT_EQ(state.syncedGen, 5);
}

TEST(OccDocStateTest, JsonKeepsKeyOrderAndReadsLeniently)
{
    // A default state writes only version, localGen and syncedGen. Base, pending and etag appear
    // only when set, at the positions shown in the full string.
    EXPECT_EQ(dumpCompact(OccDocState{}.toJson()), QStringLiteral(R"({"version":0,"localGen":0,"syncedGen":0})"));
    OccDocState full;
    full.version = 2;
    full.base = Json{{"b", 1}};
    full.pending = OccPending{QStringLiteral("w"), 2, Json{{"p", true}}, 1};
    full.etag = QStringLiteral("tag");
    EXPECT_EQ(dumpCompact(full.toJson()),
              QStringLiteral(R"({"version":2,"base":{"b":1},"localGen":0,"syncedGen":0,)"
                             R"("pending":{"writeId":"w","baseVersion":2,"payload":{"p":true},"gen":1},"etag":"tag"})"));
    EXPECT_EQ(OccDocState::fromJson(full.toJson()).toJson(), full.toJson());

    // Any non-object input reads as the default state.
    for (const Json &odd : {Json::array(), Json("text"), Json(nullptr)})
        EXPECT_EQ(OccDocState::fromJson(odd).toJson(), OccDocState{}.toJson());
    // 4.0 reads as version 4. A pending object without gen is dropped whole, and a numeric etag
    // reads as absent.
    const OccDocState lenient = OccDocState::fromJson(
        parseJson(QByteArray(R"({"version":4.0,"pending":{"writeId":"w","baseVersion":1,"payload":{}},"etag":3})")));
    EXPECT_EQ(lenient.version, 4);
    EXPECT_EQ(lenient.pending, std::nullopt);
    EXPECT_EQ(lenient.etag, std::nullopt);
}

TEST(DeltaSyncStateTest, TheCursorNeedsARecentFullPull)
{
    ManualClock clock;
    ScopedClockOverride override(clock);
    DeltaSyncState state;
    // A true response before any false one gives no cursor. The false call sets t2.
    state.recordResponse(true, QStringLiteral("t1"));
    EXPECT_EQ(state.since(), std::nullopt);
    state.recordResponse(false, QStringLiteral("t2"));
    EXPECT_EQ(state.since(), QStringLiteral("t2"));
    // An empty cursor clears it.
    state.recordResponse(true, QString());
    EXPECT_EQ(state.since(), std::nullopt);
    state.recordResponse(true, QStringLiteral("t3"));
    // All the calls above share one clock time. The cursor still holds 1 ms before six hours and
    // is gone at exactly six hours.
    clock.advance(std::chrono::hours(6) - 1ms);
    EXPECT_EQ(state.since(), QStringLiteral("t3"));
    clock.advance(1ms);
    EXPECT_EQ(state.since(), std::nullopt);
}

// A delete result takes the id out of failedUpserts. A failed delete puts it in failedDeletes, and
// a successful delete leaves both sets empty.
TEST(DeltaSyncStateTest, DeleteResultsLeaveTheIdOnlyInFailedDeletes)
{
    DeltaSyncState state;
    state.upsertResult(QStringLiteral("a"), false);
    state.deleteResult(QStringLiteral("a"), false);
    EXPECT_FALSE(state.failedUpserts.contains(QStringLiteral("a")));
    EXPECT_TRUE(state.failedDeletes.contains(QStringLiteral("a")));
    state.upsertResult(QStringLiteral("a"), false);
    state.deleteResult(QStringLiteral("a"), true);
    EXPECT_TRUE(state.failedUpserts.isEmpty());
    EXPECT_TRUE(state.failedDeletes.isEmpty());
}

} // namespace
} // namespace kestrine::test
