#pragma once

#include "cloud_fixture.h"
#include "fake_list_sync_server.h"
#include "shell/app_environment.h"
#include "support/fake_http_server.h"
#include "support/task_runner.h"
#include "support/test_files.h"

#include <QDateTime>
#include <QDir>

#include <chrono>

// The servers of one account for the road tests, fakes on 127.0.0.1 that a ".env" file names:
// identity, token, document and list-sync servers, and the lists another device uploaded.

namespace kestrine::test::road {

inline const QString kCloudUid = QStringLiteral("road-user");
inline const QString kCloudEmail = QStringLiteral("road@example.com");
inline const QString kCloudPassword = QStringLiteral("correct horse");

struct FakeCloud
{
    FakeCloud()
        : lists(api)
    {
        const auto token = [] {
            return makeToken(kCloudUid, kCloudEmail, QDateTime::currentSecsSinceEpoch() + 3600);
        };
        // Any other password is refused as the identity service refuses it.
        identity.on("/v1/accounts:signInWithPassword", [token](const RecordedRequest &request) {
            const Json body = Json::parse(request.body.toStdString(), nullptr, false);
            if (!body.is_object() || body.value("password", std::string()) != kCloudPassword.toStdString())
                return FakeResponse::error(400, R"({"error":{"message":"INVALID_PASSWORD"}})");
            return FakeResponse::json(Json{{"idToken", token()}, {"refreshToken", "refresh-token-of-road-user-0123456789"}});
        });
        identity.on("/v1/accounts:lookup",
                    FakeResponse::json(Json{{"users", Json::array({Json{{"localId", kCloudUid}, {"email", kCloudEmail}}})}}));
        tokens.on("/v1/token", [token](const RecordedRequest &) {
            return FakeResponse::json(Json{{"id_token", token()}, {"refresh_token", "refresh-token-of-road-user-0123456789"}});
        });
    }

    // Rosters arrive after the delay, so a running sync stays in view for a moment.
    void slowPayloads(std::chrono::milliseconds delay)
    {
        FakeListSyncServer &server = lists;
        lists.fault = [&server, delay](const RecordedRequest &request) -> std::optional<FakeResponse> {
            if (!request.path.startsWith("/payload/"))
                return std::nullopt;
            const QString id = QString::fromUtf8(request.path.mid(9));
            return FakeResponse::slow(delay, FakeResponse::text(server.lists.value(id).rosterData.toUtf8()));
        };
    }

    // Writes the ".env" file that names these servers and loads it.
    void configure() const
    {
        const QString envFile = QDir::home().filePath(QStringLiteral("road.env"));
        writeFileBytes(envFile, environment());
        runTask(AppEnvironment::load(envFile));
    }

    // The ".env" lines that point the application at these servers.
    [[nodiscard]] QByteArray environment() const
    {
        const QString text = QStringLiteral("KESTRINE_IDENTITY_URL=") + identity.baseUrl().toString()
                             + QStringLiteral("\nKESTRINE_TOKEN_URL=") + tokens.baseUrl().toString()
                             + QStringLiteral("\nKESTRINE_DOCUMENT_URL=") + documents.baseUrl().toString()
                             + QStringLiteral("\nKESTRINE_API_BASE=") + api.baseUrl().toString()
                             + QStringLiteral("\nFIREBASE_API_KEY=road-api-key\nFIREBASE_PROJECT_ID=road\n");
        return text.toUtf8();
    }

    FakeHttpServer identity;
    FakeHttpServer tokens;
    FakeHttpServer documents;
    FakeHttpServer api;
    FakeListSyncServer lists;
};

// A roster of the shared test data under another name.
inline QString rosterNamed(const QString &file, const QString &name)
{
    QString xml = QString::fromUtf8(readFileBytes(QStringLiteral(KESTRINE_TEST_DATA_DIR "/rules/") + file));
    const qsizetype at = xml.indexOf(QStringLiteral(" name=\""));
    const qsizetype end = xml.indexOf(u'"', at + 7);
    return xml.replace(at, end - at + 1, QStringLiteral(" name=\"") + name + u'"');
}

} // namespace kestrine::test::road
