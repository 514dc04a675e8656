/*
 * Exercises the account service's session handling against fake identity, token and document
 * servers driven by a manual clock: sign-in storing tokens, restoring a session from storage,
 * mapping refusal bodies to codes and messages, refresh timing and cooldowns, offline fallback,
 * expiry, sign-out and keeping secrets out of logs. Time moves only when a test advances the
 * clock, so cooldown boundaries can be hit to the second. Requests that never answer are started
 * as StartedTask; the test waits until the fake server has received them, then advances the clock
 * to trigger the timeout.
 */
#include "cloud_fixture.h"

#include "cloud/firebase_auth_exception.h"
#include "support/log_capture.h"

namespace kestrine::test {
namespace {

using namespace std::chrono_literals;

class AccountSessionTest : public CloudFixture
{
protected:
    // Serves an account for uid whose token expires expiresIn seconds after the fake now, serves a
    // user document with username Ann, registers the service and signs in, so a test starts from a
    // stored session.
    FirebaseAccountService &signedIn(const QString &uid = QStringLiteral("uid-1"),
                                     qint64 expiresIn = 3600)
    {
        serveAccount(uid, QStringLiteral("ann@example.com"), expiresIn);
        documents.on(documentPath("users/" + uid.toUtf8()),
                     FakeResponse::json(Json{{"fields", Json{{"username", Json{{"stringValue", "Ann"}}}}}}));
        FirebaseAccountService &service = registerAccount();
        runTask(service.signInWithUsernameOrEmail(QStringLiteral("ann@example.com"),
                                                  QStringLiteral("pw")));
        return service;
    }
};

TEST_F(AccountSessionTest, SignInStoresTokensAndTheUserCarriesItsDocumentFields)
{
    FirebaseAccountService &service = signedIn();

    // The stored auth token is the generated JWT, which is longer than 100 characters; the refresh
    // token and profile fields are stored exactly as served.
    EXPECT_TRUE(secureStore->entries.value(QStringLiteral("auth_token")).size() > 100);
    EXPECT_EQ(secureStore->entries.value(QStringLiteral("refresh_token")),
              QStringLiteral("refresh-token-of-uid-1-0123456789"));
    EXPECT_EQ(secureStore->entries.value(QStringLiteral("user_email")), QStringLiteral("ann@example.com"));
    EXPECT_EQ(secureStore->entries.value(QStringLiteral("user_username")), QStringLiteral("Ann"));
    // The current user combines the look-up record with the username from the user document and is
    // marked online.
    const std::optional<Json> user = runTask(service.getCurrentUser());
    ASSERT_TRUE(user);
    EXPECT_EQ((*user)["localId"], "uid-1");
    EXPECT_EQ((*user)["username"], "Ann");
    EXPECT_EQ((*user)["isOffline"], false);
    // The first identity request is the sign-in; the API key travels as a query parameter, and the
    // body asks for returnSecureToken.
    const RecordedRequest &signIn = identity.requests().front();
    EXPECT_TRUE(signIn.target.endsWith("?key=test-api-key"));
    EXPECT_EQ(parseJson(signIn.body)["returnSecureToken"], true);
}

// A fresh service over the same memory store must read back the token and uid after init, with no
// second sign-in.
TEST_F(AccountSessionTest, ASecondServiceOverTheSameStorageRestoresTheSession)
{
    signedIn();
    auto restored = makeAccount();
    runTask(restored->init());

    EXPECT_EQ(runTask(restored->getIdToken()), secureStore->entries.value(QStringLiteral("auth_token")));
    EXPECT_EQ(runTask(restored->getCurrentUserId()), QStringLiteral("uid-1"));
}

// Each refusal maps the error message to a code and a user message: known codes get friendlier
// text, an unlisted code is shown as it is, and a body with no message gives the code unknown. No
// refusal may leave anything in the store.
TEST_F(AccountSessionTest, RefusedSignInsCarryTheServiceCodeOrTheFriendlierMessages)
{
    struct Case
    {
        QByteArray body;
        const char *code;
        const char *message;
    };
    const Case cases[] = {
        {R"({"error":{"message":"INVALID_PASSWORD"}})", "INVALID_PASSWORD", "Incorrect password."},
        {R"({"error":{"message":"user-not-found"}})", "user-not-found",
         "No account found with that email."},
        {R"({"error":{"message":"EMAIL_NOT_FOUND"}})", "EMAIL_NOT_FOUND", "EMAIL_NOT_FOUND"},
        {R"({"error":{}})", "unknown", "An unknown error occurred"},
    };
    FirebaseAccountService &service = registerAccount();
    for (const Case &c : cases) {
        // Each case answers the sign-in with a 400 and its own body.
        identity.on("/v1/accounts:signInWithPassword", FakeResponse::error(400, c.body));
        try {
            runTask(service.signInWithUsernameOrEmail(QStringLiteral("a@b.c"), QStringLiteral("pw")));
            // Reaching this line means the sign-in did not throw, which fails the case.
            ADD_FAILURE() << "no refusal for " << c.body.constData();
        } catch (const FirebaseAuthException &error) {
            EXPECT_EQ(error.code(), QString::fromUtf8(c.code));
            EXPECT_EQ(error.userMessage(), QString::fromUtf8(c.message));
        }
    }
    EXPECT_TRUE(secureStore->entries.isEmpty());
}

// The sign-in answer has tokens, but the payload cannot be read, the look-up fails with 500 and
// the refresh is refused, so sign-in throws after tokens were received; none of them may stay
// stored and no id token is given afterwards.
TEST_F(AccountSessionTest, ASignInThatFailsAfterStoringItsTokensLeavesNoSessionBehind)
{
    // A token without a readable payload that the identity service does not accept.
    identity.on("/v1/accounts:signInWithPassword",
                FakeResponse::json(Json{{"idToken", QString(120, QLatin1Char('t'))},
                                        {"refreshToken", "refresh-token-0123456789"}}));
    identity.on("/v1/accounts:lookup", FakeResponse::error(500));
    tokens.on("/v1/token", FakeResponse::error(400, R"({"error":{"message":"INVALID_GRANT"}})"));
    FirebaseAccountService &service = registerAccount();

    EXPECT_THROW(runTask(service.signInWithEmailAndPassword(QStringLiteral("a@b.c"), QStringLiteral("pw"))),
                 FirebaseAuthException);
    EXPECT_FALSE(secureStore->entries.contains(QStringLiteral("auth_token")));
    EXPECT_FALSE(secureStore->entries.contains(QStringLiteral("refresh_token")));
    EXPECT_FALSE(secureStore->entries.contains(QStringLiteral("user_email")));
    EXPECT_EQ(runTask(service.getIdToken()), std::nullopt);
}

// The token expires in 4 * 60 + 59 = 299 s, so getIdToken refreshes at once: one refresh request,
// and the rotated refresh token is stored.
TEST_F(AccountSessionTest, TheTokenRefreshesBeforeItExpiresAndKeepsItsCooldowns)
{
    serveRefresh(QStringLiteral("uid-1"), QStringLiteral("ann@example.com"), true);
    FirebaseAccountService &service = signedIn(QStringLiteral("uid-1"), 4 * 60 + 59);

    const std::optional<QString> fresh = runTask(service.getIdToken());
    EXPECT_EQ(refreshCount, 1);
    EXPECT_NE(fresh, std::nullopt);
    EXPECT_EQ(secureStore->entries.value(QStringLiteral("refresh_token")), QStringLiteral("rotated-refresh-token-1"));

    // Within 1,800 s of a success nothing is sent; at 1,800 s the request goes out.
    manualClock.advance(1799s);
    // 1,799 s after the success a non-forced refresh returns the cached token and sends nothing;
    // one more second reaches 1,800 s and a request goes out.
    EXPECT_EQ(runTask(service.refreshIdToken(false)), fresh);
    EXPECT_EQ(refreshCount, 1);
    manualClock.advance(1s);
    runTask(service.refreshIdToken(false));
    EXPECT_EQ(refreshCount, 2);

    // A failed answer holds further attempts back for 180 s.
    manualClock.advance(1800s);
    tokens.on("/v1/token", FakeResponse::error(500));
    // A failed refresh returns no token. The token from the refresh at 1,800 s expires at 5,400 s,
    // so 179 s later, at 3,779 s, it is still returned, with no request inside the 180 s hold.
    EXPECT_EQ(runTask(service.refreshIdToken(false)), std::nullopt);
    const int afterFailure = tokens.requestCount("/v1/token");
    manualClock.advance(179s);
    EXPECT_NE(runTask(service.refreshIdToken(false)), std::nullopt);
    EXPECT_EQ(tokens.requestCount("/v1/token"), afterFailure);
    // A failure of this kind does not expire the session.
    EXPECT_FALSE(session->expired());
}

// A refresh that never answers is abandoned after 10 s of manual time, returning the held token
// and marking the service offline. Non-forced refreshes in the next 120 s send nothing; at 121 s
// one is sent, and its success clears the offline state.
TEST_F(AccountSessionTest, ATimedOutRefreshHoldsOffline120SecondsUnlessForced)
{
    FirebaseAccountService &service = signedIn();
    const std::optional<QString> held = runTask(service.getIdToken());
    tokens.on("/v1/token", FakeResponse::neverAnswer());

    StartedTask<std::optional<QString>> hanging(service.refreshIdToken(false));
    // The clock moves only after the fake server holds the request, so the timeout applies to a
    // request in flight.
    ASSERT_TRUE(pumpUntil([&] { return tokens.requestCount("/v1/token") == 1; }));
    manualClock.advance(10s);
    ASSERT_TRUE(hanging.finish());
    EXPECT_EQ(hanging.value(), held);
    EXPECT_TRUE(service.isOffline());

    manualClock.advance(120s);
    EXPECT_EQ(runTask(service.refreshIdToken(false)), held);
    EXPECT_EQ(tokens.requestCount("/v1/token"), 1);

    serveRefresh(QStringLiteral("uid-1"), QStringLiteral("ann@example.com"));
    manualClock.advance(1s);
    runTask(service.refreshIdToken(false));
    EXPECT_EQ(tokens.requestCount("/v1/token"), 2);
    EXPECT_FALSE(service.isOffline());
}

// A terminal refusal must be seen twice to expire the session: the first forced refresh returns
// nothing but leaves the session live, and the second, 40 s later, expires it with the code taken
// from before the colon.
TEST_F(AccountSessionTest, AConfirmedTerminalFailureExpiresTheSessionUntilASignIn)
{
    FirebaseAccountService &service = signedIn();
    tokens.on("/v1/token", FakeResponse::error(400, R"({"error":{"message":"TOKEN_EXPIRED: gone"}})"));

    EXPECT_EQ(runTask(service.refreshIdToken(true)), std::nullopt);
    EXPECT_FALSE(session->expired());
    manualClock.advance(40s);
    EXPECT_EQ(runTask(service.refreshIdToken(true)), std::nullopt);
    EXPECT_TRUE(session->expired());
    EXPECT_EQ(session->expiredCode(), QStringLiteral("TOKEN_EXPIRED"));
    // Local data stays.
    EXPECT_TRUE(secureStore->entries.contains(QStringLiteral("auth_token")));

    // While expired, non-forced refreshes wait 1,800 s between rechecks.
    const int sent = tokens.requestCount("/v1/token");
    // While the session is expired, a non-forced refresh 1,801 s after the last check sends one
    // request; 600 s later another sends none.
    manualClock.advance(1801s);
    runTask(service.refreshIdToken(false));
    EXPECT_EQ(tokens.requestCount("/v1/token"), sent + 1);
    manualClock.advance(600s);
    runTask(service.refreshIdToken(false));
    EXPECT_EQ(tokens.requestCount("/v1/token"), sent + 1);

    // A new sign-in clears the expired state.
    runTask(service.signInWithUsernameOrEmail(QStringLiteral("ann@example.com"), QStringLiteral("pw")));
    EXPECT_FALSE(session->expired());
}

// Sign-out must remove the tokens, the profile fields and the sync data from the store without
// sending a request to any fake server.
TEST_F(AccountSessionTest, SignOutRemovesEverythingTheAccountHeldAndContactsNoServer)
{
    FirebaseAccountService &service = signedIn();
    // Writes sync data first, so there is something under sync_data for sign-out to remove.
    runTask(storage->mutateSyncData([](Json &data) { data["lists"] = 1; }));
    const qsizetype sent = identity.requests().size() + tokens.requests().size()
                           + documents.requests().size();

    runTask(service.signOut());

    for (const char *key : {"auth_token", "refresh_token", "user_email", "user_username", "sync_data"})
        EXPECT_FALSE(secureStore->entries.contains(QString::fromLatin1(key))) << key;
    EXPECT_EQ(identity.requests().size() + tokens.requests().size() + documents.requests().size(), sent);
    EXPECT_EQ(runTask(service.getIdToken()), std::nullopt);
}

// After 31 s the look-up is made to hang; once it has been sent at least twice the clock moves 5
// s, and the user is then built from the stored token's claims with isOffline true.
TEST_F(AccountSessionTest, OfflineTheCurrentUserComesFromTheStoredToken)
{
    FirebaseAccountService &service = signedIn();
    manualClock.advance(31s);
    identity.on("/v1/accounts:lookup", FakeResponse::neverAnswer());

    StartedTask<std::optional<Json>> lookup(service.getCurrentUser());
    ASSERT_TRUE(pumpUntil([&] { return identity.requestCount("/v1/accounts:lookup") >= 2; }));
    manualClock.advance(5s);
    ASSERT_TRUE(lookup.finish());
    const std::optional<Json> user = lookup.value();
    ASSERT_TRUE(user);
    EXPECT_EQ((*user)["localId"], "uid-1");
    EXPECT_EQ((*user)["email"], "ann@example.com");
    EXPECT_EQ((*user)["isOffline"], true);
}

// At Fine level, through a sign-in, a token refresh and a forced refresh against a closed
// connection, no log message or error text may contain either token, the API key or the password
// fragment.
TEST_F(AccountSessionTest, NoTokenPasswordOrKeyReachesTheLog)
{
    LogCapture log;
    Logger::setRootLevel(LogLevel::Fine);
    serveRefresh(QStringLiteral("uid-1"), QStringLiteral("ann@example.com"));
    // A 60 s expiry makes getIdToken refresh, so token-service traffic is logged as well.
    FirebaseAccountService &service = signedIn(QStringLiteral("uid-1"), 60);
    runTask(service.getIdToken());
    // A dead token service: Qt's error text may carry the whole address with its key.
    tokens.on("/v1/token", FakeResponse::closeConnection());
    runTask(service.refreshIdToken(true));
    // Restores Info level so the Fine setting does not carry into later tests.
    Logger::setRootLevel(LogLevel::Info);

    const QStringList secrets = {secureStore->entries.value(QStringLiteral("auth_token")),
                                 secureStore->entries.value(QStringLiteral("refresh_token")),
                                 QStringLiteral("test-api-key"), QStringLiteral("pw\"")};
    for (const LogRecord &record : log.records()) {
        for (const QString &secret : secrets) {
            EXPECT_FALSE(record.message.contains(secret)) << record.message.toStdString();
            EXPECT_FALSE(record.error.value_or(QString()).contains(secret));
        }
    }
}

} // namespace
} // namespace kestrine::test
