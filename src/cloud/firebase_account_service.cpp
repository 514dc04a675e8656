/*
 * Keeps a password-based account session against the Firebase REST endpoints. The constructor and
 * init() load the settings and build the endpoint URLs, and init() then reads the tokens left in
 * SecureStorageService. Sign-in posts the credentials through send() and saves both returned
 * tokens. It then verifies the user, and on any later failure it wipes the stored tokens again.
 * The held id token, cached user and refresh-failure markers are shared state that sign-in, failed
 * sign-in and sign-out all reset. send() replaces the shared HTTP client after a failed request.
 */
#include "cloud/firebase_account_service.h"

#include "cloud/cloud_failure_log.h"

#include "cloud/firebase_auth_exception.h"
#include "cloud/token_payload.h"
#include "foundation/http_client.h"
#include "app/app_log.h"
#include "foundation/logging_service.h"
#include "foundation/secure_storage_service.h"
#include "foundation/services.h"

#include <QPointer>

namespace kestrine {

// The settings and URLs are filled in at construction, so calls made before init() already have
// them; init() reads them again.
FirebaseAccountService::FirebaseAccountService(SettingsSource settings)
    : _settingsSource(std::move(settings))
    , _client(makeApiClient())
{
    loadApiKey();
    initializeUrls();
}

FirebaseAccountService::~FirebaseAccountService() = default;

void FirebaseAccountService::loadApiKey()
{
    // Without a settings source, the built-in CloudSettings defaults apply and no environment is
    // read. A missing project id falls back to defaultProjectId, for example "kestrine-app".
    _settings = _settingsSource ? _settingsSource() : CloudSettings{};
    _apiKey = _settings.apiKey;
    _projectId = _settings.projectId.value_or(_settings.defaultProjectId);
    if (!_settings.projectId)
        LoggingService::warning(
            QStringLiteral("FIREBASE_PROJECT_ID not found in .env file, using default project id"));
    if (!_apiKey)
        LoggingService::warning(QStringLiteral("Firebase API key not found in .env file"));
}

void FirebaseAccountService::initializeUrls()
{
    // signInWithEmailAndPassword appends ":signInWithPassword" and the key query to this base. The
    // document base becomes, for example,
    // ".../v1/projects/kestrine-app/databases/(default)/documents".
    _firebaseAuthUrl = _settings.identityUrl + QStringLiteral("/v1/accounts");
    _firebaseFirestoreUrl = _settings.documentUrl + QStringLiteral("/v1/projects/") + _projectId
                            + QStringLiteral("/databases/(default)/documents");
}

QCoro::Task<> FirebaseAccountService::init()
{
    LoggingService::info(QStringLiteral("Initializing FirebaseRestService"));
    loadApiKey();
    initializeUrls();
    // A missing secure storage is only swallowed here. initializeAuth tries again and catches its
    // own failure, so init() does not throw for it.
    try {
        co_await ensureSecureStorageInitialized();
    } catch (const std::exception &) {
        // Logged by the link; the stored session is then looked for lazily.
    }
    co_await initializeAuth();
}

QCoro::Task<> FirebaseAccountService::ensureSecureStorageInitialized()
{
    // The first successful lookup is cached, and later calls return at once without looking again.
    // A failed lookup is retried on the next call.
    if (_secureStorage)
        co_return;
    _secureStorage = Services::tryFind<SecureStorageService>();
    // The StateError propagates to sign-in and sign-out callers; init, initializeAuth and
    // forgetFailedSignIn catch it.
    if (!_secureStorage) {
        const QString reason = QStringLiteral("SecureStorageService is not registered");
        LoggingService::error(QStringLiteral("Error initializing SecureStorageService: ") + reason);
        throw StateError(QStringLiteral("Failed to initialize SecureStorageService: ") + reason);
    }
    logDebug(QStringLiteral("SecureStorageService initialized successfully"));
}

QCoro::Task<> FirebaseAccountService::initializeAuth()
{
    try {
        LoggingService::info(QStringLiteral("Initializing authentication"));
        co_await ensureSecureStorageInitialized();
        const std::optional<QString> token = co_await _secureStorage->getAuthToken();
        if (!token) {
            logDebug(QStringLiteral("No stored token found"));
        } else if (token->size() <= kUsableTokenLength) {
            LoggingService::warning(QStringLiteral("Invalid stored token found (%1 characters) - "
                                                   "will try to refresh")
                                        .arg(token->size()));
            _idToken.reset();
        } else {
            LoggingService::info(QStringLiteral("Found stored token, restoring session"));
            logDebug(QStringLiteral("Token length: %1 characters").arg(token->size()));
            // The token is kept in memory even when it is expired or cannot be decoded; the checks
            // below only log.
            _idToken = token;
            try {
                const std::optional<TokenPayload> payload = readTokenPayload(*token);
                if (payload && payload->exp) {
                    logDebug(QStringLiteral("Token for user: ")
                             + payload->email().value_or(QStringLiteral("unknown")));
                    // exp counts seconds and clock().now() counts microseconds, hence the scaling.
                    // A token ten minutes from expiry gives left = 600,000,000, and minutes = 10.
                    const std::int64_t left =
                        *payload->exp * 1'000'000 - clock().now().count();
                    const std::int64_t minutes = left / 60'000'000;
                    logDebug(QStringLiteral("Token expires in: %1 minutes").arg(minutes));
                    if (left < 0)
                        LoggingService::warning(QStringLiteral("Token is expired!"));
                    else if (minutes < 5)
                        LoggingService::warning(
                            QStringLiteral("Token expires soon, will need refresh"));
                }
            } catch (const std::exception &error) {
                LoggingService::error(QStringLiteral("Error decoding stored token: ")
                                      + errorText(error));
            }
        }
        // The refresh token is only checked and logged. Nothing is loaded into memory or cleared
        // here.
        const std::optional<QString> refresh = co_await _secureStorage->getRefreshToken();
        if (!refresh)
            logDebug(QStringLiteral("No stored refresh token found"));
        else if (refresh->size() > kUsableRefreshTokenLength)
            logDebug(QStringLiteral("Found stored refresh token"));
        else
            LoggingService::warning(QStringLiteral("Invalid stored refresh token found (%1 "
                                                   "characters) - will try to refresh")
                                        .arg(refresh->size()));
        LoggingService::info(QStringLiteral("Authentication initialization complete"));
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("Error initializing auth: ") + errorText(error));
    }
}

