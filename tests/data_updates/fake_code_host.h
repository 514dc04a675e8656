#pragma once

#include "data_updates/data_update_services.h"
#include "data_updates/github_service.h"
#include "support/fake_http_server.h"

#include <QByteArray>
#include <QMap>
#include <QString>

namespace kestrine::test {

// Tokens handed out by the remote configuration.
class FakeTokenSource final : public GithubTokenSource
{
public:
    QStringList tokens;
    int calls = 0;
    QCoro::Task<QStringList> getGithubTokens() override
    {
        ++calls;
        QStringList result = tokens;
        co_return result;
    }
};

class CountingScreenAwake final : public ScreenAwakeLock
{
public:
    int held = 0;
    int acquired = 0;
    void acquire() override
    {
        ++held;
        ++acquired;
    }
    void release() override
    {
        if (held > 0)
            --held;
    }
};

class FakeReferenceRefresher final : public EditionReferenceRefresher
{
public:
    int tenthFetches = 0;
    int tenthChecks = 0;
    int eleventhChecks = 0;
    QCoro::Task<std::shared_ptr<const Json>> fetchAndProcess10thEdition() override
    {
        ++tenthFetches;
        auto tables = std::make_shared<const Json>(Json{{"stratagems", Json::array({"a"})}});
        co_return tables;
    }
    QCoro::Task<bool> check11thEditionUpdate() override
    {
        ++eleventhChecks;
        co_return false;
    }
    QCoro::Task<bool> check10thEditionVersion() override
    {
        ++tenthChecks;
        co_return false;
    }
};

// The code host: commits with ETags and 304s, the archive service below "/codeload", and the
// repository, tree and blob endpoints of the per-file fallback.
class FakeCodeHost final
{
public:
    FakeCodeHost();

    [[nodiscard]] GitHubSettings settings(QString envToken = {}) const;

    void serveCommit(const QString &owner, const QString &name, const QString &branch,
                     const QString &sha, const QByteArray &etag);
    void serveArchive(const QString &owner, const QString &name, const QString &branch,
                      QByteArray tarGz);
    // The repository, its recursive tree and one blob per file (Base64 content with line breaks).
    void serveTree(const QString &owner, const QString &name, const QString &branch,
                   const QMap<QString, QByteArray> &files);
    void serveRawBlob(const QString &owner, const QString &name, const QString &sha,
                      const QByteArray &content);

    FakeHttpServer server;
};

} // namespace kestrine::test
