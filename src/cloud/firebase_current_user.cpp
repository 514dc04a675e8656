/*
 * Works out who the signed-in user is. It prefers a live check of the id token against the
 * identity service's account lookup, and when that fails it falls back through a token refresh,
 * the token's own claims and stored user data. getCurrentUser wraps getCurrentUserWithTimeout in
 * an 8-second limit and keeps a 30-second in-memory copy through cacheCurrentUser. While the
 * offline flag is set, it serves stored data for up to 120 seconds before trying the network
 * again. The online path merges the user's document fields into the account record.
 * getCurrentUserId reads the uid claim from whatever getIdToken returns, with no request.
 */
#include "cloud/firebase_account_service.h"

#include "cloud/cloud_failure_log.h"

#include "app/time_limit.h"
#include "cloud/token_payload.h"
#include "app/app_log.h"
#include "foundation/logging_service.h"
#include "foundation/secure_storage_service.h"

namespace kestrine {

namespace {

// Microseconds per second. Clock readings and cache ages are in microseconds, while the limits
// above and the token's exp claim are in seconds, so every comparison multiplies by this.
constexpr std::int64_t kMicros = 1'000'000;


// Marks a record that came from a successful online lookup, so callers can tell it apart from the
// token-derived or stored fallbacks. Any existing values for these two keys are overwritten.
Json onlineUser(Json record)
{
    record["isAnonymous"] = false;
    record["isOffline"] = false;
    return record;
}

// Takes the first account of a lookup answer. A non-200 status, an unparsable body, a missing
// users key, a non-array users value or an empty array all give nullopt; for example {"users":[]}
// gives nullopt.
std::optional<Json> firstUser(const ApiResponse &response)
{
    if (response.status != 200)
        return std::nullopt;
    const std::optional<Json> answer = tryParseJson(response.body.toUtf8());
    if (!answer || !answer->is_object() || !answer->contains("users")
        || !(*answer)["users"].is_array() || (*answer)["users"].empty())
        return std::nullopt;
    return (*answer)["users"][0];
}

} // namespace

// Posts the token to the lookup endpoint with a 5-second limit and can return three things. A JSON
// null for status 400, which getCurrentUserWithTimeout treats as a rejected token worth
// refreshing. An account object on success. nullopt for any other status or shape.
QCoro::Task<std::optional<Json>> FirebaseAccountService::lookupAccount(QString token)
{
    Json body = Json::object();
    body["idToken"] = token;
    ApiHeaders headers{{QStringLiteral("Content-Type"), QStringLiteral("application/json")}};
    const ApiResponse response =
        co_await send(QStringLiteral("POST"), _firebaseAuthUrl + QStringLiteral(":lookup") + keyQuery(),
                      headers, dumpCompact(body), std::chrono::seconds(5));
    if (response.status == 400)
        co_return Json(nullptr);
    co_return firstUser(response);
}

QCoro::Task<std::optional<Json>> FirebaseAccountService::getCurrentUser()
{
    // A cached user younger than 30 seconds is returned without any request. An older one is
    // dropped, so the code below fetches again.
    if (_cachedUser && _cachedUserAt) {
        if (microsSince(*_cachedUserAt) < kUserCacheSeconds * kMicros) {
            std::optional<Json> cached = _cachedUser;
            co_return cached;
        }
        _cachedUser.reset();
        _cachedUserAt.reset();
    }
    if (_isOffline) {
        // With no recorded offline start, or within the 120-second hold, stored data is returned
        // without touching the network. After the hold, the flag is cleared and one online attempt
        // is made.
        if (!_offlineSince || microsSince(*_offlineSince) <= kOfflineHoldSeconds * kMicros) {
            std::optional<Json> stored = co_await getStoredUserData();
            co_return stored;
        }
        LoggingService::info(QStringLiteral("Offline for >2 min, retrying getCurrentUser"));
        resetOfflineFlag();
    }
    try {
        auto lookup = getCurrentUserWithTimeout();
        // withinTimeLimit gives an empty outer optional when the 8 seconds run out. Otherwise it
        // gives the inner result, whose own nullopt means no user could be produced at all.
        std::optional<std::optional<Json>> answer =
            co_await withinTimeLimit(std::move(lookup), std::chrono::seconds(8), &_context);
        // A timeout only logs here and falls through to the markOffline and stored-data fallback
        // at the end.
        if (!answer) {
            LoggingService::warning(QStringLiteral("getCurrentUser timed out, marking as offline"));
        } else if (!*answer) {
            markOffline();
            LoggingService::warning(
                QStringLiteral("Marked as offline due to timeout, using stored data"));
        } else {
            Json user = std::move(**answer);
            // A record carrying isOffline true keeps the offline flag set, and any other record
            // clears it. Both kinds are cached for 30 seconds and returned.
            const bool offline = user.value("isOffline", false);
            if (!offline)
                resetOfflineFlag();
            logDebug(QStringLiteral("getCurrentUser result: User found"));
            logDebug(QStringLiteral("User email: %1, isOffline: %2")
                         .arg(jsonString(user, "email"), offline ? QStringLiteral("true")
                                                                 : QStringLiteral("false")));
            cacheCurrentUser(user);
            co_return user;
        }
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("Error in getCurrentUser: ") + errorText(error));
    }
    // Every path that did not return a user ends here. Marking offline starts the 120-second hold
    // that later calls respect, and the stored user data, possibly nullopt, is returned.
    markOffline();
    std::optional<Json> stored = co_await getStoredUserData();
    co_return stored;
}

