/*
 * Tests HttpClient end to end against the fake HTTP server on loopback: response parsing, the
 * headers and bodies it sends, conditional and range requests, error classes and time limits.
 * HttpClientTest gives each test a server and a client with a 1 s default limit.
 * HttpClientTimingTest adds a manual clock and startGet, which waits until the server holds the
 * request before the test moves the clock, so every timing counts from a known point. Two tests
 * build their own endpoint: a raw listener with a full accept queue for the connect limit, and a
 * just-closed port for a refused connection. NetworkErrorUtils then classifies and describes the
 * resulting responses.
 */
#include "foundation/http_client.h"

#include "foundation/network_error_utils.h"
#include "support/fake_http_server.h"
#include "support/manual_clock.h"
#include "support/started_task.h"
#include "support/task_runner.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace kestrine;
using namespace kestrine::test;
using namespace std::chrono_literals;

namespace {

class HttpClientTest : public ::testing::Test
{
protected:
    FakeHttpServer server;
    // 1 s is the client-wide default limit that the timing tests measure against, unless a request
    // sets its own.
    HttpClient client{server.baseUrl(), 1s};
};

// A request runs against the fake server while the test moves the manual clock.
class HttpClientTimingTest : public HttpClientTest
{
protected:
    ManualClock clock;
    ScopedClockOverride installed{clock};

    StartedTask<HttpResponse> startGet(const QString &path)
    {
        StartedTask<HttpResponse> task(client.get(path));
        // Returning only once the server has the request means the caller's clock moves all happen
        // after the request is out.
        EXPECT_TRUE(pumpUntil([&] { return server.requests().size() == 1; }));
        return task;
    }
};

} // namespace

TEST_F(HttpClientTest, GetReturnsStatusHeadersAndJsonBody)
{
    server.on("/api/items", FakeResponse::json({{"count", 2}}).withHeader("ETag", "\"abc\""));

    // The target has no leading slash and carries a query; the recorded target below shows it is
    // sent as /api/items?page=1 under the base.
    const HttpResponse response = runTask(client.get(QStringLiteral("api/items?page=1")));

    EXPECT_TRUE(response.ok());
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.error, HttpError::None);
    // The lookup uses lower case while the server sent ETag, so response header lookup ignores
    // case.
    EXPECT_EQ(response.header("etag"), "\"abc\"");
    ASSERT_TRUE(response.json());
    EXPECT_EQ((*response.json())["count"], 2);
    EXPECT_EQ(server.requests().first().target, "/api/items?page=1");
}

TEST_F(HttpClientTest, SendsHeadersAndJsonBodies)
{
    server.on("/save", FakeResponse::text("saved"));
    // X-Mode is set here as a default and again on the request; the per-request value mine wins
    // over default.
    client.setDefaultHeader("User-Agent", "kestrine-test");
    client.setDefaultHeader("X-Mode", "default");

    const auto response =
        runTask(client.postJson(QStringLiteral("/save"), Json{{"a", 1}},
                                {qMakePair(QByteArray("X-Mode"), QByteArray("mine"))}));

    EXPECT_TRUE(response.ok());
    const auto &request = server.requests().first();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.body, "{\"a\":1}");
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_EQ(request.header("User-Agent"), "kestrine-test");
    EXPECT_EQ(request.header("X-Mode"), "mine");
}

TEST_F(HttpClientTest, SendsRangesAndConditionsAndReportsNotModified)
{
    server.on("/file", FakeResponse::error(304));
    HttpRequest request;
    request.target = QStringLiteral("/file");
    // The inclusive pair 10,19 is sent as bytes=10-19; the open end (nullopt) further down is sent
    // as bytes=5-.
    request.range = ByteRange{10, 19};
    request.ifNoneMatch = "\"v7\"";
    request.ifModifiedSince = QDateTime(QDate(1994, 11, 6), QTime(8, 49, 37), QTimeZone::utc());

    const auto response = runTask(client.send(request));

    // 304 counts as not modified and sets no error, unlike other non-2xx statuses such as the 500
    // in the next test.
    EXPECT_TRUE(response.notModified());
    EXPECT_EQ(response.error, HttpError::None);
    const auto &sent = server.requests().first();
    EXPECT_EQ(sent.header("Range"), "bytes=10-19");
    EXPECT_EQ(sent.header("If-None-Match"), "\"v7\"");
    EXPECT_EQ(sent.header("If-Modified-Since"), "Sun, 06 Nov 1994 08:49:37 GMT");

    HttpRequest openEnded;
    openEnded.target = QStringLiteral("/file");
    openEnded.range = ByteRange{5, std::nullopt};
    runTask(client.send(openEnded));
    EXPECT_EQ(server.requests().last().header("Range"), "bytes=5-");
}

