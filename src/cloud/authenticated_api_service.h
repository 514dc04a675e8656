#pragma once

#include "cloud/api_request.h"

#include <QObject>

#include <chrono>
#include <memory>
#include <optional>

namespace kestrine {

class HttpClient;

// The base of every client of the maker's API server: one connection pool per client, the bearer
// headers of the signed-in user, and a request that reports every answer by its status.
class AuthenticatedApiService
{
public:
    static constexpr std::chrono::seconds kDefaultResponseTimeout{30};
    static constexpr std::chrono::seconds kTokenWait{10};

    explicit AuthenticatedApiService(QString baseUrl);
    virtual ~AuthenticatedApiService();
    AuthenticatedApiService(const AuthenticatedApiService &) = delete;
    AuthenticatedApiService &operator=(const AuthenticatedApiService &) = delete;

    // Throws on connection errors, time-outs and bodies that are not UTF-8; a failure drops the
    // connection pool so that the next request starts a fresh one.
    QCoro::Task<ApiResponse> request(QString method, QString uri, ApiHeaders headers = {},
                                     std::optional<QString> body = std::nullopt,
                                     std::chrono::milliseconds responseTimeout
                                     = kDefaultResponseTimeout);
    // The JSON content type and the bearer id token; none when the request must not be sent (the
    // session expired, no token, or the token look-up failed). Never throws.
    QCoro::Task<std::optional<ApiHeaders>> authHeaders();
    [[nodiscard]] static QString truncErr(const std::exception &error);
    [[nodiscard]] virtual QString logTag() const = 0;
    void onClose();

    [[nodiscard]] const QString &baseUrl() const { return _baseUrl; }
    // The base address followed by path.
    [[nodiscard]] QString urlFor(const QString &path) const { return _baseUrl + path; }

protected:
    [[nodiscard]] QObject *context() { return &_context; }

private:
    QString _baseUrl;
    std::shared_ptr<HttpClient> _client;
    QObject _context;
};

} // namespace kestrine
