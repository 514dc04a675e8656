/*
 * Runs a small HTTP server on the loopback interface that streaming software polls for the
 * overlay. startServer listens, and each accepted socket gets a byte buffer in _buffers. readFrom
 * appends incoming data, frames requests with parseHttpRequest and passes each to answer for the
 * Host check and then to route, and send writes the reply. State JSON comes from the provider,
 * falling back to the last pushed state; pages use _settings, the port and the start time.
 */
#include "viewer/overlay/overlay_service.h"

#include "app/stack_trace.h"
#include "foundation/clock.h"
#include "foundation/errors.h"
#include "foundation/logging_service.h"
#include "foundation/preference_store.h"
#include "foundation/prefs.h"
#include "foundation/services.h"
#include "viewer/overlay/http_request_parser.h"
#include "viewer/overlay/overlay_logo.h"
#include "viewer/overlay/overlay_pages.h"
#include "viewer/overlay/overlay_state_source.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <QUrlQuery>

namespace kestrine {

namespace {

// Passed to parseHttpRequest; going over either limit gives a 431, and the connection is closed.
constexpr qsizetype maxHeaderBytes = 16 * 1024;
constexpr qsizetype maxBodyBytes = 64 * 1024;

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 431: return "Request Header Fields Too Large";
    // Any status not listed, such as the 500 for a failed handler, is labelled Internal Server
    // Error.
    default: return "Internal Server Error";
    }
}

// The path and query of an origin-form or absolute-form request target.
QUrl targetUrl(const QByteArray &target)
{
    // An origin-form target such as "/overlay-units.html?side=opponent" gets a scheme and host
    // only so that QUrl can split path and query; the host itself is not used.
    if (target.startsWith('/'))
        return QUrl::fromEncoded(QByteArray("http://localhost") + target);
    return QUrl::fromEncoded(target);
}

} // namespace

struct OverlayService::Response
{
    int status = 200;
    QByteArray contentType;
    QByteArray body;
    // JSON and HTML are never cached; the logo is, for an hour.
    QByteArray cacheControl;
};

OverlayService::OverlayService() = default;

// _server is a QPointer, so it is null if the listener was already deleted; as a child of this
// object it is otherwise deleted with it.
OverlayService::~OverlayService()
{
    dropConnections();
    if (_server)
        _server->close();
}

OverlayService &OverlayService::shared()
{
    if (auto *service = Services::tryFind<OverlayService>())
        return *service;
    auto service = std::make_shared<OverlayService>();
    service->initialize();
    Services::add<OverlayService>(service);
    return *service;
}

void OverlayService::initialize()
{
    LoggingService::info(QStringLiteral("OverlayService initialized"));
    // The raw stored value: a value of the wrong shape is reported, not silently replaced.
    const PrefEntry *entry = PreferenceStore::to().entries().find(Prefs::overlaySettings.key());
    // A missing, deleted or empty-object entry leaves the default settings untouched.
    if (entry == nullptr || entry->deleted || (entry->value.is_object() && entry->value.empty()))
        return;
    try {
        _settings = OverlaySettings::fromJson(entry->value).withSafeCssValues();
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("Error loading overlay settings: "), error);
        _settings = OverlaySettings();
    }
}

void OverlayService::close()
{
    stopNow();
}

QString OverlayService::serverUrl() const
{
    return QStringLiteral("http://localhost:%1").arg(_port);
}

QCoro::Task<bool> OverlayService::startServer(int port)
{
    // Returns true without touching the port, so a different requested port is ignored while
    // running.
    if (_running) {
        LoggingService::warning(QStringLiteral("Overlay server already running"));
        co_return true;
    }
    _port = port;
    try {
        if (port < 0 || port > 65535)
            throw StateError(QStringLiteral("port %1 is out of range").arg(port));
        // Parented to this service; on a failed listen it is deleted at once and its error text
        // becomes the IoError message.
        auto *server = new QTcpServer(this);
        if (!server->listen(QHostAddress::LocalHost, static_cast<quint16>(port))) {
            const QString reason = server->errorString();
            delete server;
            throw IoError(reason);
        }
        connect(server, &QTcpServer::newConnection, this, &OverlayService::acceptConnections);
        _server = server;
        _running = true;
        // The start time doubles as the logo version in served pages, so it changes with every
        // start.
        _serverStartTime = QString::number(clock().nowMillis());
        LoggingService::info(QStringLiteral("Overlay server started on ") + serverUrl());
        co_return true;
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("Failed to start overlay server: "), error);
        _running = false;
        co_return false;
    }
}