// When no token is held, the stored one is read and kept in _idToken, without initializeAuth's
// length check. Any failure is logged and gives nullopt.
QCoro::Task<std::optional<Json>> FirebaseAccountService::getStoredUserData()
{
    try {
        if (!_idToken) {
            co_await ensureSecureStorageInitialized();
            const std::optional<QString> stored = co_await _secureStorage->getAuthToken();
            if (!stored) {
                logDebug(QStringLiteral("No stored token found in _getStoredUserData"));
                co_return std::nullopt;
            }
            _idToken = stored;
        }
        const std::optional<TokenPayload> payload = readTokenPayload(*_idToken);
        if (!payload) {
            LoggingService::warning(QStringLiteral("Invalid token format in _getStoredUserData"));
            co_return std::nullopt;
        }
        co_return offlineUserMap(*payload);
    } catch (const std::exception &error) {
        logCloudFailure(QStringLiteral("Error getting stored user data: "), error);
    }
    co_return std::nullopt;
}

// Rewrites two auth errors before rethrowing. user-not-found keeps its code but gets a new
// message. INVALID_PASSWORD and wrong-password both become INVALID_PASSWORD with "Incorrect
// password.". Every other error passes through unchanged, and the outer handler logs whatever
// leaves.
QCoro::Task<QString> FirebaseAccountService::signInWithUsernameOrEmail(QString email,
                                                                       QString password)
{
    try {
        logDebug(QStringLiteral("Signing in with email: ") + email);
        try {
            QString token = co_await signInWithEmailAndPassword(email, password);
            LoggingService::info(QStringLiteral("Successfully signed in with email"));
            co_return token;
        } catch (const FirebaseAuthException &error) {
            if (error.code() == QLatin1String("user-not-found"))
                throw FirebaseAuthException(error.code(),
                                            QStringLiteral("No account found with that email."));
            if (error.code() == QLatin1String("INVALID_PASSWORD")
                || error.code() == QLatin1String("wrong-password"))
                throw FirebaseAuthException(QStringLiteral("INVALID_PASSWORD"),
                                            QStringLiteral("Incorrect password."));
            throw;
        }
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("Error signing in with email: ") + errorText(error));
        throw;
    }
}

