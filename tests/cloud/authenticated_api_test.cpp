/*
 * Tests the authenticated API base class through a minimal subclass that only supplies a log tag,
 * with a stub account as the token source, a session state, a manual clock and one fake HTTP
 * server. The checks cover the auth headers, status handling without following redirects, and the
 * errors raised for an undecodable body, a timeout and a closed connection, followed by a request
 * that must still work.
 */
#include "cloud/authenticated_api_service.h"

#include "stub_account.h"
#include "foundation/services.h"
#include "support/fake_http_server.h"
#include "support/log_capture.h"
#include "support/manual_clock.h"
#include "support/started_task.h"
#include "support/task_runner.h"

#include <gtest/gtest.h>

namespace kestrine::test {
namespace {

using namespace std::chrono_literals;

class TestClient final : public AuthenticatedApiService
{
public:
    using AuthenticatedApiService::AuthenticatedApiService;
    // Only the tag is overridden, so severe log lines can be matched by the [TestApi] prefix.
    [[nodiscard]] QString logTag() const override { return QStringLiteral("[TestApi]"); }
};

class AuthenticatedApiTest : public ::testing::Test
{
protected:
    // Registers the session and the stub as the FirebaseRestService the client reads tokens from;
    // services is the first member, so it is built before these adds run.
    AuthenticatedApiTest()
    {
        Services::add(session);
        Services::add<FirebaseRestService>(account);
    }

    ScopedServices services;
    ManualClock manualClock;
    // Built from manualClock, which is declared just above and so is constructed first.
    ScopedClockOverride clockOverride{manualClock};
    std::shared_ptr<AuthSessionState> session = std::make_shared<AuthSessionState>();
    std::shared_ptr<StubAccount> account = std::make_shared<StubAccount>();
    FakeHttpServer server;
    // Declared after the server, so the server's base URL exists when the client is built.
    TestClient client{server.baseUrl().toString()};
};

// A token gives bearer and JSON headers and an empty token gives none. An expired session also
// gives none without asking the account for a token, and none of these cases logs a severe
// message.
TEST_F(AuthenticatedApiTest, HeadersCarryTheBearerTokenOrNothing)
{
    account->token = QStringLiteral("id-token");
    const std::optional<ApiHeaders> headers = runTask(client.authHeaders());
    ASSERT_TRUE(headers);
    EXPECT_EQ(headers->value(QStringLiteral("Authorization")), QStringLiteral("Bearer id-token"));
    EXPECT_EQ(headers->value(QStringLiteral("Content-Type")), QStringLiteral("application/json"));

    LogCapture log;
    account->token = QString();
    EXPECT_EQ(runTask(client.authHeaders()), std::nullopt);
    session->markExpired(QStringLiteral("TOKEN_EXPIRED"));
    account->token = QStringLiteral("id-token");
    const int before = account->lookups;
    EXPECT_EQ(runTask(client.authHeaders()), std::nullopt);
    EXPECT_EQ(account->lookups, before);
    EXPECT_TRUE(log.messages(LogLevel::Severe).isEmpty());
}

// An 11 s token lookup runs past the 10 s limit, so the headers come back empty and exactly one
// severe line carrying the tag is logged.
TEST_F(AuthenticatedApiTest, ASlowTokenLookupGivesNoneAndLogsTheFailure)
{
    LogCapture log;
    account->token = QStringLiteral("id-token");
    account->delay = 11s;
    StartedTask<std::optional<ApiHeaders>> headers(client.authHeaders());
    manualClock.advance(10s);
    ASSERT_TRUE(headers.finish());
    EXPECT_EQ(headers.value(), std::nullopt);
    const QStringList errors = log.messages(LogLevel::Severe);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.front().startsWith(QStringLiteral("[TestApi] authHeaders failed: ")));
    manualClock.advance(1s);
}

// A 302 comes back as is and its Location target is never requested; a 404 keeps its body.
TEST_F(AuthenticatedApiTest, RequestsGiveEveryStatusAndFollowNoRedirect)
{
    server.on("/moved", FakeResponse::text("elsewhere", 302).withHeader("Location", "/target"));
    server.on("/target", FakeResponse::text("target"));
    server.on("/missing", FakeResponse::error(404, "nope"));
    const ApiResponse moved = runTask(client.request(QStringLiteral("GET"), client.urlFor(QStringLiteral("/moved"))));
    EXPECT_EQ(moved.status, 302);
    EXPECT_EQ(server.requestCount("/target"), 0);
    const ApiResponse missing = runTask(client.request(QStringLiteral("GET"), client.urlFor(QStringLiteral("/missing"))));
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(missing.body, QStringLiteral("nope"));
}

// An undecodable body throws FormatError, an unanswered request fails after its 2 s timeout, and a
// closed connection throws IoError; a later request on the same client must still succeed.
TEST_F(AuthenticatedApiTest, BadBodiesTimeOutsAndDeadServersThrow)
{
    server.on("/latin1", FakeResponse::text(QByteArray("caf\xe9")));
    EXPECT_THROW(runTask(client.request(QStringLiteral("GET"), client.urlFor(QStringLiteral("/latin1")))),
                 FormatError);

    server.on("/silent", FakeResponse::neverAnswer());
    // The 2 s timeout is passed explicitly, with empty headers and no body.
    StartedTask<ApiResponse> silent(client.request(QStringLiteral("GET"), client.urlFor(QStringLiteral("/silent")), {},
                                                   std::nullopt, 2s));
    ASSERT_TRUE(pumpUntil([&] { return server.requestCount("/silent") == 1; }));
    manualClock.advance(2s);
    ASSERT_TRUE(silent.finish());
    EXPECT_TRUE(silent.failed());

    server.on("/hangup", FakeResponse::closeConnection());
    EXPECT_THROW(runTask(client.request(QStringLiteral("GET"), client.urlFor(QStringLiteral("/hangup")))),
                 IoError);
    // The next request works on a fresh connection pool.
    server.on("/ok", FakeResponse::text("fine"));
    EXPECT_EQ(runTask(client.request(QStringLiteral("GET"), client.urlFor(QStringLiteral("/ok")))).body,
              QStringLiteral("fine"));
}

} // namespace
} // namespace kestrine::test
