#pragma once

#include "cloud/cloud_settings.h"
#include "cloud/firebase_account_service.h"
#include "foundation/secure_storage_service.h"
#include "foundation/services.h"
#include "support/fake_http_server.h"
#include "support/manual_clock.h"
#include "support/memory_secure_store.h"
#include "support/started_task.h"
#include "support/task_runner.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace kestrine::test {

// An unsigned JWT with the claims the account reads, padded past the usable length.
inline QString makeToken(const QString &uid, const QString &email, qint64 exp)
{
    Json payload = Json::object();
    payload["user_id"] = uid;
    payload["email"] = email;
    payload["exp"] = exp;
    const auto piece = [](const QByteArray &bytes) {
        return QString::fromLatin1(
            bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    };
    return piece(R"({"alg":"none","typ":"JWT"})") + QLatin1Char('.')
           + piece(dumpCompactUtf8(payload)) + QLatin1Char('.') + QString(80, QLatin1Char('s'));
}

// Fake identity, token, document and API servers on 127.0.0.1, secure storage in memory, the
// session state and a manual clock, all in a registry of their own.
class CloudFixture : public ::testing::Test
{
protected:
    static constexpr auto kProject = "demo";

    CloudFixture()
    {
        storage = std::make_shared<SecureStorageService>();
        runTask(storage->init(secureStore));
        Services::add(storage);
        session = std::make_shared<AuthSessionState>();
        Services::add(session);
        clockOverride.emplace(manualClock);
    }

    [[nodiscard]] qint64 nowSeconds() const { return manualClock.now().count() / 1'000'000; }

    [[nodiscard]] CloudSettings settings() const
    {
        CloudSettings result;
        result.identityUrl = identity.baseUrl().toString();
        result.tokenUrl = tokens.baseUrl().toString();
        result.documentUrl = documents.baseUrl().toString();
        result.apiUrl = api.baseUrl().toString();
        result.apiKey = QStringLiteral("test-api-key");
        result.projectId = QString::fromLatin1(kProject);
        return result;
    }

    // A new account service over the fixture's servers and storage.
    std::shared_ptr<FirebaseAccountService> makeAccount()
    {
        const CloudSettings fixed = settings();
        return std::make_shared<FirebaseAccountService>([fixed] { return fixed; });
    }

    // The registered account service.
    FirebaseAccountService &registerAccount()
    {
        account = makeAccount();
        Services::add<FirebaseRestService>(account);
        return *account;
    }

    [[nodiscard]] static QByteArray documentPath(const QByteArray &relative)
    {
        return QByteArray("/v1/projects/") + kProject + "/databases/(default)/documents/" + relative;
    }

    // The identity service answers sign-in with a token for uid and the look-up with its record.
    void serveAccount(const QString &uid, const QString &email, qint64 expiresIn = 3600)
    {
        identity.on("/v1/accounts:signInWithPassword", [this, uid, email, expiresIn](const RecordedRequest &) {
            return FakeResponse::json(Json{{"idToken", makeToken(uid, email, nowSeconds() + expiresIn)},
                                           {"refreshToken", QStringLiteral("refresh-token-of-") + uid + QStringLiteral("-0123456789")}});
        });
        identity.on("/v1/accounts:lookup", FakeResponse::json(Json{
                                               {"users", Json::array({Json{{"localId", uid}, {"email", email}}})}}));
    }

    // The token service issues a fresh token for uid; rotate gives a new refresh token each time.
    void serveRefresh(const QString &uid, const QString &email, bool rotate = false)
    {
        tokens.on("/v1/token", [this, uid, email, rotate](const RecordedRequest &) {
            ++refreshCount;
            const QString refresh = rotate ? QStringLiteral("rotated-refresh-token-%1").arg(refreshCount)
                                           : QStringLiteral("refresh-token-of-") + uid + QStringLiteral("-0123456789");
            return FakeResponse::json(Json{{"id_token", makeToken(uid, email, nowSeconds() + 3600)},
                                           {"refresh_token", refresh}});
        });
    }

    ScopedServices services;
    std::shared_ptr<MemorySecureStore> secureStore = std::make_shared<MemorySecureStore>();
    std::shared_ptr<SecureStorageService> storage;
    std::shared_ptr<AuthSessionState> session;
    ManualClock manualClock;
    std::optional<ScopedClockOverride> clockOverride;
    FakeHttpServer identity;
    FakeHttpServer tokens;
    FakeHttpServer documents;
    FakeHttpServer api;
    std::shared_ptr<FirebaseAccountService> account;
    int refreshCount = 0;
};

} // namespace kestrine::test
