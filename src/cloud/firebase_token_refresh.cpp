/*
 * Supplies the Firebase ID token, taking it from memory or from secure storage and refreshing it
 * by posting the stored refresh token to the token endpoint. getIdToken only calls
 * refreshIdToken(false) when the token has under five minutes left, and keeps the held token if
 * that refresh returns nothing. refreshIdToken checks a series of gates before it sends anything:
 * a cooldown after a success, a backoff after a failure, a recheck interval while the auth session
 * is expired, and a hold while offline. These gates share the timestamps _lastRefreshSuccess,
 * _lastRefreshFailure, _lastExpiredRecheck, _lastExpiredSkipLog and _offlineSince, together with
 * _isOffline and _idToken. A timeout or exception during a refresh marks the service offline, so
 * later unforced calls return the held token until the hold has passed.
 */
#include "cloud/firebase_account_service.h"

#include "cloud/cloud_failure_log.h"

#include "cloud/token_payload.h"
#include "cloud/token_refresh_classifier.h"
#include "app/app_log.h"
#include "foundation/logging_service.h"
#include "foundation/secure_storage_service.h"
#include "foundation/timestamp.h"

namespace kestrine {

namespace {

// Microseconds per second. The differences between Micros values are counted in microseconds, so
// every limit in seconds is multiplied by this before the comparison.
constexpr std::int64_t kMicros = 1'000'000;


// Treats a token as present only when it is longer than kUsableTokenLength, so an empty or short
// stored string counts the same as no token.
bool usable(const std::optional<QString> &token)
{
    return token && token->size() > FirebaseAccountService::kUsableTokenLength;
}

} // namespace

// Gives nullopt without any storage access when no secure storage is attached.
QCoro::Task<std::optional<QString>> FirebaseAccountService::storedAuthToken()
{
    if (!_secureStorage)
        co_return std::nullopt;
    std::optional<QString> token = co_await _secureStorage->getAuthToken();
    co_return token;
}

QCoro::Task<std::optional<QString>> FirebaseAccountService::getIdToken()
{
    // The in-memory token wins over storage. A refresh is tried only when it nears expiry;
    // otherwise the held token is returned as is.
    if (usable(_idToken)) {
        if (isTokenExpiringSoon(*_idToken)) {
            logDebug(QStringLiteral("Token expiring soon, attempting refresh"));
            std::optional<QString> refreshed = co_await refreshIdToken(false);
            // A failed or skipped refresh falls through to the held token, which may already be
            // close to expiry or past it.
            if (refreshed)
                co_return refreshed;
        }
        std::optional<QString> held = _idToken;
        co_return held;
    }
    try {
        // Replaces _idToken with whatever storage holds, even an unusable value. That loses
        // nothing, because the in-memory token was already unusable when this branch was reached.
        _idToken = co_await storedAuthToken();
        if (!usable(_idToken)) {
            logDebug(QStringLiteral("No token found in secure storage"));
            co_return std::nullopt;
        }
        logDebug(QStringLiteral("Retrieved auth token from secure storage"));
        if (isTokenExpiringSoon(*_idToken)) {
            logDebug(QStringLiteral("Stored token expiring soon, attempting refresh"));
            std::optional<QString> refreshed = co_await refreshIdToken(false);
            if (refreshed)
                co_return refreshed;
        }
        std::optional<QString> held = _idToken;
        co_return held;
    } catch (const std::exception &error) {
        logCloudFailure(QStringLiteral("Error getting auth token: "), error);
    }
    co_return std::nullopt;
}

// The value returned when a refresh is skipped or fails: the held token, or nullopt once the auth
// session reports it has expired. The held token can itself be nullopt or stale.
std::optional<QString> FirebaseAccountService::refreshFallback() const
{
    if (auto *session = authSession(); session && session->expired())
        return std::nullopt;
    return _idToken;
}

// Gates run in a fixed order: cooldown and backoff, or the expired-session recheck, then the
// offline hold, then the stored-token and refresh-token checks, then the request. A forced call
// bypasses the first two gates and clears the offline flag.
QCoro::Task<std::optional<QString>> FirebaseAccountService::refreshIdToken(bool force)
{
    const Micros now = clock().now();
    AuthSessionState *session = authSession();
    const bool sessionExpired = session && session->expired();
    bool recheck = false;
    // The cooldown and the backoff apply only while the session is valid. An expired session is
    // throttled by the recheck interval instead.
    if (!sessionExpired) {
        if (!force && _lastRefreshSuccess
            && (now - *_lastRefreshSuccess).count() < kSuccessCooldownSeconds * kMicros) {
            // Remaining whole seconds. For example, a success 100 s ago under a 300 s cooldown
            // gives (300e6 - 100e6) / 1e6 = 200, which is logged as 3m 20s.
            const std::int64_t left =
                (kSuccessCooldownSeconds * kMicros - (now - *_lastRefreshSuccess).count())
                / kMicros;
            logDebug(QStringLiteral("[TokenRefresh] Skipping refresh: cooldown active (%1m %2s "
                                    "left)")
                         .arg(left / 60)
                         .arg(left % 60));
            std::optional<QString> held = _idToken;
            co_return held;
        }
        if (!force && _lastRefreshFailure
            && (now - *_lastRefreshFailure).count() < kFailureBackoffSeconds * kMicros) {
            const std::int64_t left =
                (kFailureBackoffSeconds * kMicros - (now - *_lastRefreshFailure).count())
                / kMicros;
            logDebug(QStringLiteral("[TokenRefresh] Skipping refresh: recent failure backoff "
                                    "(%1s left)")
                         .arg(left));
            // During the backoff an expired held token yields nullopt rather than a token the
            // server would reject. isTokenExpired counts 30 s before exp as expired.
            if (isTokenExpired(_idToken))
                co_return std::nullopt;
            std::optional<QString> held = _idToken;
            co_return held;
        }
    } else {
        if (!force && _lastExpiredRecheck
            && (now - *_lastExpiredRecheck).count() < kExpiredRecheckSeconds * kMicros) {
            // Allows the waiting message at most once per kWaitingLogSeconds, so repeated calls do
            // not flood the log.
            if (!_lastExpiredSkipLog
                || (now - *_lastExpiredSkipLog).count() > kWaitingLogSeconds * kMicros) {
                _lastExpiredSkipLog = now;
                logDebug(QStringLiteral("[TokenRefresh] Skipping refresh: session expired, "
                                        "waiting for re-sign-in"));
            }
            co_return std::nullopt;
        }
        logDebug(QStringLiteral("[TokenRefresh] Session expired, attempting periodic recheck"));
        // Marks this attempt as a recheck. Whichever way the attempt ends after this point,
        // _lastExpiredRecheck is stamped, which spaces the next attempt.
        recheck = true;
    }
    if (force && _isOffline) {
        LoggingService::info(QStringLiteral("[TokenRefresh] Forced refresh, clearing offline flag"));
        resetOfflineFlag();
    }
    if (_isOffline) {
        // With no _offlineSince recorded, or while still within kOfflineHoldSeconds of going
        // offline, no request is sent. After the hold, the flag is cleared and one attempt is
        // made.
        if (!_offlineSince || (now - *_offlineSince).count() <= kOfflineHoldSeconds * kMicros) {
            logDebug(QStringLiteral("[TokenRefresh] Offline mode, skipping token refresh"));
            co_return refreshFallback();
        }
        LoggingService::info(QStringLiteral("[TokenRefresh] Offline for >2 min, retrying"));
        resetOfflineFlag();
    }
    logDebug(QStringLiteral("[TokenRefresh] Attempting to force refresh ID token"));
    try {
        // Storage is read only to confirm that a token exists. The stored value is not copied into
        // _idToken here.
        if (!usable(_idToken)) {
            const std::optional<QString> stored = co_await storedAuthToken();
            if (!usable(stored)) {
                logDebug(QStringLiteral("[TokenRefresh] No valid token to refresh"));
                if (recheck)
                    _lastExpiredRecheck = clock().now();
                co_return std::nullopt;
            }
        }
        std::optional<QString> refreshToken;
        if (_secureStorage)
            refreshToken = co_await _secureStorage->getRefreshToken();
        if (!refreshToken) {
            logDebug(QStringLiteral("[TokenRefresh] No refresh token available"));
            if (recheck)
                _lastExpiredRecheck = clock().now();
            co_return std::nullopt;
        }
        // Request body: {"grant_type":"refresh_token","refresh_token":<stored token>}, sent with a
        // 10 s timeout.
        Json body = Json::object();
        body["grant_type"] = "refresh_token";
        body["refresh_token"] = *refreshToken;
        ApiHeaders headers{{QStringLiteral("Content-Type"), QStringLiteral("application/json")}};
        const ApiResponse response =
            co_await send(QStringLiteral("POST"),
                          _settings.tokenUrl + QStringLiteral("/v1/token") + keyQuery(), headers,
                          dumpCompact(body), std::chrono::seconds(10));
        if (recheck)
            _lastExpiredRecheck = clock().now();
        if (response.status == 200) {
            const Json answer = parseJson(response.body);
            const QString idToken = answer.at("id_token").get<QString>();
            // Updates memory first, then saves both the new ID token and the rotated refresh
            // token, so the next refresh uses the new one.
            _idToken = idToken;
            if (_secureStorage) {
                co_await _secureStorage->saveAuthToken(idToken);
                co_await _secureStorage->saveRefreshToken(
                    answer.at("refresh_token").get<QString>());
            }
            // A success clears the offline state, the backoff and the recheck timer, and starts
            // the success cooldown.
            resetOfflineFlag();
            _lastRefreshSuccess = clock().now();
            _lastRefreshFailure.reset();
            _lastExpiredRecheck.reset();
            // Calls clear() on the current auth session.
            if (auto *current = authSession())
                current->clear();
            logDebug(QStringLiteral("[TokenRefresh] Successfully refreshed ID token"));
            std::optional<QString> held = _idToken;
            co_return held;
        }
        // Logs the status with the server's error code in parentheses when one can be extracted,
        // e.g. "400 (CODE)".
        const std::optional<QString> code = TokenRefreshClassifier::errorCodeOf(response.body);
        LoggingService::warning(QStringLiteral("[TokenRefresh] Failed to refresh token: %1")
                                    .arg(response.status)
                                + (code ? QStringLiteral(" (") + *code + QLatin1Char(')')
                                        : QString()));
        const Micros failedAt = clock().now();
        // Any non-200 answer starts the failure backoff, measured from this moment.
        _lastRefreshFailure = failedAt;
        const TokenRefreshClassification verdict =
            TokenRefreshClassifier::classify(response.status, response.body);
        // The classifier decides which failures are terminal. A terminal failure is recorded on
        // the session with its code and local time, and nothing is returned.
        if (verdict.terminal) {
            if (auto *current = authSession())
                current->recordTerminalFailure(*verdict.code, Timestamp::local(failedAt));
            co_return std::nullopt;
        }
        // A non-terminal status other than 400 gives nullopt without marking offline. A
        // non-terminal 400 keeps the fallback token.
        if (response.status != 400)
            co_return std::nullopt;
        logDebug(QStringLiteral("[TokenRefresh] Non-critical refresh error, keeping existing "
                                "token"));
        co_return refreshFallback();
    } catch (const RequestTimeout &) {
        LoggingService::warning(
            QStringLiteral("[TokenRefresh] refreshIdToken timed out, marking as offline"));
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("[TokenRefresh] Error refreshing token: ")
                              + errorText(error));
    }
    markOffline();
    co_return refreshFallback();
}