QCoro::Task<> OverlayService::stopServer()
{
    stopNow();
    co_return;
}

void OverlayService::stopNow()
{
    // Stopping when not running does nothing, so close() and stopServer() may be called
    // repeatedly.
    if (!_running)
        return;
    try {
        dropConnections();
        if (_server) {
            _server->close();
            _server->deleteLater();
        }
        _server = nullptr;
        _running = false;
        _serverStartTime.clear();
        LoggingService::info(QStringLiteral("Overlay server stopped"));
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("Error stopping overlay server: "), error);
    }
}

QCoro::Task<> OverlayService::updateSettings(OverlaySettings settings)
{
    // The settings take effect before the write is awaited, so requests served meanwhile already
    // use them.
    _settings = settings.withSafeCssValues();
    try {
        co_await PreferenceStore::to().set(Prefs::overlaySettings, _settings.toJson());
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("Error saving overlay settings: "), error);
    }
}

void OverlayService::setStateProvider(std::shared_ptr<OverlayStateSource> provider)
{
    _stateProvider = std::move(provider);
}

void OverlayService::setLastState(Json state)
{
    _lastState = std::move(state);
}

Json OverlayService::emptyState()
{
    Json state = Json::object();
    state["playerList"] = nullptr;
    state["opponentList"] = nullptr;
    return state;
}

void OverlayService::acceptConnections()
{
    while (_server && _server->hasPendingConnections()) {
        QTcpSocket *socket = _server->nextPendingConnection();
        // Each socket starts with an empty buffer; its presence in _buffers marks the socket as
        // still handled.
        _buffers.insert(socket, {});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
        // The lambdas use this as context, so they are disconnected when the service is destroyed;
        // the raw socket pointer stays valid until deleteLater runs.
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            _buffers.remove(socket);
            socket->deleteLater();
        });
    }
}

void OverlayService::readFrom(QTcpSocket *socket)
{
    auto buffer = _buffers.find(socket);
    // A socket already dropped by dropConnections, or no longer connected, is ignored.
    if (buffer == _buffers.end() || socket->state() != QAbstractSocket::ConnectedState)
        return;
    buffer->append(socket->readAll());
    // Loops so that several pipelined requests in one read are all answered; the state check ends
    // the loop once send has begun closing.
    while (socket->state() == QAbstractSocket::ConnectedState) {
        const HttpParseResult parsed = parseHttpRequest(*buffer, maxHeaderBytes, maxBodyBytes);
        if (parsed.status == HttpParseStatus::incomplete)
            return;
        if (parsed.status != HttpParseStatus::complete) {
            // The rest of the stream cannot be framed: answer and close this connection only.
            Response refused;
            refused.status = parsed.status == HttpParseStatus::tooLarge ? 431 : 400;
            // send gets no request, so no Origin is echoed and the reply is never treated as HEAD.
            buffer->clear();
            send(socket, nullptr, refused, false);
            return;
        }
        buffer->remove(0, parsed.consumed);
        Response response;
        try {
            response = answer(parsed.request);
        } catch (const std::exception &error) {
            LoggingService::error(QStringLiteral("Error handling overlay request: "), error);
            // A handler failure becomes an empty 500, and the connection keeps its keep-alive
            // decision.
            response = Response{500, {}, {}, {}};
        }
        const bool keepOpen = parsed.request.keepAlive();
        // Bytes after a request that closes the connection are discarded unanswered.
        if (!keepOpen)
            buffer->clear();
        send(socket, &parsed.request, response, keepOpen);
    }
}

OverlayService::Response OverlayService::answer(const HttpRequest &request)
{
    const QByteArray host = request.header("Host").toLower();
    const QByteArray portText = QByteArray::number(_port);
    // The lowercased Host must carry the port: with port 8080, "LOCALHOST:8080" passes, while a
    // bare "localhost" or a missing Host gets 403.
    if (host != "localhost:" + portText && host != "127.0.0.1:" + portText)
        return Response{403, {}, {}, {}};
    // OPTIONS preflights get an empty 200; send adds the CORS headers themselves.
    if (request.method == "OPTIONS")
        return Response{200, {}, {}, {}};
    return route(request);
}