QCoro::Task<QString> FirebaseAccountService::signInWithEmailAndPassword(QString email,
                                                                        QString password)
{
    // Set before the first storage write. A failure in any later step, such as a partial save or
    // the user check, then clears the stored auth data.
    bool tokensStored = false;
    // The exception is kept and rethrown after the handler, because C++ does not allow co_await
    // inside a catch block and the cleanup needs it.
    std::exception_ptr failure;
    try {
        LoggingService::info(QStringLiteral("Signing in with email: ")
                             + (email.isEmpty() ? QStringLiteral("empty") : QStringLiteral("***")));
        Json body = Json::object();
        body["email"] = email;
        body["password"] = password;
        body["returnSecureToken"] = true;
        ApiHeaders headers{{QStringLiteral("Content-Type"), QStringLiteral("application/json")}};
        const ApiResponse response =
            co_await send(QStringLiteral("POST"),
                          _firebaseAuthUrl + QStringLiteral(":signInWithPassword") + keyQuery(),
                          headers, dumpCompact(body), std::chrono::seconds(20));
        logDebug(QStringLiteral("Sign in response status: %1").arg(response.status));
        // On a non-200 status, the server's error.message serves as both the code and the text of
        // the exception. That is how signInWithUsernameOrEmail can match INVALID_PASSWORD. Without
        // a message, the code is "unknown".
        if (response.status != 200) {
            const std::optional<Json> answer = tryParseJson(response.body.toUtf8());
            std::optional<QString> message;
            if (answer && answer->is_object() && answer->contains("error")
                && (*answer)["error"].is_object() && (*answer)["error"].contains("message")
                && (*answer)["error"]["message"].is_string())
                message = (*answer)["error"]["message"].get<QString>();
            LoggingService::error(QStringLiteral("Sign in failed: ")
                                  + message.value_or(QStringLiteral("Unknown error")));
            throw FirebaseAuthException(
                message.value_or(QStringLiteral("unknown")),
                message.value_or(QStringLiteral("An unknown error occurred")));
        }
        const Json answer = parseJson(response.body);
        // If either token is missing, the failure comes before tokensStored is set, so there is
        // nothing stored to undo.
        const QString idToken = answer.at("idToken").get<QString>();
        const QString refreshToken = answer.at("refreshToken").get<QString>();
        _idToken = idToken;
        logDebug(QStringLiteral("Sign in successful, storing tokens for persistence"));
        tokensStored = true;
        co_await ensureSecureStorageInitialized();
        co_await _secureStorage->saveAuthToken(idToken);
        co_await _secureStorage->saveRefreshToken(refreshToken);
        // Session state and the refresh and recheck markers from an earlier session are cleared,
        // so the new tokens start from a blank state.
        if (auto *session = authSession())
            session->clear();
        _lastRefreshFailure.reset();
        _lastExpiredRecheck.reset();
        _cachedUser.reset();
        _cachedUserAt.reset();
        co_await _secureStorage->saveUserEmail(email);
        logDebug(QStringLiteral("User email saved to secure storage"));
        // getCurrentUser checks the new session. A null result throws, which also clears the
        // tokens just stored.
        const std::optional<Json> user = co_await getCurrentUser();
        if (!user) {
            LoggingService::error(QStringLiteral("Token verification failed after sign in"));
            throw FirebaseAuthException(QStringLiteral("token-verification-failed"),
                                        QStringLiteral("Failed to verify token after sign in"));
        }
        if (user->contains("username") && (*user)["username"].is_string()
            && !(*user)["username"].get<QString>().isEmpty()) {
            co_await _secureStorage->saveUserUsername((*user)["username"].get<QString>());
            logDebug(QStringLiteral("User username saved to secure storage"));
        }
        LoggingService::info(QStringLiteral("Sign in and token verification successful"));
        // The returned token is the held one as it stands after getCurrentUser, not the local
        // idToken.
        QString held = *_idToken;
        co_return held;
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("Error signing in: ") + errorText(error));
        failure = std::current_exception();
    }
    // A failure after the tokens were stored leaves no session behind.
    if (tokensStored)
        co_await forgetFailedSignIn();
    // Rethrows the saved exception, after the cleanup above when tokens were stored.
    std::rethrow_exception(failure);
}

