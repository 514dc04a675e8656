/*
 * Runs a real OverlayService on a loopback port and checks it over HTTP: routing and near-miss
 * paths, cache and CORS headers, Host and Origin checks, malformed and oversized requests, the
 * source of the state, start and stop behaviour, port conflicts, and settings kept in preferences.
 * Each test builds an OverlayServerFixture, seeds preferences first where needed, then calls
 * start(). Well-formed requests go through httpRequest, and hand-written bytes go through
 * rawExchange on fixture.port. runTask waits for the service's asynchronous startServer,
 * stopServer and updateSettings results, and LogCapture records log messages by level so the tests
 * can assert their exact text.
 */
#include "overlay_test_server.h"

#include "foundation/prefs.h"
#include "viewer/overlay/overlay_state_source.h"

#include "support/log_capture.h"

#include <QImage>
#include <QTcpSocket>

#include <gtest/gtest.h>

namespace kestrine {
namespace {

using test::HttpResult;
using test::httpRequest;
using test::OverlayServerFixture;
using test::rawExchange;
using test::runTask;

// This is the exact body when no provider is set and no state was pushed. It is also used after
// each bad request to show the server still answers.
const QByteArray emptyStateBody = R"({"playerList":null,"opponentList":null})";

// Body names the kind of content a route case expects. none covers HEAD, OPTIONS and 404 answers.
enum class Body { none, emptyState, settings, combinedPage, sectionPage, png };

// Every answer, including 404 and OPTIONS, must carry these two CORS headers.
void expectCorsHeaders(const HttpResult &result)
{
    EXPECT_EQ(result.headers.value("access-control-allow-methods"), "GET, OPTIONS");
    EXPECT_EQ(result.headers.value("access-control-allow-headers"), "Content-Type");
    // No Origin was sent, so no origin is allowed.
    EXPECT_FALSE(result.headers.contains("access-control-allow-origin"));
}

TEST(OverlayServerTest, EveryRouteAndItsNearMatches)
{
    OverlayServerFixture fixture;
    fixture.start();
    // Built the same way the server builds its body: the default settings serialised compactly.
    const QByteArray settingsBody = dumpCompactUtf8(OverlaySettings().toJson());
    // Only HEAD and OPTIONS change the answer. BREW, DELETE and POST get the same content as GET,
    // and query strings are ignored. Paths match exactly and case-sensitively: "/overlay-X.html"
    // takes whatever lies between "overlay-" and ".html", even nothing or another "overlay-".
    // OPTIONS answers 200 for any path, including unknown ones.
    const struct
    {
        QByteArray method;
        QString path;
        int status;
        Body body;
    } cases[] = {
        {"GET", QStringLiteral("/api/state"), 200, Body::emptyState},
        {"GET", QStringLiteral("/api/state?poll=1"), 200, Body::emptyState},
        {"POST", QStringLiteral("/api/state"), 200, Body::emptyState},
        {"GET", QStringLiteral("/api/settings"), 200, Body::settings},
        {"BREW", QStringLiteral("/api/settings"), 200, Body::settings},
        {"GET", QStringLiteral("/overlay.html"), 200, Body::combinedPage},
        {"DELETE", QStringLiteral("/overlay.html"), 200, Body::combinedPage},
        {"GET", QStringLiteral("/overlay-title.html"), 200, Body::sectionPage},
        {"GET", QStringLiteral("/overlay-units.html?side=player2"), 200, Body::sectionPage},
        {"GET", QStringLiteral("/overlay-.html"), 200, Body::sectionPage},
        {"GET", QStringLiteral("/overlay-overlay-rules.html.html"), 200, Body::sectionPage},
        {"GET", QStringLiteral("/logo.png"), 200, Body::png},
        {"GET", QStringLiteral("/logo-overlay.png?v=12"), 200, Body::png},
        {"HEAD", QStringLiteral("/logo.png"), 200, Body::none},
        {"OPTIONS", QStringLiteral("/api/state"), 200, Body::none},
        {"OPTIONS", QStringLiteral("/no/such/path"), 200, Body::none},
        {"GET", QStringLiteral("/overlay-units"), 404, Body::none},
        {"GET", QStringLiteral("/overlay-title.htm"), 404, Body::none},
        {"GET", QStringLiteral("/overlay.htm"), 404, Body::none},
        {"GET", QStringLiteral("/overlay.html/"), 404, Body::none},
        {"GET", QStringLiteral("/overlay"), 404, Body::none},
        {"GET", QStringLiteral("/api/state/"), 404, Body::none},
        {"GET", QStringLiteral("/API/STATE"), 404, Body::none},
        {"GET", QStringLiteral("/api/states"), 404, Body::none},
        {"GET", QStringLiteral("/api"), 404, Body::none},
        {"GET", QStringLiteral("/logo.PNG"), 404, Body::none},
        {"GET", QStringLiteral("/logo"), 404, Body::none},
        {"GET", QStringLiteral("/"), 404, Body::none},
        {"POST", QStringLiteral("/unknown"), 404, Body::none},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.method.toStdString() + ' ' + c.path.toStdString());
        const HttpResult result = httpRequest(c.method, fixture.url(c.path));
        EXPECT_EQ(result.status, c.status);
        expectCorsHeaders(result);
        const QByteArray type = result.headers.value("content-type");
        const bool noCache = c.body != Body::none && c.body != Body::png;
        EXPECT_EQ(result.headers.value("cache-control"),
                  noCache ? QByteArray("no-cache, no-store, must-revalidate")
                  : c.body == Body::png || c.method == "HEAD" ? QByteArray("public, max-age=3600")
                                                              : QByteArray());
        EXPECT_EQ(result.headers.value("pragma"), noCache ? "no-cache" : "");
        EXPECT_EQ(result.headers.value("expires"), noCache ? "0" : "");
        switch (c.body) {
        case Body::none:
            EXPECT_TRUE(result.body.isEmpty());
            // A HEAD answer may keep the PNG content type while sending no body, so only the other
            // bodiless answers must lack a content type.
            if (c.method != "HEAD") {
                EXPECT_TRUE(type.isEmpty());
            }
            break;
        case Body::emptyState:
            EXPECT_EQ(type, "application/json; charset=utf-8");
            EXPECT_EQ(result.body, emptyStateBody);
            break;
        case Body::settings:
            EXPECT_EQ(type, "application/json; charset=utf-8");
            EXPECT_EQ(result.body, settingsBody);
            break;
        case Body::combinedPage:
            EXPECT_EQ(type, "text/html; charset=utf-8");
            EXPECT_TRUE(result.body.contains("<title>Kestrine Overlay</title>"));
            EXPECT_TRUE(result.body.contains("http://localhost:" + QByteArray::number(fixture.port)));
            // The logo version written into the page is the server's start time string.
            EXPECT_TRUE(result.body.contains("const LOGO_VERSION = '" + fixture.overlay->serverStartTime().toUtf8() + "';"));
            break;
        case Body::sectionPage:
            EXPECT_EQ(type, "text/html; charset=utf-8");
            EXPECT_TRUE(result.body.contains("<title>Kestrine Overlay - "));
            break;
        case Body::png:
            EXPECT_EQ(type, "image/png");
            EXPECT_FALSE(QImage::fromData(result.body, "PNG").isNull());
            break;
        }
    }
}

TEST(OverlayServerTest, SectionPathGivesSectionAndSide)
{
    OverlayServerFixture fixture;
    fixture.start();
    // With no side query the side defaults to player, which selects playerPanel.
    const HttpResult title = httpRequest("GET", fixture.url(QStringLiteral("/overlay-title.html")));
    EXPECT_TRUE(title.body.contains("<title>Kestrine Overlay - title</title>"));
    EXPECT_TRUE(title.body.contains("width=600, height=180"));
    EXPECT_TRUE(title.body.contains("const SIDE = 'player';"));
    EXPECT_TRUE(title.body.contains("id=\"playerPanel\""));
    const HttpResult other = httpRequest(
        "GET", fixture.url(QStringLiteral("/overlay-scores.html?side=player2")));
    EXPECT_TRUE(other.body.contains("width=800, height=600"));
    EXPECT_TRUE(other.body.contains("id=\"opponentPanel\""));
    EXPECT_TRUE(other.body.contains("const SECTION = 'scores';"));
    // Percent-encoding in the path and query is decoded before escaping: %3Cb%3E becomes <b> and
    // is written as &lt;b&gt; in the title, while the side '<script becomes \'\x3Cscript\x3E in
    // the script.
    const HttpResult hostile = httpRequest(
        "GET", fixture.url(QStringLiteral("/overlay-%3Cb%3E.html?side=%27%3Cscript%3E")));
    EXPECT_TRUE(hostile.body.contains("<title>Kestrine Overlay - &lt;b&gt;</title>"));
    EXPECT_TRUE(hostile.body.contains("const SIDE = '\\'\\x3Cscript\\x3E';"));
}

TEST(OverlayServerTest, OnlyLoopbackHostsAndOriginsOfItsPort)
{
    OverlayServerFixture fixture;
    fixture.start();
    const QByteArray port = QByteArray::number(fixture.port);
    const struct
    {
        QByteArray host;
        const char *statusLine;
    } hosts[] = {
        {"Host: localhost:" + port + "\r\n", "HTTP/1.1 200 OK"},
        {"Host: 127.0.0.1:" + port + "\r\n", "HTTP/1.1 200 OK"},
        {"Host: LocalHost:" + port + "\r\n", "HTTP/1.1 200 OK"},
        {"Host: attacker.example:" + port + "\r\n", "HTTP/1.1 403 Forbidden"},
        {"Host: localhost\r\n", "HTTP/1.1 403 Forbidden"},
        {"Host: localhost:1\r\n", "HTTP/1.1 403 Forbidden"},
        {"", "HTTP/1.1 403 Forbidden"},
    };
    for (const auto &c : hosts) {
        const QByteArray answer = rawExchange(
            fixture.port, "GET /api/state HTTP/1.1\r\n" + c.host + "Connection: close\r\n\r\n");
        EXPECT_TRUE(answer.startsWith(c.statusLine)) << c.host.toStdString() << answer.toStdString();
        // A 403 ends right after its headers, with no body, but still carries the CORS headers.
        if (QByteArray(c.statusLine).contains("403")) {
            EXPECT_TRUE(answer.endsWith("\r\n\r\n"));
            EXPECT_TRUE(answer.contains("Access-Control-Allow-Methods: GET, OPTIONS"));
        }
    }

    // An Origin is echoed back only for the http scheme with a loopback name and this exact port.
    // Any other origin, including "null", gets no allow-origin header, but the request itself
    // still gets 200.
    const struct
    {
        QByteArray origin;
        QByteArray allowed;
    } origins[] = {
        {"http://localhost:" + port, "http://localhost:" + port},
        {"http://127.0.0.1:" + port, "http://127.0.0.1:" + port},
        {"http://localhost:1", ""},
        {"https://localhost:" + port, ""},
        {"http://attacker.example", ""},
        {"null", ""},
    };
    for (const auto &c : origins) {
        for (const QByteArray &method : {QByteArray("GET"), QByteArray("OPTIONS")}) {
            const HttpResult result = httpRequest(method, fixture.url(QStringLiteral("/api/state")),
                                                  {{"Origin", c.origin}});
            EXPECT_EQ(result.status, 200);
            EXPECT_EQ(result.headers.value("access-control-allow-origin"), c.allowed)
                << c.origin.toStdString();
        }
    }
}

TEST(OverlayServerTest, BadRequestsCloseOnlyTheirConnection)
{
    OverlayServerFixture fixture;
    fixture.start();
    const QByteArray host = "Host: 127.0.0.1:" + QByteArray::number(fixture.port) + "\r\n";
    // A garbage line, a request line without a version, or hex-given binary bytes get 400, and a
    // header past the size limit gets 431. An unknown method is routed like any other. After each
    // of these cases, a fresh connection must still be served normally.
    const struct
    {
        QByteArray request;
        const char *statusLine;
    } cases[] = {
        {"NOT AN HTTP REQUEST\r\n\r\n", "HTTP/1.1 400 Bad Request"},
        {"GET /api/state\r\n\r\n", "HTTP/1.1 400 Bad Request"},
        {QByteArray::fromHex("160301020001000001fc0303"), "HTTP/1.1 400 Bad Request"},
        {"GET /api/state HTTP/1.1\r\n" + host + "X-Big: " + QByteArray(40000, 'x') + "\r\n\r\n",
         "HTTP/1.1 431 Request Header Fields Too Large"},
        {"FROBNICATE /api/state HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n",
         "HTTP/1.1 200 OK"},
    };
    for (const auto &c : cases) {
        const QByteArray answer = rawExchange(fixture.port, c.request);
        EXPECT_TRUE(answer.startsWith(c.statusLine)) << answer.left(80).toStdString();
        EXPECT_EQ(httpRequest("GET", fixture.url(QStringLiteral("/api/state"))).body, emptyStateBody);
    }

    // Two requests in one write get two answers in order.
    const QByteArray both = rawExchange(
        fixture.port, "GET /api/settings HTTP/1.1\r\n" + host + "\r\nGET /nothing HTTP/1.1\r\n"
                          + host + "Connection: close\r\n\r\n");
    // The 404 must begin after the last field of the settings JSON, which shows both pipelined
    // requests on one connection were answered in order.
    const qsizetype second = both.indexOf("HTTP/1.1 404 Not Found");
    EXPECT_TRUE(both.startsWith("HTTP/1.1 200 OK"));
    EXPECT_GT(second, both.indexOf("\"showKilledUnits\":true}"));
}

// A state source that counts calls and can be made to throw, which exercises the fallback to the
// last pushed state.
class FakeStateSource final : public OverlayStateSource
{
public:
    Json overlayState() override
    {
        ++calls;
        if (fail)
            throw std::runtime_error("viewer data missing");
        Json state = Json::object();
        state["playerList"] = Json{{"name", "Test List"}};
        state["opponentList"] = nullptr;
        return state;
    }
    int calls = 0;
    bool fail = false;
};

TEST(OverlayServerTest, StateComesFromTheProviderThenTheLastPushedState)
{
    OverlayServerFixture fixture;
    fixture.start();
    const QString url = fixture.url(QStringLiteral("/api/state"));
    Json pushed = Json::object();
    pushed["playerList"] = nullptr;
    pushed["opponentList"] = Json{{"name", "Pushed"}};
    // With no provider, the pushed state is served as it was set.
    fixture.overlay->setLastState(pushed);
    EXPECT_EQ(httpRequest("GET", url).body, R"({"playerList":null,"opponentList":{"name":"Pushed"}})");

    auto source = std::make_shared<FakeStateSource>();
    // Once a provider is set it takes precedence over the pushed state, and it is asked once per
    // request.
    fixture.overlay->setStateProvider(source);
    EXPECT_EQ(httpRequest("GET", url).body, R"({"playerList":{"name":"Test List"},"opponentList":null})");
    EXPECT_EQ(source->calls, 1);

    source->fail = true;
    test::LogCapture log;
    // A throwing provider still yields 200 with the last pushed state, and it logs two Severe
    // messages: the error line, then a stack trace.
    const HttpResult fallback = httpRequest("GET", url);
    EXPECT_EQ(fallback.status, 200);
    EXPECT_EQ(fallback.body, R"({"playerList":null,"opponentList":{"name":"Pushed"}})");
    const QStringList errors = log.messages(LogLevel::Severe);
    ASSERT_GE(errors.size(), 2);
    EXPECT_EQ(errors[0], QStringLiteral("Error getting overlay state: "));
    EXPECT_TRUE(errors[1].startsWith(QStringLiteral("Stack trace: ")));

    // A restarted server answers from the same provider at once.
    source->fail = false;
    // The provider survives stopServer and startServer, so the first request after the restart
    // already uses it.
    runTask(fixture.overlay->stopServer());
    ASSERT_TRUE(runTask(fixture.overlay->startServer(fixture.port)));
    EXPECT_EQ(httpRequest("GET", url).body, R"({"playerList":{"name":"Test List"},"opponentList":null})");
}

TEST(OverlayServerTest, StartAndStop)
{
    OverlayServerFixture fixture;
    fixture.start();
    OverlayService &overlay = *fixture.overlay;
    EXPECT_TRUE(overlay.isRunning());
    EXPECT_EQ(overlay.serverUrl(), QStringLiteral("http://localhost:%1").arg(fixture.port));
    EXPECT_FALSE(overlay.serverStartTime().isEmpty());

    {
        test::LogCapture log;
        // Starting while already running returns true, keeps the old port and only logs a warning.
        EXPECT_TRUE(runTask(overlay.startServer(fixture.port + 1)));
        EXPECT_EQ(overlay.port(), fixture.port);
        EXPECT_EQ(log.messages(LogLevel::Warning), QStringList{QStringLiteral("Overlay server already running")});
    }

    // An open connection with half a request, and one kept alive after an answer.
    QTcpSocket idle;
    idle.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(fixture.port));
    ASSERT_TRUE(idle.waitForConnected(10000));
    // This connection is left with half a request, which the server must still close when it
    // stops.
    idle.write("GET /api/state HTTP/1.1\r\nHost: loc");
    idle.flush();
    test::processEvents(20);
    EXPECT_EQ(httpRequest("GET", fixture.url(QStringLiteral("/api/state"))).status, 200);

