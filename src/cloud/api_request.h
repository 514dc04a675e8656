#pragma once

#include "foundation/errors.h"

#include <QMap>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>

namespace kestrine {

class HttpClient;

using ApiHeaders = QMap<QString, QString>;

// An HTTP answer of any status, redirects included.
struct ApiResponse
{
    int status = 0;
    QString body;
};

// A request that got no answer in time.
class RequestTimeout final : public KestrineError
{
public:
    using KestrineError::KestrineError;
};

// One HTTP connection pool that follows no redirect and keeps certificate checks on.
[[nodiscard]] std::unique_ptr<HttpClient> makeApiClient();

// Sends one request and gives its status and body. Throws RequestTimeout when no whole answer
// came within the limit, IoError on a connection failure and FormatError on a body that is not
// UTF-8; never because of a status. Error texts carry no header value.
QCoro::Task<ApiResponse> sendApiRequest(HttpClient &client, QString method, QString uri,
                                        ApiHeaders headers, std::optional<QString> body,
                                        std::chrono::milliseconds timeout);

// The error's text for a log line: secrets in query parameters masked, cut to 200 characters
// followed by "..." when longer.
[[nodiscard]] QString truncatedErrorText(const QString &text);
[[nodiscard]] QString truncatedErrorText(const std::exception &error);

} // namespace kestrine
