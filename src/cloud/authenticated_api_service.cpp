/*
 * Base for API clients that share one lazily made connection pool and attach the signed-in user's
 * bearer token. request sends through the pool and discards the pool on any failure. authHeaders
 * checks the session, then waits a bounded time for an id token and yields the headers or none.
 * onClose drops the pool.
 */
#include "cloud/authenticated_api_service.h"

#include "app/app_services.h"
#include "app/time_limit.h"
#include "foundation/http_client.h"
#include "foundation/logging_service.h"
#include "foundation/services.h"

namespace kestrine {

AuthenticatedApiService::AuthenticatedApiService(QString baseUrl)
    : _baseUrl(std::move(baseUrl))
{
}

AuthenticatedApiService::~AuthenticatedApiService() = default;

QCoro::Task<ApiResponse> AuthenticatedApiService::request(QString method, QString uri,
                                                          ApiHeaders headers,
                                                          std::optional<QString> body,
                                                          std::chrono::milliseconds responseTimeout)
{
    // The pool is made on first use, and again after a failure or onClose has cleared it.
    if (!_client)
        _client = makeApiClient();
    // The request keeps its pool alive even when a failure elsewhere drops it meanwhile.
    std::shared_ptr<HttpClient> client = _client;
    try {
        ApiResponse response = co_await sendApiRequest(*client, std::move(method), std::move(uri),
                                                       std::move(headers), std::move(body),
                                                       responseTimeout);
        co_return response;
    } catch (...) {
        // Dropping the pool on any exception makes the next request build a new one; the exception
        // is rethrown unchanged.
        _client.reset();
        throw;
    }
}

QCoro::Task<std::optional<ApiHeaders>> AuthenticatedApiService::authHeaders()
{
    // An expired session gives none before any token look-up is tried.
    if (auto *session = Services::tryFind<AuthSessionState>(); session && session->expired())
        co_return std::nullopt;
    try {
        auto *account = Services::tryFind<FirebaseRestService>();
        if (!account)
            throw StateError(QStringLiteral("FirebaseRestService is not registered"));
        auto lookup = account->getIdToken();
        std::optional<std::optional<QString>> token =
            co_await withinTimeLimit(std::move(lookup), kTokenWait, context());
        // An empty outer optional means the wait ran past kTokenWait; the throw lands in the catch
        // below, which logs it and returns none.
        if (!token)
            throw RequestTimeout(QStringLiteral("TimeoutException after 0:00:10.000000: Future "
                                                "not completed"));
        // A missing or empty token also gives none, so no header with an empty bearer is ever
        // built.
        if (!*token || (*token)->isEmpty())
            co_return std::nullopt;
        ApiHeaders headers;
        headers.insert(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
        headers.insert(QStringLiteral("Authorization"), QStringLiteral("Bearer ") + **token);
        co_return headers;
    } catch (const std::exception &error) {
        // Every failure in the look-up, a missing FirebaseRestService included, ends here as a
        // logged error and a result of none.
        LoggingService::error(logTag() + QStringLiteral(" authHeaders failed: ") + truncErr(error));
    }
    co_return std::nullopt;
}

QString AuthenticatedApiService::truncErr(const std::exception &error)
{
    return truncatedErrorText(error);
}

void AuthenticatedApiService::onClose()
{
    _client.reset();
}

} // namespace kestrine