    runTask(overlay.stopServer());
    EXPECT_FALSE(overlay.isRunning());
    EXPECT_TRUE(overlay.serverStartTime().isEmpty());
    QElapsedTimer timer;
    timer.start();
    // Waits up to 20 seconds, processing events, for the server to drop the idle connection.
    while (idle.state() != QAbstractSocket::UnconnectedState && timer.elapsed() < 20000)
        test::processEvents(1);
    EXPECT_EQ(idle.state(), QAbstractSocket::UnconnectedState);
    // Once the server has stopped, the request fails with a transport error instead of an HTTP
    // status.
    EXPECT_FALSE(httpRequest("GET", fixture.url(QStringLiteral("/api/state"))).error.isEmpty());
    runTask(overlay.stopServer()); // stopping a stopped server does nothing
}

TEST(OverlayServerTest, PortInUseFailsAndKeepsThePort)
{
    OverlayServerFixture fixture;
    fixture.start();
    OverlayService second;
    test::LogCapture log;
    // A second service on a port already in use returns false and is not running. port() still
    // reports the requested port, one Severe message is logged, and the last log record carries an
    // error.
    EXPECT_FALSE(runTask(second.startServer(fixture.port)));
    EXPECT_FALSE(second.isRunning());
    EXPECT_EQ(second.port(), fixture.port);
    const QStringList errors = log.messages(LogLevel::Severe);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0], QStringLiteral("Failed to start overlay server: "));
    EXPECT_TRUE(log.records().back().error.has_value());
    // The first server is unharmed.
    EXPECT_EQ(httpRequest("GET", fixture.url(QStringLiteral("/api/state"))).status, 200);
}