// Builds a user record from the id token, trying in order: online lookup with the user document
// merged in; after a 400, a refresh and a second lookup; the claims of the stored token,
// refreshing first if it has expired; the claims of a freshly refreshed token; then stored user
// data. nullopt comes from having no token anywhere, from stored data being absent, or from an
// exception escaping the inner handlers.
QCoro::Task<std::optional<Json>> FirebaseAccountService::getCurrentUserWithTimeout()
{
    try {
        // Secure storage is initialized before it is read. A token found there becomes the
        // in-memory token for every later call.
        if (!_idToken) {
            logDebug(QStringLiteral("No ID token available in memory"));
            co_await ensureSecureStorageInitialized();
            const std::optional<QString> stored = co_await _secureStorage->getAuthToken();
            if (!stored) {
                logDebug(QStringLiteral("No token found in secure storage"));
                co_return std::nullopt;
            }
            logDebug(QStringLiteral("Found token in secure storage, using it"));
            _idToken = stored;
        }
        try {
            logDebug(QStringLiteral("Attempting to verify token online"));
            const std::optional<Json> record = co_await lookupAccount(*_idToken);
            if (record && record->is_object()) {
                logDebug(QStringLiteral("Token verified online: ") + jsonString(*record, "email"));
                Json user = *record;
                // A failure fetching the user document only loses the extra fields. The verified
                // account is still returned.
                try {
                    const QString uid = jsonString(*record, "localId");
                    const ApiResponse document = co_await send(
                        QStringLiteral("GET"), _firebaseFirestoreUrl + QStringLiteral("/users/") + uid,
                        bearer(*_idToken), std::nullopt, std::chrono::seconds(30));
                    if (document.status == 200) {
                        const Json parsed = parseJson(document.body);
                        if (parsed.contains("fields")) {
                            const Json fields = documentFieldsToJson(
                                decodeDocumentFields(parsed["fields"]));
                            // Fields from the user document overwrite same-named keys of the
                            // lookup record. Lookup keys the document lacks are kept.
                            for (auto it = fields.begin(); it != fields.end(); ++it)
                                user[it.key()] = it.value();
                        }
                    }
                } catch (const std::exception &error) {
                    LoggingService::warning(QStringLiteral("Error fetching Firestore data, "
                                                           "continuing with basic user info: ")
                                            + errorText(error));
                }
                co_return onlineUser(std::move(user));
            }
            // A null record means the lookup answered 400, and only that case tries a refresh and
            // a second lookup. A record verified on this path is returned without the user
            // document's fields.
            if (record && record->is_null()) {
                LoggingService::warning(QStringLiteral("Invalid ID token, trying to refresh"));
                const std::optional<QString> refreshed = co_await refreshIdToken(false);
                if (refreshed) {
                    try {
                        const std::optional<Json> again = co_await lookupAccount(*refreshed);
                        if (again && again->is_object()) {
                            LoggingService::info(
                                QStringLiteral("Token refresh successful, user verified: ")
                                + jsonString(*again, "email"));
                            co_return onlineUser(*again);
                        }
                    } catch (const std::exception &error) {
                        LoggingService::error(QStringLiteral("Error retrying token verification: ")
                                              + errorText(error));
                    }
                }
            }
        } catch (const RequestTimeout &) {
            LoggingService::warning(
                QStringLiteral("Token verification timed out, proceeding with offline mode."));
        } catch (const std::exception &error) {
            LoggingService::error(QStringLiteral("Network error during online verification: ")
                                  + errorText(error));
        }
        // Reached whenever online verification produced no user, whether from a timeout, an error,
        // a non-400 failure or a failed retry.
        logDebug(QStringLiteral("Using stored token for offline operation"));
        if (_idToken) {
            try {
                const std::optional<TokenPayload> payload = readTokenPayload(*_idToken);
                if (payload) {
                    // exp is in seconds and the clock is in microseconds, so exp 100 is compared
                    // against 100,000,000 µs.
                    if (payload->exp && clock().now().count() > *payload->exp * kMicros) {
                        LoggingService::warning(
                            QStringLiteral("Stored token is expired, attempting refresh"));
                        // Whatever the refresh outcome, the claims of the old stored token are
                        // what gets returned. The branches differ only in what they log.
                        const std::optional<QString> refreshed = co_await refreshIdToken(false);
                        if (refreshed) {
                            LoggingService::info(QStringLiteral("Token refreshed successfully, "
                                                                "returning user data with new token"));
                        } else if (auto *session = authSession(); session && session->expired()) {
                            LoggingService::warning(QStringLiteral("Session expired, continuing "
                                                                   "with stored user data for local "
                                                                   "use only"));
                        } else {
                            LoggingService::warning(QStringLiteral("Token refresh failed, but "
                                                                   "continuing with stored user "
                                                                   "data for offline use"));
                        }
                    }
                    co_return offlineUserMap(*payload);
                }
            } catch (const std::exception &error) {
                LoggingService::error(QStringLiteral("Error decoding stored token: ")
                                      + errorText(error));
            }
        }
        // Reached when there is no token or it could not be decoded. A refresh may still produce a
        // token whose claims can be read.
        const std::optional<QString> refreshed = co_await refreshIdToken(false);
        if (refreshed) {
            try {
                if (const std::optional<TokenPayload> payload = readTokenPayload(*refreshed))
                    co_return offlineUserMap(*payload);
            } catch (const std::exception &error) {
                LoggingService::error(QStringLiteral("Error decoding refreshed token: ")
                                      + errorText(error));
            }
        }
        LoggingService::warning(
            QStringLiteral("Could not decode token, attempting to get stored user data"));
        std::optional<Json> stored = co_await getStoredUserData();
        co_return stored;
    } catch (const std::exception &error) {
        logCloudFailure(QStringLiteral("Error in _getCurrentUserWithTimeout: "), error);
    }
    co_return std::nullopt;
}

// Replaces the cache entry and restarts its 30-second age, whoever calls it.
void FirebaseAccountService::cacheCurrentUser(const Json &user)
{
    _cachedUser = user;
    _cachedUserAt = clock().now();
    logDebug(QStringLiteral("Cached current user: ") + jsonString(user, "email"));
}

// Derives the uid locally from the token's claims, with no lookup. No token, an unreadable
// payload, a missing or non-string claim, or an empty string all give nullopt.
QCoro::Task<std::optional<QString>> FirebaseAccountService::getCurrentUserId()
{
    const std::optional<QString> token = co_await getIdToken();
    if (!token)
        co_return std::nullopt;
    try {
        const std::optional<TokenPayload> payload = readTokenPayload(*token);
        if (!payload)
            co_return std::nullopt;
        const Json uid = payload->userIdClaim();
        if (!uid.is_string() || uid.get<QString>().isEmpty())
            co_return std::nullopt;
        co_return uid.get<QString>();
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("Error decoding uid from token: ") + errorText(error));
    }
    co_return std::nullopt;
}

} // namespace kestrine
