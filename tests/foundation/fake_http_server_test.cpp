/*
 * Drives the test fake HTTP server over a real loopback socket and checks both what it sends back
 * and what it records. Each test registers a response for a path with on(). The exchange helper
 * then connects, writes raw request bytes and collects the reply until the server closes or a
 * guard time passes. The server keeps every parsed request, readable through requests() and
 * requestCount(), so a test can check both directions. Delayed responses follow the manual clock
 * installed by ScopedClockOverride rather than wall time.
 */
#include "support/fake_http_server.h"
#include "support/manual_clock.h"
#include "support/started_task.h"
#include "support/task_runner.h"

#include <QTcpSocket>

#include <gtest/gtest.h>

using namespace kestrine;
using namespace kestrine::test;
using namespace std::chrono_literals;

namespace {

// Sends raw bytes and collects everything the server sends until it closes or the guard passes.
QByteArray exchange(const FakeHttpServer &server, const QByteArray &request,
                    std::chrono::milliseconds guard = 2s)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, server.port());
    // A failed connect is only reported here and the helper goes on, so a later expectation then
    // sees an empty reply.
    EXPECT_TRUE(pumpUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
    socket.write(request);
    QByteArray received;
    pumpUntil(
        [&] {
            // Bytes are taken on each pump and once more on return, so data that arrived just
            // before the close is not lost.
            received += socket.readAll();
            return socket.state() == QAbstractSocket::UnconnectedState;
        },
        guard);
    return received + socket.readAll();
}

} // namespace

TEST(FakeHttpServer, AnswersWithStatusHeadersAndBodyAndRecordsTheRequest)
{
    FakeHttpServer server;
    // The response is status 201 with an eight-byte body; the test expects the server to add the
    // reason phrase Created and Content-Length 8 by itself.
    server.on("/hello", FakeResponse::text("hi there", 201).withHeader("ETag", "\"v1\""));

    const QByteArray answer = exchange(
        server,
        "POST /hello?x=1 HTTP/1.1\r\nHost: a\r\nX-Test: yes\r\nContent-Length: 4\r\n\r\nbody");

    EXPECT_TRUE(answer.startsWith("HTTP/1.1 201 Created\r\n")) << answer.toStdString();
    EXPECT_TRUE(answer.contains("ETag: \"v1\"\r\n"));
    EXPECT_TRUE(answer.contains("Content-Length: 8\r\n"));
    EXPECT_TRUE(answer.endsWith("\r\n\r\nhi there"));
    ASSERT_EQ(server.requests().size(), 1);
    const auto &request = server.requests().first();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/hello?x=1");
    EXPECT_EQ(request.path, "/hello");
    // The lookup uses a lower-case name while the request sent X-Test, so the header match ignores
    // case.
    EXPECT_EQ(request.header("x-test"), "yes");
    EXPECT_EQ(request.body, "body");
    EXPECT_EQ(server.requestCount("/hello"), 1);
}

TEST(FakeHttpServer, UnknownPathGets404)
{
    FakeHttpServer server;
    EXPECT_TRUE(exchange(server, "GET /nothing HTTP/1.1\r\n\r\n").startsWith("HTTP/1.1 404 "));
}

TEST(FakeHttpServer, SilentHandlerRecordsButNeverAnswers)
{
    FakeHttpServer server;
    server.on("/silent", FakeResponse::neverAnswer());
    // The guard is cut to 300 ms because a silent handler never closes the socket; exchange
    // returns empty once the guard passes.
    EXPECT_TRUE(exchange(server, "GET /silent HTTP/1.1\r\n\r\n", 300ms).isEmpty());
    EXPECT_EQ(server.requestCount("/silent"), 1);
}

TEST(FakeHttpServer, SlowAnswerWaitsForTheClock)
{
    ManualClock clock;
    ScopedClockOverride installed(clock);
    FakeHttpServer server;
    server.on("/slow", FakeResponse::slow(5s, FakeResponse::text("late")));

    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, server.port());
    socket.write("GET /slow HTTP/1.1\r\n\r\n");
    // The clock moves only after the server has recorded the request, so both advances act on a
    // request it already holds.
    ASSERT_TRUE(pumpUntil([&] { return server.requestCount("/slow") == 1; }));
    clock.advance(4999ms);
    processEvents();
    // 4999 ms is one short of the 5 s delay, so no byte may have arrived yet; the next 1 ms
    // reaches the delay.
    EXPECT_EQ(socket.bytesAvailable(), 0);
    clock.advance(1ms);
    ASSERT_TRUE(pumpUntil([&] { return socket.bytesAvailable() > 0; }));
    EXPECT_TRUE(socket.readAll().startsWith("HTTP/1.1 200 OK"));
}

TEST(FakeHttpServer, HandlerSeesTheRequest)
{
    FakeHttpServer server;
    // A handler may be a function of the recorded request instead of a fixed response.
    server.on("/echo", [](const RecordedRequest &request) {
        return FakeResponse::text(request.header("X-Echo"));
    });
    EXPECT_TRUE(exchange(server, "GET /echo HTTP/1.1\r\nX-Echo: ping\r\n\r\n").endsWith("ping"));
}
