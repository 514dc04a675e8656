/*
 * Serves fixed HTTP/1.1 answers over local TCP so client code can be tested. accept() connects
 * each new socket to readFrom(), which adds incoming bytes to a per-socket buffer and uses
 * takeRequest() to split off one complete request. The request is recorded, then answer() picks a
 * handler for it: the exact path first, then the first prefix that matches, else a 404. The reply
 * carries a status line, headers, a Content-Length and Connection: close, and goes out at once or
 * after a delay on the shared clock. A silent response sends nothing, and a hang-up response
 * aborts the socket.
 */
#include "support/fake_http_server.h"

#include "foundation/clock.h"

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

namespace kestrine::test {

namespace {

// Only fills the status line; codes not listed here, such as 302, get the placeholder word
// "Status".
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 206:
        return "Partial Content";
    case 304:
        return "Not Modified";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

bool hasHeader(const RawHeaders &headers, QByteArrayView name)
{
    return std::any_of(headers.begin(), headers.end(), [name](const auto &header) {
        return QByteArrayView(header.first).compare(name, Qt::CaseInsensitive) == 0;
    });
}

// A complete request at the start of buffer, removed from it; absent while it is incomplete.
std::optional<RecordedRequest> takeRequest(QByteArray &buffer)
{
    // Nothing is parsed until the blank line ending the headers has arrived, so a partial header
    // block waits in the buffer for the next readyRead.
    const auto headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return std::nullopt;
    // Splitting on '\n' leaves a '\r' at the end of each line; trimmed() below removes it.
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    RecordedRequest request;
    // "GET /a?b=1 HTTP/1.1" gives method "GET", target "/a?b=1" and path "/a"; value() yields
    // empty arrays when parts are missing.
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    request.path = request.target.left(
        request.target.indexOf('?') < 0 ? request.target.size() : request.target.indexOf('?'));
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const auto colon = line.indexOf(':');
        // Skips lines with no colon, and lines that start with one.
        if (colon > 0)
            request.headers.append(
                qMakePair(line.left(colon).trimmed(), line.mid(colon + 1).trimmed()));
    }
    // A missing or non-numeric Content-Length reads as 0, so the body is empty; with headerEnd 40
    // and length 5, 49 bytes must be buffered.
    const qsizetype length = request.header("Content-Length").toLongLong();
    const qsizetype bodyStart = headerEnd + 4;
    if (buffer.size() < bodyStart + length)
        return std::nullopt;
    request.body = buffer.mid(bodyStart, length);
    // Only this request's bytes are removed; anything after it stays in the buffer.
    buffer.remove(0, bodyStart + length);
    return request;
}

} // namespace

QByteArray RecordedRequest::header(QByteArrayView name) const
{
    // The first header with that name wins when a name repeats.
    for (const auto &[key, value] : headers) {
        if (QByteArrayView(key).compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

FakeResponse FakeResponse::text(QByteArray body, int status)
{
    FakeResponse response;
    response.status = status;
    response.body = std::move(body);
    response.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("text/plain")));
    return response;
}

FakeResponse FakeResponse::json(const Json &body, int status)
{
    FakeResponse response;
    response.status = status;
    response.body = dumpCompactUtf8(body);
    response.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    return response;
}

// With the default body the reply carries Content-Length: 0.
FakeResponse FakeResponse::error(int status, QByteArray body)
{
    return text(std::move(body), status);
}

FakeResponse FakeResponse::slow(std::chrono::milliseconds delay, FakeResponse response)
{
    response.delay = delay;
    return response;
}

FakeResponse FakeResponse::neverAnswer()
{
    FakeResponse response;
    response.silent = true;
    return response;
}

FakeResponse FakeResponse::closeConnection()
{
    FakeResponse response;
    response.hangUp = true;
    return response;
}

// Appends rather than replaces, so a repeated name is sent twice; returns *this so calls can be
// chained.
FakeResponse &FakeResponse::withHeader(QByteArray name, QByteArray value)
{
    headers.append(qMakePair(std::move(name), std::move(value)));
    return *this;
}

FakeHttpServer::FakeHttpServer()
    : _server(new QTcpServer(this))
{
    // Port 0 lets the system pick a free port; a failure ends the whole test run through qFatal.
    if (!_server->listen(QHostAddress::LocalHost, 0))
        qFatal("fake HTTP server cannot listen: %s", qPrintable(_server->errorString()));
    connect(_server, &QTcpServer::newConnection, this, &FakeHttpServer::accept);
}

FakeHttpServer::~FakeHttpServer() = default;

quint16 FakeHttpServer::port() const
{
    return _server->serverPort();
}

QUrl FakeHttpServer::baseUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port()));
}

void FakeHttpServer::on(const QByteArray &path, FakeResponse response)
{
    // The response is copied into the closure, so every request to this path gets the same reply;
    // insert replaces an earlier handler for the path.
    _handlers.insert(path, [response](const RecordedRequest &) { return response; });
}

void FakeHttpServer::on(const QByteArray &path, Handler handler)
{
    _handlers.insert(path, std::move(handler));
}

void FakeHttpServer::onPrefix(const QByteArray &prefix, Handler handler)
{
    // When several prefixes match, the one registered first wins.
    _prefixHandlers.append({prefix, std::move(handler)});
}

int FakeHttpServer::requestCount(const QByteArray &path) const
{
    // Compares the path without its query, so "/a?x" and "/a?y" both count for "/a".
    return static_cast<int>(std::count_if(_requests.begin(), _requests.end(),
                                          [&path](const auto &r) { return r.path == path; }));
}

void FakeHttpServer::accept()
{
    // Drains every waiting connection, since one newConnection signal can cover several.
    while (auto *socket = _server->nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            // The buffer goes with the socket; deleteLater because this runs inside the socket's
            // own signal.
            _buffers.remove(socket);
            socket->deleteLater();
        });
    }
}

void FakeHttpServer::readFrom(QTcpSocket *socket)
{
    QByteArray &buffer = _buffers[socket];
    buffer += socket->readAll();
    // Each readyRead handles at most one request.
    if (auto request = takeRequest(buffer)) {
        // Recorded before answering, so silent and hang-up requests are still counted.
        _requests.append(*request);
        answer(socket, *request);
    }
}

void FakeHttpServer::answer(QTcpSocket *socket, const RecordedRequest &request)
{
    Handler found = _handlers.value(request.path);
    for (qsizetype i = 0; !found && i < _prefixHandlers.size(); ++i) {
        if (request.path.startsWith(_prefixHandlers[i].first))
            found = _prefixHandlers[i].second;
    }
    const FakeResponse response = found ? found(request) : FakeResponse::error(404, "no handler");
    if (response.silent)
        return;
    // The delayed send can run after the socket was deleted on disconnect; the guard turns to null
    // then.
    QPointer<QTcpSocket> guard(socket);
    auto send = [guard, response] {
        if (!guard)
            return;
        if (response.hangUp) {
            guard->abort();
            return;
        }
        QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' +
                         reasonPhrase(response.status) + "\r\n";
        for (const auto &[name, value] : response.headers)
            out += name + ": " + value + "\r\n";
        // A Content-Length the response set itself is kept as given.
        if (!hasHeader(response.headers, "Content-Length"))
            out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
        out += "Connection: close\r\n\r\n";
        out += response.body;
        guard->write(out);
        guard->disconnectFromHost();
    };
    // The socket is passed to schedule() as the context; a zero delay sends at once.
    if (response.delay.count() > 0)
        clock().schedule(response.delay, socket, send);
    else
        send();
}

} // namespace kestrine::test