// Stamps _offlineSince only when going from online to offline, so the hold runs from the first
// failure, not the latest.
void FirebaseAccountService::markOffline()
{
    if (!_isOffline)
        _offlineSince = clock().now();
    _isOffline = true;
}

void FirebaseAccountService::resetOfflineFlag()
{
    // No-op, and no log line, when already online.
    if (!_isOffline)
        return;
    LoggingService::info(QStringLiteral("Resetting offline flag - connection restored"));
    _isOffline = false;
    _offlineSince.reset();
}

// A missing or empty token counts as expired. A payload that cannot be read or has no exp counts
// as not expired.
bool FirebaseAccountService::isTokenExpired(const std::optional<QString> &token) const
{
    if (!token || token->isEmpty())
        return true;
    try {
        const std::optional<TokenPayload> payload = readTokenPayload(*token);
        if (!payload || !payload->exp)
            return false;
        // exp is in seconds and is compared with now plus 30 s. For example, exp = 1000 s and now
        // = 975 s gives 1005 > 1000, so the token counts as expired.
        return clock().now().count() + 30 * kMicros > *payload->exp * kMicros;
    } catch (const std::exception &) {
        logDebug(QStringLiteral("Error checking token expiration: FormatException"));
    }
    return false;
}

bool FirebaseAccountService::isTokenExpiringSoon(const QString &token) const
{
    try {
        const std::optional<TokenPayload> payload = readTokenPayload(token);
        if (!payload || !payload->exp)
            return false;
        // Remaining time in microseconds, divided down to whole minutes with truncation. 299 s
        // left gives 4, so it is expiring. 300 s gives 5, so it is not. An already expired token
        // gives 0 or less, which also counts as expiring.
        const std::int64_t left = *payload->exp * kMicros - clock().now().count();
        return left / (60 * kMicros) < 5;
    } catch (const std::exception &error) {
        // A parse failure is logged and the token is treated as not expiring, so no refresh is
        // triggered.
        LoggingService::error(QStringLiteral("Error checking token expiration: ")
                              + errorText(error));
    }
    return false;
}

} // namespace kestrine
