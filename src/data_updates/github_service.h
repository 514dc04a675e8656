#pragma once

#include "data_updates/data_update_gate.h"
#include "data_updates/repository_info.h"
#include "foundation/http_client.h"
#include "foundation/timestamp.h"

#include <QHash>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace kestrine {

// Addresses and credentials of the code host; the defaults are the public service's.
struct GitHubSettings
{
    QUrl apiBase{QStringLiteral("https://api.github.com")};
    QUrl archiveBase{QStringLiteral("https://codeload.github.com")};
    QString webHost = QStringLiteral("github.com");
    // Resolved before a download to tell whether the machine is online.
    QString connectivityHost = QStringLiteral("github.com");
    // GITHUB_TOKEN of the configuration; empty when absent.
    QString envToken;
    std::chrono::milliseconds requestTimeout{30'000};
    std::chrono::milliseconds archiveTimeout{300'000};
};

struct LatestCommit
{
    std::optional<QString> etag;
    bool notModified = false;
    std::optional<QString> sha;
};

using ProgressCallback = std::function<void(const QString &)>;

// What one update pass did, by report key.
struct UpdateSweepResult
{
    QStringList updated;
    QStringList alreadyUpToDate;
    QStringList removedBranches;
};

// Client of the code host's REST API and archive service: token rotation, rate-limit detection,
// certificate retries, conditional latest-commit requests, and the staged repository download.
class GitHubService final
{
public:
    static constexpr int clientStrategyCount = 4;

    explicit GitHubService(GitHubSettings settings = {});
    ~GitHubService();
    GitHubService(const GitHubService &) = delete;
    GitHubService &operator=(const GitHubService &) = delete;

    [[nodiscard]] const GitHubSettings &settings() const { return _settings; }

    // Installs or updates one branch of a repository into "BSData/<name>_<branch>".
    QCoro::Task<> downloadAndCacheRepository(QString owner, QString name, ProgressCallback progress,
                                             QString branch, bool updateSpecialRepository = true,
                                             SweepContext context = {});

    // Brings every installed system up to date: stored repositories, direct hosts, the listing.
    // One system's failure is logged and the pass goes on.
    QCoro::Task<UpdateSweepResult> checkAndUpdateRepositories(ProgressCallback progress = {},
                                                              SweepContext context = {});
    // Whether any installed system has newer data, without changing anything: system key to the
    // new commit sha (repositories) or the direct host's version. Never fails for one system.
    QCoro::Task<QMap<QString, QString>> checkForAvailableUpdates();

    // Drops the records of these URLs (now served by a direct host).
    QCoro::Task<> removeStoredRepositories(QStringList urls);

    // Refreshes the reference data that belongs to "wh40k-10e" and "wh40k-11e"; failures are logged.
    QCoro::Task<> handleSpecialRepository(QString name);

    QCoro::Task<LatestCommit> getLatestCommitConditional(QString owner, QString name,
                                                         QString branch, QString etag = {});
    QCoro::Task<bool> repositoryExists(QString owner, QString name);

    // A GET with the token rotation; gives a 200 (or a 304 when allowed) answer, throws otherwise.
    QCoro::Task<HttpResponse> getWithRateLimit(QString address, HttpHeaders extraHeaders = {},
                                               bool allowNotModified = false);

    QCoro::Task<> loadGithubTokens();
    QCoro::Task<> refreshTokensIfNeeded();

    [[nodiscard]] static QString cleanRepositoryName(const QString &name);
    [[nodiscard]] static bool isGameDataFile(const QString &path);
    [[nodiscard]] static bool isRateLimited(const HttpResponse &response);
    [[nodiscard]] static std::optional<Timestamp> rateLimitResetTime(const HttpResponse &response);
    [[nodiscard]] static QString rateLimitMessage(const HttpResponse &response);
    [[nodiscard]] static bool isCertificateError(const QString &errorText);

    [[nodiscard]] int clientStrategy() const { return _clientStrategy; }
    [[nodiscard]] const QStringList &tokens() const { return _githubTokens; }
    [[nodiscard]] bool isDownloadInProgress(const QString &key) const { return _downloads.contains(key); }

private:
    struct DownloadRun;
    struct PassOutcome;

    QCoro::Task<HttpResponse> executeWithCertificateRetry(HttpRequest request);
    HttpClient &httpClient(bool forceRecreate = false, bool tryNextStrategy = false);
    void resetHttpClientOnCertificateError();
    QCoro::Task<PassOutcome> tokenPass(const QString &address, const HttpHeaders &extraHeaders,
                                       bool allowNotModified, bool retry);
    QCoro::Task<HttpResponse> unauthenticatedGet(QString address, HttpHeaders extraHeaders,
                                                 bool allowNotModified);
    QCoro::Task<> runDownload(QString owner, QString name, ProgressCallback progress, QString branch,
                              SweepContext context);
    QCoro::Task<bool> downloadRepositoryArchive(QString owner, QString name, QString branch,
                                                QString staging, ProgressCallback progress);
    QCoro::Task<bool> downloadRepositoryViaBlobs(QString owner, QString name, QString branch,
                                                 QString staging, ProgressCallback progress);
    QCoro::Task<> updateRecord(RepositoryInfo record, QString root, ProgressCallback progress,
                               SweepContext context, UpdateSweepResult *result,
                               QSet<QString> *processed, QStringList *removedUrls,
                               QSet<QString> *changedEditions);
    [[nodiscard]] QString apiAddress(const QString &path) const;
    [[nodiscard]] QString repositoryUrl(const QString &owner, const QString &name) const;

    GitHubSettings _settings;
    QStringList _githubTokens;
    int _currentTokenIndex = 0;
    QSet<QString> _failedTokens;
    bool _tokensLoaded = false;
    std::optional<Timestamp> _lastTokenLoad;
    std::unique_ptr<HttpClient> _httpClient;
    int _certificateErrorCount = 0;
    int _clientStrategy = 0;
    QHash<QString, std::shared_ptr<DownloadRun>> _downloads;
};

} // namespace kestrine
