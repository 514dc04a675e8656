/*
 * Sends single HTTP requests for the API layer and formats their failures for logs. makeApiClient
 * yields a pool that hands redirects back as answers. sendApiRequest turns an HttpClient result
 * into a status and a decoded body, and maps transport failures to typed exceptions.
 * truncatedErrorText masks and shortens error text.
 */
#include "cloud/api_request.h"

#include "foundation/http_client.h"
#include "foundation/logger.h"

#include <QNetworkAccessManager>
#include <QStringDecoder>

namespace kestrine {

std::unique_ptr<HttpClient> makeApiClient()
{
    auto client = std::make_unique<HttpClient>();
    // Manual redirects make a 3xx come back as an ordinary ApiResponse instead of being followed.
    client->manager().setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    return client;
}

QCoro::Task<ApiResponse> sendApiRequest(HttpClient &client, QString method, QString uri,
                                        ApiHeaders headers, std::optional<QString> body,
                                        std::chrono::milliseconds timeout)
{
    HttpRequest request;
    request.method = method.toLatin1();
    request.target = uri;
    request.timeout = timeout;
    for (auto it = headers.cbegin(); it != headers.cend(); ++it)
        request.headers.append(qMakePair(it.key().toLatin1(), it.value().toUtf8()));
    if (body)
        request.body = body->toUtf8();
    HttpResponse response = co_await client.send(std::move(request));
    // The message gives the limit in seconds, e.g. 30000 ms shows as 30.
    if (response.error == HttpError::TimedOut)
        throw RequestTimeout(QStringLiteral("TimeoutException after %1 s: no answer")
                                 .arg(static_cast<double>(timeout.count()) / 1000.0));
    // HttpStatus is let through, so a 4xx or 5xx answer still returns its status and body instead
    // of throwing.
    if (response.error != HttpError::None && response.error != HttpError::HttpStatus)
        throw IoError(QStringLiteral("SocketException: ") + response.errorText);
    // A stateless decoder reports invalid bytes through hasError, checked right after the single
    // decode.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(response.body);
    if (decoder.hasError())
        throw FormatError(QStringLiteral("FormatException: Unexpected extension byte in UTF-8 body"));
    co_return ApiResponse{response.status, std::move(text)};
}

QString truncatedErrorText(const QString &text)
{
    const QString masked = redactSecrets(text);
    // Masking runs before cutting so each secret is seen whole; e.g. a 250-character text becomes
    // its first 200 characters plus "...", 203 in all.
    if (masked.size() <= 200)
        return masked;
    return masked.left(200) + QStringLiteral("...");
}

QString truncatedErrorText(const std::exception &error)
{
    return truncatedErrorText(errorText(error));
}

} // namespace kestrine