// Memory is cleared first, so the session is gone even when clearing storage fails. That failure
// is only a warning.
QCoro::Task<> FirebaseAccountService::forgetFailedSignIn()
{
    _idToken.reset();
    _cachedUser.reset();
    _cachedUserAt.reset();
    try {
        co_await ensureSecureStorageInitialized();
        co_await _secureStorage->clearAuthData();
    } catch (const std::exception &error) {
        LoggingService::warning(QStringLiteral("Failed to clear auth data: ") + errorText(error));
    }
}

// The in-memory session is cleared before anything is awaited, so it is gone even when storage
// cannot be reached.
QCoro::Task<> FirebaseAccountService::signOut()
{
    LoggingService::info(QStringLiteral("Starting Firebase signOut process"));
    _idToken.reset();
    _cachedUser.reset();
    _cachedUserAt.reset();
    if (auto *session = authSession())
        session->clear();
    _lastRefreshFailure.reset();
    _lastExpiredRecheck.reset();
    std::exception_ptr failure;
    try {
        co_await ensureSecureStorageInitialized();
        bool cleared = false;
        constexpr int attempts = 3;
        // Makes up to three tries, waiting 500 ms after the first and 1000 ms after the second,
        // with no wait after the last.
        for (int attempt = 1; attempt <= attempts && !cleared; ++attempt) {
            try {
                co_await _secureStorage->clearAuthData();
                cleared = true;
                LoggingService::info(QStringLiteral("Auth data cleared successfully"));
            } catch (const std::exception &error) {
                LoggingService::warning(QStringLiteral("Failed to clear auth data (attempt %1/%2): ")
                                            .arg(attempt)
                                            .arg(attempts)
                                        + errorText(error));
            }
            if (!cleared && attempt < attempts)
                co_await clock().sleep(std::chrono::milliseconds(attempt * 500));
        }
        // Sync data is cleared once whatever happened to the auth data, and a failure here only
        // warns.
        try {
            co_await _secureStorage->clearSyncData();
            LoggingService::info(QStringLiteral("Sync data cleared successfully"));
        } catch (const std::exception &error) {
            LoggingService::warning(QStringLiteral("Failed to clear sync data: ") + errorText(error));
        }
        // The IoError and any storage lookup failure reach the outer handler, which logs them as
        // critical and hands them back to the caller.
        if (!cleared) {
            LoggingService::error(QStringLiteral("Failed to clear auth data after 3 attempts - user "
                                                 "may not be fully logged out"));
            throw IoError(QStringLiteral("Failed to clear authentication data"));
        }
        LoggingService::info(QStringLiteral("Firebase signOut completed successfully"));
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("Critical error during sign out: ") + errorText(error));
        failure = std::current_exception();
    }
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<ApiResponse> FirebaseAccountService::send(QString method, QString uri,
                                                      ApiHeaders headers,
                                                      std::optional<QString> body,
                                                      std::chrono::milliseconds timeout)
{
    // Holding a copy keeps this client alive for the whole request, even if _client is replaced in
    // the meantime.
    std::shared_ptr<HttpClient> client = _client;
    // The QPointer becomes null if the service's context object is destroyed while the request is
    // suspended. In that case the handler leaves _client alone.
    const QPointer<QObject> alive(&_context);
    try {
        ApiResponse response = co_await sendApiRequest(*client, std::move(method), std::move(uri),
                                                       std::move(headers), std::move(body),
                                                       timeout);
        co_return response;
    } catch (...) {
        // A failed connection pool is replaced once; requests still running keep theirs.
        if (alive && _client == client)
            _client = makeApiClient();
        // The caught error still reaches the caller unchanged.
        throw;
    }
}

QString FirebaseAccountService::keyQuery() const
{
    return QStringLiteral("?key=") + _apiKey.value_or(QString());
}

ApiHeaders FirebaseAccountService::bearer(const QString &token) const
{
    return {{QStringLiteral("Authorization"), QStringLiteral("Bearer ") + token},
            {QStringLiteral("Content-Type"), QStringLiteral("application/json")}};
}

// Returns null when no AuthSessionState is registered, so every caller checks before clearing it.
AuthSessionState *FirebaseAccountService::authSession() const
{
    return Services::tryFind<AuthSessionState>();
}

// Microseconds elapsed since time, negative when time lies in the future.
std::int64_t FirebaseAccountService::microsSince(const Micros &time) const
{
    return (clock().now() - time).count();
}

} // namespace kestrine
