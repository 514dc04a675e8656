#pragma once

#include "app/app_services.h"
#include "cloud/api_request.h"
#include "cloud/cloud_settings.h"
#include "cloud/document_values.h"
#include "data_updates/data_update_services.h"
#include "foundation/clock.h"
#include "gamedata/shared_army_list.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace kestrine {

class AuthSessionState;
class HttpClient;
class SecureStorageService;
class TokenPayload;

// The share operations' time limits.
struct ShareLimits
{
    static constexpr std::chrono::seconds kResponse{30};
};

// The cloud account over the identity, token and document REST services: the stored session,
// sign-in and sign-out, the id token and its refresh, the current user, documents, remote
// switches and shared lists. Tokens live in memory and in secure storage only and are never
// logged. One instance per process (accountService()).
class FirebaseAccountService final : public FirebaseRestService, public GithubTokenSource
{
public:
    using SettingsSource = std::function<CloudSettings()>;

    static constexpr int kUsableTokenLength = 100;
    static constexpr int kUsableRefreshTokenLength = 20;
    static constexpr std::int64_t kSuccessCooldownSeconds = 1800;
    static constexpr std::int64_t kFailureBackoffSeconds = 180;
    static constexpr std::int64_t kExpiredRecheckSeconds = 1800;
    static constexpr std::int64_t kWaitingLogSeconds = 300;
    static constexpr std::int64_t kOfflineHoldSeconds = 120;
    static constexpr std::int64_t kUserCacheSeconds = 30;

    explicit FirebaseAccountService(SettingsSource settings = &CloudSettings::fromEnvironment);
    ~FirebaseAccountService() override;

    // Reads the configuration again and restores the stored session; never throws.
    QCoro::Task<> init();

    // Sign-in and sign-out.
    QCoro::Task<QString> signInWithUsernameOrEmail(QString email, QString password);
    QCoro::Task<QString> signInWithEmailAndPassword(QString email, QString password);
    QCoro::Task<> signOut();

    // The id token.
    QCoro::Task<std::optional<QString>> getIdToken() override;
    QCoro::Task<std::optional<QString>> refreshIdToken() override { return refreshIdToken(false); }
    QCoro::Task<std::optional<QString>> refreshIdToken(bool force);
    void resetOfflineFlag() override;
    [[nodiscard]] bool isOffline() const { return _isOffline; }

    // The current user.
    QCoro::Task<std::optional<Json>> getCurrentUser() override;
    void cacheCurrentUser(const Json &user) override;
    QCoro::Task<std::optional<QString>> getCurrentUserId() override;

    // Documents.
    QCoro::Task<std::optional<Json>> getListSyncMetadata();
    QCoro::Task<> updateListSyncMetadata(Json metadata);
    struct IntegrationConfig
    {
        bool eleventh = false;
        bool visible = false;
    };
    QCoro::Task<IntegrationConfig> getIntegrationConfig(QString id, QString label);
    QCoro::Task<QStringList> getGithubTokens() override;
    QCoro::Task<> updateFirestoreUsername(QString name);
    QCoro::Task<> updateGenericStratagemsConfig(QList<Json> stratagems, QString edition);

    // Shares.
    QCoro::Task<QString> createSharedList(SharedArmyList share);
    QCoro::Task<QString> createProfileShare(SharedArmyList share);
    QCoro::Task<std::optional<SharedArmyList>> getSharedList(QString id) override;
    QCoro::Task<> forceRefreshToRealUser();
    [[nodiscard]] static SharedArmyList parseSharePayload(const Json &payload, const QString &id,
                                                          std::optional<QString> ownerUserId,
                                                          std::optional<QString> ownerUsername);
    // The JSON body of a share upload; throws FormatError on a reference text that is not a
    // JSON array.
    [[nodiscard]] static Json shareUploadBody(const SharedArmyList &share);

    [[nodiscard]] const QString &documentsUrl() const { return _firebaseFirestoreUrl; }

private:
    void loadApiKey();
    void initializeUrls();
    QCoro::Task<> ensureSecureStorageInitialized();
    QCoro::Task<> initializeAuth();
    QCoro::Task<std::optional<Json>> getStoredUserData();
    QCoro::Task<std::optional<Json>> getCurrentUserWithTimeout();
    QCoro::Task<std::optional<Json>> lookupAccount(QString token);
    QCoro::Task<QString> signInAnonymously();
    QCoro::Task<std::optional<QString>> storedAuthToken();
    QCoro::Task<> forgetFailedSignIn();
    std::optional<QString> refreshFallback() const;
    void markOffline();
    [[nodiscard]] bool isTokenExpired(const std::optional<QString> &token) const;
    [[nodiscard]] bool isTokenExpiringSoon(const QString &token) const;
    [[nodiscard]] AuthSessionState *authSession() const;
    [[nodiscard]] std::int64_t microsSince(const Micros &time) const;
    QCoro::Task<ApiResponse> send(QString method, QString uri, ApiHeaders headers,
                                  std::optional<QString> body, std::chrono::milliseconds timeout);
    [[nodiscard]] QString keyQuery() const;
    [[nodiscard]] ApiHeaders bearer(const QString &token) const;

    SettingsSource _settingsSource;
    CloudSettings _settings;
    QString _firebaseAuthUrl;
    QString _firebaseFirestoreUrl;
    QString _projectId;
    std::optional<QString> _apiKey;
    std::optional<QString> _idToken;
    SecureStorageService *_secureStorage = nullptr;
    bool _isOffline = false;
    std::optional<Micros> _offlineSince;
    std::optional<Micros> _lastRefreshSuccess;
    std::optional<Micros> _lastRefreshFailure;
    std::optional<Micros> _lastExpiredRecheck;
    std::optional<Micros> _lastExpiredSkipLog;
    std::optional<Json> _cachedUser;
    std::optional<Micros> _cachedUserAt;
    // Shared with the requests in flight, which keep their pool when a failure replaces it.
    std::shared_ptr<HttpClient> _client;
    QObject _context;
};

} // namespace kestrine