TEST(OverlayServerTest, StoredSettingsOfEveryShape)
{
    const OverlaySettings defaults;
    OverlaySettings res4k;
    res4k.resolution = OverlayResolution::res4k;
    OverlaySettings twice;
    twice.baseFontSize = 2.0;
    const struct
    {
        const char *stored;
        OverlaySettings expected;
        const char *log;
    } cases[] = {
        {"{}", defaults, nullptr},
        {R"({"resolution":"res4k"})", res4k, nullptr},
        {R"({"baseFontSize":2})", twice, nullptr},
        {R"({"showTitle":"yes","resolution":"4k"})", defaults, "Error loading overlay settings: "},
        {R"({"baseFontSize":"big"})", defaults, "Error loading overlay settings: "},
        {R"({"fontFamily":"x'}body{display:none"})", defaults, "Overlay setting fontFamily is not a safe CSS value; using the default"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored);
        OverlayServerFixture fixture;
        // Preferences are written before start(), because initialisation during start reads them.
        // LogCapture begins after that write, so only start-up messages are captured.
        runTask(fixture.preferences->set(Prefs::overlaySettings, parseJson(QByteArray(c.stored))));
        test::LogCapture log;
        fixture.start();
        EXPECT_EQ(fixture.overlay->settings(), c.expected);
        // "OverlayService initialized" is the first Info message, whatever was stored.
        EXPECT_EQ(log.messages(LogLevel::Info).value(0), QStringLiteral("OverlayService initialized"));
        QStringList problems = log.messages(LogLevel::Severe) + log.messages(LogLevel::Warning);
        EXPECT_EQ(problems, c.log ? QStringList{QLatin1String(c.log)} : QStringList());
        EXPECT_EQ(httpRequest("GET", fixture.url(QStringLiteral("/api/settings"))).body,
                  dumpCompactUtf8(c.expected.toJson()));
    }
}

TEST(OverlayServerTest, UpdatedSettingsAreStoredAndServed)
{
    OverlayServerFixture fixture;
    fixture.start();
    const OverlaySettings changed = fixture.overlay->settings().copyWith(
        {.resolution = OverlayResolution::res4k, .player1TextColor = QStringLiteral("#FF0000")});
    // updateSettings stores the settings as JSON in preferences. Afterwards both the settings API
    // and the pages follow them: at 4k the title viewport becomes 1200x360, and player1TextColor
    // becomes the panel's --text-color.
    runTask(fixture.overlay->updateSettings(changed));
    EXPECT_EQ(fixture.preferences->get(Prefs::overlaySettings), changed.toJson());
    const HttpResult served = httpRequest("GET", fixture.url(QStringLiteral("/api/settings")));
    EXPECT_EQ(served.body, dumpCompactUtf8(changed.toJson()));
    const HttpResult page = httpRequest("GET", fixture.url(QStringLiteral("/overlay-title.html")));
    EXPECT_TRUE(page.body.contains("width=1200, height=360"));
    EXPECT_TRUE(page.body.contains("--text-color: #FF0000;"));

    // A new service reads what was stored.
    OverlayService reread;
    // A fresh service that only calls initialize() loads the stored settings.
    reread.initialize();
    EXPECT_EQ(reread.settings(), changed);
}

TEST(OverlayServerTest, LogoIsTheApplicationLogoAsPng)
{
    OverlayServerFixture fixture;
    fixture.start();
    const HttpResult result = httpRequest("GET", fixture.url(QStringLiteral("/logo-overlay.png")));
    ASSERT_EQ(result.status, 200);
    // The body starts with the standard PNG signature. The image is 256x256, with a fully
    // transparent corner pixel and a fully opaque centre pixel.
    EXPECT_TRUE(result.body.startsWith("\x89PNG\r\n\x1a\n"));
    const QImage logo = QImage::fromData(result.body, "PNG");
    ASSERT_FALSE(logo.isNull());
    EXPECT_EQ(logo.size(), QSize(256, 256));
    EXPECT_EQ(qAlpha(logo.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(logo.pixel(128, 128)), 255);
}

} // namespace
} // namespace kestrine
