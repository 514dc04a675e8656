#pragma once

#include "foundation/json.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace kestrine {

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

// What went wrong with a request; None when an answer arrived with a status below 400.
enum class HttpError {
    None,
    HttpStatus,
    TimedOut,
    HostNotFound,
    ConnectionRefused,
    ConnectionReset,
    Tls,
    Network,
    Aborted,
};

// Bytes first..last of a resource, both inclusive; no last means to the end.
struct ByteRange
{
    qint64 first = 0;
    std::optional<qint64> last;
};

struct HttpRequest
{
    QByteArray method = "GET";
    // A path below the client's base address, or a whole address.
    QString target;
    HttpHeaders headers;
    QByteArray body;
    std::optional<ByteRange> range;
    // Conditional request: an entity tag from an earlier answer, and/or its time.
    QByteArray ifNoneMatch;
    QDateTime ifModifiedSince;
    // Overrides the client's default time-out.
    std::optional<std::chrono::milliseconds> timeout;
    // When set, the connection must be made and the request sent within this limit; the time-out
    // above then runs from the moment the request was sent.
    std::optional<std::chrono::milliseconds> connectTimeout;

    // Sets the body to the compact JSON text and the matching content type.
    void setJsonBody(const Json &value);
};

struct HttpResponse
{
    int status = 0;
    HttpError error = HttpError::None;
    QString errorText;
    HttpHeaders headers;
    QByteArray body;
    QUrl url;

    // An answer with a 2xx status.
    [[nodiscard]] bool ok() const
    {
        return error == HttpError::None && status >= 200 && status < 300;
    }
    [[nodiscard]] bool notModified() const { return status == 304; }
    [[nodiscard]] bool timedOut() const { return error == HttpError::TimedOut; }
    // Header lookup ignoring letter case; empty when absent.
    [[nodiscard]] QByteArray header(QByteArrayView name) const;
    // The body as JSON, or absent when it is not JSON.
    [[nodiscard]] std::optional<Json> json() const;
};

// HTTP client base over QNetworkAccessManager. Every request has a time-out on the installed clock
// and ends in an HttpResponse, never an exception: a server that does not answer in time gives
// HttpError::TimedOut, a dead or unreachable one a network error kind. Certificate checks stay on.
// Requests still running when the client is destroyed end as HttpError::Aborted.
class HttpClient
{
public:
    static constexpr std::chrono::milliseconds kDefaultTimeout{30'000};

    explicit HttpClient(QUrl baseUrl = {}, std::chrono::milliseconds timeout = kDefaultTimeout);
    virtual ~HttpClient();
    HttpClient(const HttpClient &) = delete;
    HttpClient &operator=(const HttpClient &) = delete;

    [[nodiscard]] const QUrl &baseUrl() const { return _baseUrl; }
    void setBaseUrl(QUrl baseUrl) { _baseUrl = std::move(baseUrl); }
    [[nodiscard]] std::chrono::milliseconds timeout() const { return _timeout; }
    void setTimeout(std::chrono::milliseconds timeout) { _timeout = timeout; }
    // Sent with every request unless the request sets the same header.
    void setDefaultHeader(const QByteArray &name, const QByteArray &value);

    // The address of a target: a whole address as it is, a path joined to the base address.
    [[nodiscard]] QUrl resolve(const QString &target) const;

    QCoro::Task<HttpResponse> send(HttpRequest request);
    QCoro::Task<HttpResponse> get(QString target, HttpHeaders headers = {});
    QCoro::Task<HttpResponse> postJson(QString target, Json body, HttpHeaders headers = {});
    QCoro::Task<HttpResponse> putJson(QString target, Json body, HttpHeaders headers = {});
    QCoro::Task<HttpResponse> deleteResource(QString target, HttpHeaders headers = {});

    [[nodiscard]] QNetworkAccessManager &manager() { return *_manager; }

    // Requests of every client of this thread that have been sent and not yet answered.
    [[nodiscard]] static int requestsInFlight();

private:
    QNetworkReply *start(const HttpRequest &request);

    QUrl _baseUrl;
    std::chrono::milliseconds _timeout;
    HttpHeaders _defaultHeaders;
    std::unique_ptr<QNetworkAccessManager> _manager;
    // Replies in flight, aborted by the destructor; each one is owned by its request's coroutine.
    std::shared_ptr<QSet<QNetworkReply *>> _inFlight;
};

// The HTTP date form (RFC 9110) of a time, as If-Modified-Since and Last-Modified use it.
QByteArray httpDate(const QDateTime &time);

} // namespace kestrine