TEST_F(HttpClientTest, ErrorStatusKeepsStatusAndBody)
{
    server.on("/broken", FakeResponse::error(500, "{\"error\":\"boom\"}"));

    const auto response = runTask(client.get(QStringLiteral("/broken")));

    EXPECT_FALSE(response.ok());
    EXPECT_EQ(response.error, HttpError::HttpStatus);
    EXPECT_EQ(response.status, 500);
    EXPECT_EQ(response.body, "{\"error\":\"boom\"}");
    // A server error status is not a network error, even though ok() is false.
    EXPECT_FALSE(NetworkErrorUtils::isNetworkError(response));
}

TEST_F(HttpClientTimingTest, SlowAnswerWithinTheTimeOutArrives)
{
    server.on("/slow", FakeResponse::slow(900ms, FakeResponse::text("late")));
    auto task = startGet(QStringLiteral("/slow"));

    // 900 ms is inside the 1 s default, so the delayed answer arrives in time.
    clock.advance(900ms);
    ASSERT_TRUE(task.finish());
    EXPECT_TRUE(task.value().ok());
}

TEST_F(HttpClientTimingTest, SlowAnswerBeyondTheTimeOutTimesOut)
{
    server.on("/slow", FakeResponse::slow(5s, FakeResponse::text("late")));
    auto task = startGet(QStringLiteral("/slow"));

    // 999 ms is just under the 1 s default, so the task must still be running; the next 1 ms
    // reaches the limit, long before the answer is due at 5 s.
    clock.advance(999ms);
    processEvents();
    EXPECT_FALSE(task.done());
    clock.advance(1ms);
    ASSERT_TRUE(task.finish());
    const auto response = task.value();
    EXPECT_TRUE(response.timedOut());
    // A timed-out response carries status 0 because no status line ever arrived.
    EXPECT_EQ(response.status, 0);
    EXPECT_EQ(NetworkErrorUtils::describe(response), QStringLiteral("the request timed out"));
}

TEST_F(HttpClientTimingTest, SilentServerTimesOutAtTheRequestsOwnTimeOut)
{
    server.on("/silent", FakeResponse::neverAnswer());
    HttpRequest request;
    request.target = QStringLiteral("/silent");
    // 5 s overrides the client's 1 s default; at 4 s the task is still open, which the default
    // would not allow.
    request.timeout = 5s;
    StartedTask<HttpResponse> task(client.send(request));
    ASSERT_TRUE(pumpUntil([&] { return server.requests().size() == 1; }));

    clock.advance(4s);
    processEvents();
    EXPECT_FALSE(task.done());
    clock.advance(1s);
    ASSERT_TRUE(task.finish());
    EXPECT_EQ(task.value().error, HttpError::TimedOut);
}

TEST_F(HttpClientTimingTest, AnswerLimitRunsFromTheSentRequestWhenAConnectLimitIsSet)
{
    server.on("/silent", FakeResponse::neverAnswer());
    HttpRequest request;
    request.target = QStringLiteral("/silent");
    // The 2 s connect limit has passed long before 4999 ms, yet the task stays open: once the
    // request is sent, only the 5 s answer limit applies, as the errorText confirms.
    request.connectTimeout = 2s;
    request.timeout = 5s;
    StartedTask<HttpResponse> task(client.send(request));
    ASSERT_TRUE(pumpUntil([&] { return server.requests().size() == 1; }));

    clock.advance(4999ms);
    processEvents();
    EXPECT_FALSE(task.done());
    clock.advance(1ms);
    ASSERT_TRUE(task.finish());
    EXPECT_EQ(task.value().errorText, QStringLiteral("TimeoutException: no answer within 5000 ms"));
}