OverlayService::Response OverlayService::route(const HttpRequest &request)
{
    static const QByteArray noCache = "no-cache, no-store, must-revalidate";
    static const QByteArray json = "application/json; charset=utf-8";
    static const QByteArray html = "text/html; charset=utf-8";

    const QUrl url = targetUrl(request.target);
    // Routing is by path alone; HEAD differs only in send, which leaves out the body.
    const QString path = url.path(QUrl::FullyDecoded);
    if (path == QLatin1String("/api/state"))
        return Response{200, json, dumpCompactUtf8(currentState()), noCache};
    if (path == QLatin1String("/api/settings"))
        return Response{200, json, dumpCompactUtf8(_settings.toJson()), noCache};
    if (path == QLatin1String("/overlay.html")) {
        return Response{200, html,
                        overlay_pages::combinedPage(_settings, _port, _serverStartTime).toUtf8(),
                        noCache};
    }
    if (path.startsWith(QLatin1String("/overlay-")) && path.endsWith(QLatin1String(".html"))) {
        QString section = path;
        // "/overlay-units.html" gives the section "units"; an unknown name still gets a page, in
        // sectionBaseSize's default frame.
        section.remove(QLatin1String("/overlay-")).remove(QLatin1String(".html"));
        const QUrlQuery query(url);
        // Without a side parameter, the player panel is served.
        const QString side = query.hasQueryItem(QStringLiteral("side"))
                                 ? query.queryItemValue(QStringLiteral("side"), QUrl::FullyDecoded)
                                 : QStringLiteral("player");
        return Response{200, html,
                        overlay_pages::sectionPage(_settings, _port, _serverStartTime, section,
                                                   side)
                            .toUtf8(),
                        noCache};
    }
    if (path == QLatin1String("/logo.png") || path == QLatin1String("/logo-overlay.png")) {
        try {
            // Clients may cache it for an hour, but the logo is redrawn on every request.
            return Response{200, "image/png", overlayLogoPng(), "public, max-age=3600"};
        } catch (const std::exception &error) {
            LoggingService::error(QStringLiteral("Error serving logo image: "), error);
            return Response{404, {}, {}, {}};
        }
    }
    return Response{404, {}, {}, {}};
}

Json OverlayService::currentState()
{
    if (_stateProvider) {
        try {
            // A throwing provider is logged with a stack trace, and the last pushed state, or else
            // emptyState, is served instead.
            return _stateProvider->overlayState();
        } catch (const std::exception &error) {
            LoggingService::error(QStringLiteral("Error getting overlay state: "), error);
            LoggingService::error(QStringLiteral("Stack trace: ") + currentStackTrace());
        }
    }
    return _lastState.value_or(emptyState());
}

void OverlayService::send(QTcpSocket *socket, const HttpRequest *request,
                          const Response &response, bool keepOpen)
{
    // The status line always says HTTP/1.1, whatever version the request used.
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' '
                      + reasonPhrase(response.status) + "\r\n";
    auto header = [&head](const QByteArray &name, const QByteArray &value) {
        head += name + ": " + value + "\r\n";
    };
    // Only the server's own pages may read its answers from a browser.
    if (request != nullptr) {
        const QByteArray origin = request->header("Origin").toLower();
        const QByteArray portText = QByteArray::number(_port);
        // The Origin is echoed only when it names this server with its port; Vary: Origin keeps
        // caches from reusing an answer across origins.
        if (origin == "http://localhost:" + portText || origin == "http://127.0.0.1:" + portText)
            header("Access-Control-Allow-Origin", origin);
    }
    header("Access-Control-Allow-Methods", "GET, OPTIONS");
    header("Access-Control-Allow-Headers", "Content-Type");
    header("Vary", "Origin");
    if (!response.contentType.isEmpty())
        header("Content-Type", response.contentType);
    if (!response.cacheControl.isEmpty()) {
        header("Cache-Control", response.cacheControl);
        if (response.cacheControl.startsWith("no-cache")) {
            header("Pragma", "no-cache");
            header("Expires", "0");
        }
    }
    // Content-Length is the full body size even for HEAD, where the body is not written.
    header("Content-Length", QByteArray::number(response.body.size()));
    header("Connection", keepOpen ? "keep-alive" : "close");
    head += "\r\n";
    socket->write(head);
    const bool headOnly = request != nullptr && request->method == "HEAD";
    if (!headOnly)
        socket->write(response.body);
    // disconnectFromHost waits for the written bytes to be sent before closing.
    if (!keepOpen)
        socket->disconnectFromHost();
}

void OverlayService::dropConnections()
{
    // The keys are copied and the map cleared first, so handlers firing during abort find no
    // buffer.
    const QList<QTcpSocket *> sockets = _buffers.keys();
    _buffers.clear();
    for (QTcpSocket *socket : sockets) {
        // Removes this service's connections from the socket, so the disconnected lambda does not
        // also schedule a deleteLater.
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
}

} // namespace kestrine
