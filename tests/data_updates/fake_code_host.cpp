/*
 * FakeCodeHost routes on a FakeHttpServer, with paths shaped like the GitHub REST API. They cover
 * commit lookups with ETags and 304s, tarballs under /codeload, and the repository, tree and blob
 * endpoints used by the per-file fallback. settings() points the API and archive bases at this
 * server, so the code under test talks only to it.
 */
#include "fake_code_host.h"

#include <QCryptographicHash>

namespace kestrine::test {

FakeCodeHost::FakeCodeHost() = default;

// The API and archive bases use the local server, while webHost keeps the public host name; the
// short timeouts keep failing tests quick.
GitHubSettings FakeCodeHost::settings(QString envToken) const
{
    GitHubSettings settings;
    settings.apiBase = server.baseUrl();
    settings.archiveBase = QUrl(server.baseUrl().toString() + QStringLiteral("/codeload"));
    settings.webHost = QStringLiteral("github.com");
    settings.connectivityHost = QStringLiteral("localhost");
    settings.envToken = std::move(envToken);
    settings.requestTimeout = std::chrono::seconds(5);
    settings.archiveTimeout = std::chrono::seconds(20);
    return settings;
}

// With a non-empty etag, a matching If-None-Match gets a 304 that still echoes the ETag; an empty
// etag always returns the sha body.
void FakeCodeHost::serveCommit(const QString &owner, const QString &name, const QString &branch,
                               const QString &sha, const QByteArray &etag)
{
    const QByteArray path = QStringLiteral("/repos/%1/%2/commits/%3").arg(owner, name, branch).toUtf8();
    server.on(path, [sha, etag](const RecordedRequest &request) {
        if (!etag.isEmpty() && request.header("If-None-Match") == etag)
            return FakeResponse::text({}, 304).withHeader("ETag", etag);
        Json body = Json::object();
        body["sha"] = sha.toStdString();
        return FakeResponse::json(body).withHeader("ETag", etag);
    });
}

// Every request to this branch's archive path gets the same gzip body.
void FakeCodeHost::serveArchive(const QString &owner, const QString &name, const QString &branch,
                                QByteArray tarGz)
{
    const QByteArray path = QStringLiteral("/codeload/%1/%2/tar.gz/%3").arg(owner, name, branch).toUtf8();
    FakeResponse response;
    response.body = std::move(tarGz);
    response.headers = {{"Content-Type", "application/x-gzip"}};
    server.on(path, response);
}

// Blob shas are SHA-1 digests of the path rather than the content, which is enough to keep each
// file's blob route distinct. The tree also lists a "docs" entry of type tree alongside the blobs.
void FakeCodeHost::serveTree(const QString &owner, const QString &name, const QString &branch,
                             const QMap<QString, QByteArray> &files)
{
    const QString repository = QStringLiteral("/repos/%1/%2").arg(owner, name);
    server.on(repository.toUtf8(), FakeResponse::json(Json{{"name", name.toStdString()}}));
    Json tree = Json::array();
    tree.push_back({{"path", "docs"}, {"type", "tree"}, {"sha", "d0"}});
    for (auto file = files.cbegin(); file != files.cend(); ++file) {
        const QString sha = QString::fromLatin1(
            QCryptographicHash::hash(file.key().toUtf8(), QCryptographicHash::Sha1).toHex());
        tree.push_back({{"path", file.key().toStdString()}, {"type", "blob"}, {"sha", sha.toStdString()}});
        QByteArray base64 = file.value().toBase64();
        // The step is 61 so each insert skips the newline just added, leaving 60-character lines:
        // 130 Base64 characters get breaks at 60 and 121, giving lines of 60, 60 and 10.
        for (qsizetype at = 60; at < base64.size(); at += 61)
            base64.insert(at, '\n');
        serveRawBlob(owner, name, sha, base64);
    }
    server.on((repository + QStringLiteral("/git/trees/") + branch).toUtf8(),
              FakeResponse::json(Json{{"tree", tree}}));
}

// The content is served as given under an "encoding": "base64" field, so callers pass
// already-encoded text.
void FakeCodeHost::serveRawBlob(const QString &owner, const QString &name, const QString &sha,
                                const QByteArray &content)
{
    server.on(QStringLiteral("/repos/%1/%2/git/blobs/%3").arg(owner, name, sha).toUtf8(),
              FakeResponse::json(Json{{"content", content.toStdString()}, {"encoding", "base64"}}));
}

} // namespace kestrine::test