// A listener whose accept queue is full drops the next handshake, so that connection never opens.
TEST(HttpClientConnect, AConnectionThatNeverOpensTimesOutAtTheConnectLimit)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr *>(&address), length), 0);
    // Backlog 0 together with the filler connection below fills the accept queue, and nothing here
    // ever calls accept.
    ASSERT_EQ(::listen(listener, 0), 0);
    // sin_port was left at 0, so bind picked a free port; getsockname reads that port back.
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length), 0);
    const quint16 port = ntohs(address.sin_port);
    QTcpSocket filler;
    filler.connectToHost(QHostAddress::LocalHost, port);
    // The filler connects before the manual clock is installed, so this wait uses real time.
    ASSERT_TRUE(filler.waitForConnected(10000));

    ManualClock clock;
    ScopedClockOverride installed{clock};
    // The 30 s default is far beyond the 15 s connect limit, so only the connect limit can end the
    // task at 15 s.
    HttpClient client(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port)), 30s);
    HttpRequest request;
    request.target = QStringLiteral("/x");
    request.connectTimeout = 15s;
    StartedTask<HttpResponse> task(client.send(request));
    processEvents();
    clock.advance(14s);
    processEvents();
    // After 14 s of the 15 s connect limit the task is still open; one more second ends it with
    // the connection message.
    EXPECT_FALSE(task.done());
    clock.advance(1s);
    ASSERT_TRUE(task.finish());
    const HttpResponse response = task.value();
    EXPECT_EQ(response.error, HttpError::TimedOut);
    EXPECT_EQ(response.errorText, QStringLiteral("TimeoutException: no connection within 15000 ms"));
    ::close(listener);
}

TEST(HttpClient, RefusedConnectionIsANetworkError)
{
    quint16 closedPort = 0;
    {
        // Listening on port 0 gets a free port, and the server closes at the end of this block, so
        // nothing listens there when the client connects.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    HttpClient client(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(closedPort)), 5s);

    const auto response = runTask(client.get(QStringLiteral("/x")));

    EXPECT_EQ(response.error, HttpError::ConnectionRefused);
    EXPECT_TRUE(NetworkErrorUtils::isNetworkError(response));
    EXPECT_EQ(NetworkErrorUtils::describe(response), QStringLiteral("the connection was refused"));
}

TEST_F(HttpClientTest, HangUpWithoutAnswerIsANetworkError)
{
    // The handler closes the connection without answering; only the class of error is checked, not
    // which error it is.
    server.on("/drop", FakeResponse::closeConnection());

    const auto response = runTask(client.get(QStringLiteral("/drop")));

    EXPECT_NE(response.error, HttpError::None);
    EXPECT_TRUE(NetworkErrorUtils::isNetworkError(response)) << response.errorText.toStdString();
}

TEST(HttpClient, ClientDestroyedMidRequestEndsItAsAborted)
{
    FakeHttpServer server;
    server.on("/silent", FakeResponse::neverAnswer());
    auto client = std::make_unique<HttpClient>(server.baseUrl(), 30s);
    StartedTask<HttpResponse> task(client->get(QStringLiteral("/silent")));
    ASSERT_TRUE(pumpUntil([&] { return server.requests().size() == 1; }));

    // Destroying the client while the request waits must still finish the task, with Aborted as
    // the error.
    client.reset();

    ASSERT_TRUE(task.finish());
    EXPECT_EQ(task.value().error, HttpError::Aborted);
}

TEST(HttpClient, ResolvesTargetsAgainstTheBaseAddress)
{
    struct Case
    {
        const char *base;
        const char *target;
        const char *expected;
    };
    // In these cases, a base without a trailing slash still keeps api as a directory, and a
    // leading slash in the target does not drop the base path. An empty target gives the base
    // itself, an absolute target replaces the base, and an empty base leaves an absolute target
    // unchanged.
    const Case cases[] = {
        {"http://h/api", "items", "http://h/api/items"},
        {"http://h/api/", "/items?q=1", "http://h/api/items?q=1"},
        {"http://h", "", "http://h"},
        {"http://h/api", "https://other/x", "https://other/x"},
        {"", "http://only/y", "http://only/y"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.target);
        HttpClient client{QUrl(QString::fromUtf8(c.base))};
        EXPECT_EQ(client.resolve(QString::fromUtf8(c.target)).toString(),
                  QString::fromUtf8(c.expected));
    }
}
