/*
 * Sends HTTP requests through a QNetworkAccessManager and awaits their replies as coroutines,
 * returning an HttpResponse that carries status, headers, body and a classified error instead of
 * throwing. start() builds the QNetworkRequest from the request, the client's default headers and
 * range and conditional headers; send() owns the reply, waits first for the connection and then
 * for the answer, each with its own timeout, and aborts on expiry. A set of running replies is
 * shared with every send() coroutine, so destroying the client aborts them while each coroutine
 * still completes using only its own locals.
 */
#include "foundation/http_client.h"

#include "foundation/system_proxy.h"
#include "foundation/wait_for_signal.h"

#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimeZone>

namespace kestrine {

namespace {

// Installed proxy overrides supply the manager, so proxy settings apply to every client made
// afterwards.
std::unique_ptr<QNetworkAccessManager> makeManager()
{
    if (const auto *overrides = SystemProxyOverrides::installed())
        return overrides->createHttpClient();
    return std::make_unique<QNetworkAccessManager>();
}

bool hasHeader(const HttpHeaders &headers, const QByteArray &name)
{
    return std::any_of(headers.begin(), headers.end(), [&name](const auto &header) {
        return header.first.compare(name, Qt::CaseInsensitive) == 0;
    });
}

// A range from 0 to 499 gives "bytes=0-499"; without a last byte, 500 gives the open-ended
// "bytes=500-".
QByteArray rangeHeader(const ByteRange &range)
{
    QByteArray value = "bytes=" + QByteArray::number(range.first) + '-';
    if (range.last)
        value += QByteArray::number(*range.last);
    return value;
}

// Signals the relay once the request has gone out or the reply has ended, whichever is first.
void relaySentOrFinished(QNetworkReply *reply, detail::SignalWaiter *relay)
{
    QObject::connect(reply, &QNetworkReply::requestSent, relay, [relay] { Q_EMIT relay->done(true); });
    QObject::connect(reply, &QNetworkReply::finished, relay, [relay] { Q_EMIT relay->done(true); });
}

// Texts name the failure in the words the network error helpers look for.
void describeFailure(QNetworkReply &reply, const QString &timeOutText, HttpResponse &response)
{
    const auto code = reply.error();
    // A local timeout decides first, whatever the reply says, since the aborted reply would report
    // a cancellation.
    if (!timeOutText.isEmpty()) {
        response.error = HttpError::TimedOut;
        response.errorText = QStringLiteral("TimeoutException: ") + timeOutText;
        return;
    }
    // A 2xx or 3xx status without a network error leaves error and errorText untouched.
    if (code == QNetworkReply::NoError && response.status < 400)
        return;
    const QString detail = reply.errorString();
    // A status of 400 or more is reported as such even when the network layer also set an error
    // code.
    if (response.status >= 400) {
        response.error = HttpError::HttpStatus;
        response.errorText = QStringLiteral("HTTP status %1").arg(response.status);
        return;
    }
    switch (code) {
    case QNetworkReply::TimeoutError:
        response.error = HttpError::TimedOut;
        response.errorText = QStringLiteral("TimeoutException: ") + detail;
        return;
    case QNetworkReply::HostNotFoundError:
        response.error = HttpError::HostNotFound;
        response.errorText =
            QStringLiteral("Failed host lookup: '%1' (%2)").arg(reply.url().host(), detail);
        return;
    case QNetworkReply::ConnectionRefusedError:
        response.error = HttpError::ConnectionRefused;
        response.errorText = QStringLiteral("Connection refused (%1)").arg(detail);
        return;
    case QNetworkReply::RemoteHostClosedError:
        response.error = HttpError::ConnectionReset;
        response.errorText = QStringLiteral("Connection reset by peer (%1)").arg(detail);
        return;
    case QNetworkReply::SslHandshakeFailedError:
        response.error = HttpError::Tls;
        response.errorText = QStringLiteral("HandshakeException: ") + detail;
        return;
    case QNetworkReply::OperationCanceledError:
        response.error = HttpError::Aborted;
        response.errorText = QStringLiteral("Request aborted");
        return;
    default:
        response.error = HttpError::Network;
        response.errorText = QStringLiteral("Network error: ") + detail;
        return;
    }
}

} // namespace

void HttpRequest::setJsonBody(const Json &value)
{
    body = dumpCompactUtf8(value);
    headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
}

// Returns the first match ignoring case, or an empty array when the header is absent.
QByteArray HttpResponse::header(QByteArrayView name) const
{
    for (const auto &[key, value] : headers) {
        if (QByteArrayView(key).compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

std::optional<Json> HttpResponse::json() const
{
    return tryParseJson(body);
}

// The running set is held through a shared pointer so that send() coroutines can still remove
// their reply after the client is destroyed.
HttpClient::HttpClient(QUrl baseUrl, std::chrono::milliseconds timeout)
    : _baseUrl(std::move(baseUrl))
    , _timeout(timeout)
    , _manager(makeManager())
    , _inFlight(std::make_shared<QSet<QNetworkReply *>>())
{}

HttpClient::~HttpClient()
{
    // abort() emits finished; each waiting request then ends as aborted and frees its reply.
    const auto replies = *_inFlight;
    // The loop walks a copy, so the set can be emptied first and later removals by the resuming
    // requests change no set being iterated.
    _inFlight->clear();
    for (auto *reply : replies)
        reply->abort();
}

void HttpClient::setDefaultHeader(const QByteArray &name, const QByteArray &value)
{
    // Replaces any earlier value of the same name, compared ignoring case, rather than adding a
    // second.
    _defaultHeaders.removeIf([&name](const auto &header) {
        return header.first.compare(name, Qt::CaseInsensitive) == 0;
    });
    _defaultHeaders.append(qMakePair(name, value));
}

// A target with a scheme, or any target when there is no base, is used as given. Otherwise slashes
// are trimmed on both sides of the join, so a base ending ".../api/" and target "/v1/items" give
// ".../api/v1/items", and an empty or all-slash target gives the base without its trailing slash.
QUrl HttpClient::resolve(const QString &target) const
{
    const QUrl asUrl(target);
    if (!asUrl.scheme().isEmpty() || _baseUrl.isEmpty())
        return asUrl;
    QString base = _baseUrl.toString();
    while (base.endsWith(u'/'))
        base.chop(1);
    QString path = target;
    while (path.startsWith(u'/'))
        path.remove(0, 1);
    return QUrl(path.isEmpty() ? base : base + u'/' + path);
}

QNetworkReply *HttpClient::start(const HttpRequest &request)
{
    QNetworkRequest qrequest(resolve(request.target));
    for (const auto &[name, value] : request.headers)
        qrequest.setRawHeader(name, value);
    // A request's own header wins over a default of the same name, compared ignoring case.
    for (const auto &[name, value] : _defaultHeaders) {
        if (!hasHeader(request.headers, name))
            qrequest.setRawHeader(name, value);
    }
    // These are set after the caller's headers, so they override a Range, If-None-Match or
    // If-Modified-Since passed in headers.
    if (request.range)
        qrequest.setRawHeader("Range", rangeHeader(*request.range));
    if (!request.ifNoneMatch.isEmpty())
        qrequest.setRawHeader("If-None-Match", request.ifNoneMatch);
    if (request.ifModifiedSince.isValid())
        qrequest.setRawHeader("If-Modified-Since", httpDate(request.ifModifiedSince));
    // Conditional answers must reach the caller as 304, not be replaced from a cache.
    qrequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                          QNetworkRequest::AlwaysNetwork);

    // The method is upper-cased first, so "get" and "GET" behave alike; a DELETE with a body and
    // any other method go out as a custom request with the body.
    const QByteArray method = request.method.toUpper();
    if (method == "GET")
        return _manager->get(qrequest);
    if (method == "HEAD")
        return _manager->head(qrequest);
    if (method == "DELETE" && request.body.isEmpty())
        return _manager->deleteResource(qrequest);
    return _manager->sendCustomRequest(qrequest, method, request.body);
}

namespace {
// Counts sends still waiting on this thread across all clients, not per client.
thread_local int requestsSent = 0;
}

int HttpClient::requestsInFlight()
{
    return requestsSent;
}

QCoro::Task<HttpResponse> HttpClient::send(HttpRequest request)
{
    const auto timeout = request.timeout.value_or(_timeout);
    auto inFlight = _inFlight;
    // Taking the reply off the manager leaves its deletion to the unique_ptr alone, also when the
    // client and its manager are gone first.
    std::unique_ptr<QNetworkReply> reply(start(request));
    reply->setParent(nullptr);
    inFlight->insert(reply.get());
    ++requestsSent;

    QString timeOutText;
    // The connect phase ends on requestSent or finished; without connectTimeout it is skipped.
    if (request.connectTimeout && !reply->isFinished()) {
        detail::SignalWaiter relay;
        relaySentOrFinished(reply.get(), &relay);
        const bool sent = co_await waitForSignal(&relay, &detail::SignalWaiter::done, *request.connectTimeout);
        if (!sent)
            timeOutText = QStringLiteral("no connection within %1 ms").arg(request.connectTimeout->count());
    }
    // The answer timeout starts only after the connect phase, so with connectTimeout 2000 ms and
    // timeout 10000 ms a request can wait up to 12000 ms in all.
    if (timeOutText.isEmpty() && !reply->isFinished()) {
        const bool answered = co_await waitForSignal(reply.get(), &QNetworkReply::finished, timeout);
        if (!answered)
            timeOutText = QStringLiteral("no answer within %1 ms").arg(timeout.count());
    }
    const bool timedOut = !timeOutText.isEmpty();
    // From here on only locals: the client may be gone.
    inFlight->remove(reply.get());
    --requestsSent;
    if (timedOut)
        reply->abort();

    HttpResponse response;
    response.url = reply->url();
    // A reply without a status, such as a failed connection, reads as 0.
    response.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A timed-out or already closed reply gives an empty body and no headers.
    if (!timedOut && reply->isOpen()) {
        response.headers = reply->rawHeaderPairs();
        response.body = reply->readAll();
    }
    describeFailure(*reply, timeOutText, response);
    co_return response;
}

QCoro::Task<HttpResponse> HttpClient::get(QString target, HttpHeaders headers)
{
    HttpRequest request;
    request.target = std::move(target);
    request.headers = std::move(headers);
    co_return co_await send(std::move(request));
}

QCoro::Task<HttpResponse> HttpClient::postJson(QString target, Json body, HttpHeaders headers)
{
    HttpRequest request;
    request.method = "POST";
    request.target = std::move(target);
    request.headers = std::move(headers);
    request.setJsonBody(body);
    co_return co_await send(std::move(request));
}

QCoro::Task<HttpResponse> HttpClient::putJson(QString target, Json body, HttpHeaders headers)
{
    HttpRequest request;
    request.method = "PUT";
    request.target = std::move(target);
    request.headers = std::move(headers);
    request.setJsonBody(body);
    co_return co_await send(std::move(request));
}

QCoro::Task<HttpResponse> HttpClient::deleteResource(QString target, HttpHeaders headers)
{
    HttpRequest request;
    request.method = "DELETE";
    request.target = std::move(target);
    request.headers = std::move(headers);
    co_return co_await send(std::move(request));
}

QByteArray httpDate(const QDateTime &time)
{
    // The C locale keeps English day and month names whatever the user's locale; the time is
    // converted to UTC first so the text can say GMT.
    return QLocale::c()
        .toString(time.toUTC(), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"))
        .toLatin1();
}

} // namespace kestrine
