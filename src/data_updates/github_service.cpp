/*
 * Fetches game-data repositories from GitHub into BSData. Every API call goes through
 * getWithRateLimit, which loads the token list once and walks it round-robin in tokenPass. It then
 * retries after a possible reload, and finally falls back to a request with no token. Every send
 * goes through executeWithCertificateRetry, which rebuilds the HTTP client under the next strategy
 * when TLS fails. downloadAndCacheRepository merges concurrent downloads of one owner/name/branch
 * and calls runDownload. runDownload stages files in a "_temp" directory (archive first, per-blob
 * fallback), swaps the staging directory into place, and restores the earlier repository record if
 * a foreground run fails.
 */
#include "data_updates/github_service.h"

#include "data_updates/reference_cache_file.h"

#include "data_updates/staging_file.h"
#include "data_updates/data_update_services.h"
#include "data_updates/game_data_archive.h"
#include "data_updates/host_lookup.h"
#include "data_updates/path_rules.h"
#include "data_updates/repository_store.h"
#include "foundation/app_snackbar.h"
#include "foundation/clock.h"
#include "foundation/errors.h"
#include "foundation/logging_service.h"
#include "foundation/services.h"
#include "foundation/storage_core.h"

#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslError>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cmath>

namespace kestrine {

namespace {

// refreshTokensIfNeeded does not reload tokens that were loaded less than this long ago, even when
// every token just failed.
constexpr auto kTokenRefreshAge = std::chrono::minutes(5);

void debugLog(QString text)
{
    LoggingService::debug([text = std::move(text)] { return text; });
}

// Logs show only whether a token is empty or present, never its text.
QString presence(const QString &token)
{
    return token.isEmpty() ? QStringLiteral("empty") : QStringLiteral("present");
}

QString statusText(const HttpResponse &response)
{
    // Only the numeric status is used; the body is logged separately where needed.
    return QString::number(response.status);
}

void logCertificateLines(const QString &firstLine)
{
    // The first line names the situation, and the fixed lines after it list general causes. Each
    // line is logged as a separate error.
    LoggingService::error(firstLine);
    LoggingService::error(QStringLiteral("General causes:"));
    LoggingService::error(QStringLiteral("1. Missing or outdated root certificates on your system"));
    LoggingService::error(QStringLiteral("2. Corporate firewall/proxy intercepting SSL connections"));
    LoggingService::error(QStringLiteral("3. Incorrect system time"));
    LoggingService::error(QStringLiteral("4. Network configuration issues"));
    LoggingService::error(QStringLiteral("Please check your system certificates and network configuration."));
}

[[noreturn]] void throwCertificateFailure(const QString &failure)
{
    // The message starts with "SSL Certificate verification failed". downloadRepositoryViaBlobs
    // matches on that prefix to rethrow instead of returning false.
    throw IoError(QStringLiteral("SSL Certificate verification failed. Please check your system "
                                 "certificates and network configuration. Original error: ")
                  + failure);
}

bool isRateLimitFailure(const QString &text)
{
    // This matches the messages built by rateLimitMessage. A rate-limit IoError turned into text
    // is recognised this way and rethrown, not swallowed.
    return text.contains(QLatin1String("rate limit exceeded"));
}

QString bodyText(const HttpResponse &response)
{
    // The body is decoded as UTF-8 for log and error messages only.
    return QString::fromUtf8(response.body);
}

QString progressText(int done, int total)
{
    // The percentage is rounded to one decimal place, and zero files show 100. For example, 1 of 3
    // gives 33.33; times 10 that is 333.3, rounded 333, divided by 10 it prints "33.3".
    const double percent = total > 0 ? 100.0 * done / total : 100.0;
    return QStringLiteral("Downloaded %1 of %2 files (%3%)")
        .arg(done)
        .arg(total)
        .arg(QString::number(std::round(percent * 10.0) / 10.0, 'f', 1));
}

void report(const ProgressCallback &progress, const QString &text)
{
    // An empty callback is allowed and simply ignored.
    if (progress)
        progress(text);
}

// Forwards archive progress to the text callback.
struct ArchiveProgress
{
    ProgressCallback progress;
    // Turns the archive's numeric (done, total) callback into the same text the per-blob path
    // reports.
    void operator()(int done, int total) const { report(progress, progressText(done, total)); }
};

bool holdsGameDataFile(const QString &directory)
{
    // Walks all subdirectories and stops at the first game-data file. An empty staging tree
    // returns false.
    QDirIterator files(directory, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        if (isGameDataFile(files.next()))
            return true;
    }
    return false;
}

// Replaces the live directory by the staged one; runs inside an apply phase.
struct SwapStaged
{
    QString staging;
    QString live;
    QString name;
    QString branch;
    // True for a background sweep. There, a live directory that has disappeared means the system
    // was removed while the update was staged, so the update is dropped.
    bool inSweep;

    // Forwards to a static coroutine that receives its own copies of the fields, so the running
    // task does not depend on this functor staying alive.
    QCoro::Task<> operator()() const { return swap(staging, live, name, branch, inSweep); }

    static QCoro::Task<> swap(QString staging, QString live, QString name, QString branch,
                              bool inSweep)
    {
        // The staging directory may have vanished between the download and this phase. The live
        // directory is not touched in that case.
        if (!QFileInfo(staging).isDir()) {
            throw StateError(QStringLiteral("Staged download for %1 (%2) is gone; live data left untouched")
                                 .arg(name, branch));
        }
        if (inSweep && !QFileInfo(live).isDir()) {
            // Staging is removed before throwing, so a discarded update leaves nothing behind.
            QDir(staging).removeRecursively();
            throw StateError(QStringLiteral("%1 (%2) was removed while its update was staged; update discarded")
                                 .arg(name, branch));
        }
        // The live directory is deleted first so the rename has no existing target. Between the
        // two steps the system is missing from disk.
        if (QFileInfo(live).exists()) {
            LoggingService::info(QStringLiteral("Deleting existing final directory: ") + live);
            if (!QDir(live).removeRecursively())
                throw IoError(QStringLiteral("Cannot delete ") + live);
        }
        LoggingService::info(QStringLiteral("Renaming %1 to %2").arg(staging, live));
        // If the rename fails, the old live directory is already gone and the new data stays under
        // its "_temp" name.
        if (!QDir().rename(staging, live)) {
            const QString error = QStringLiteral("Cannot rename %1 to %2").arg(staging, live);
            LoggingService::error(QStringLiteral("Failed to rename temp directory: ") + error);
            LoggingService::error(QStringLiteral("Stack trace: ") + QStringLiteral("unavailable"));
            throw IoError(error);
        }
        LoggingService::info(QStringLiteral("Temp directory renamed to final location"));
        co_return;
    }
};

// An exact, case-sensitive match on repository name and branch; the first match in stored order is
// returned.
std::optional<RepositoryInfo> recordOf(const QList<RepositoryInfo> &records, const QString &name,
                                       const QString &branch)
{
    for (const RepositoryInfo &record : records) {
        if (record.repositoryName() == name && record.branch == branch)
            return record;
    }
    return std::nullopt;
}

} // namespace

// Shared by every caller of one download key. The caller doing the work stores its exception
// before completing done, and each waiter rethrows that same exception.
struct GitHubService::DownloadRun
{
    detail::CompletionSignal done;
    std::exception_ptr failure;
};

// The result of one walk through the token list: a response if some token succeeded, and otherwise
// the failure messages collected during the first pass.
struct GitHubService::PassOutcome
{
    std::optional<HttpResponse> response;
    QStringList errors;
};

GitHubService::GitHubService(GitHubSettings settings)
    : _settings(std::move(settings))
{
    const QString state = _settings.envToken.isEmpty() ? QStringLiteral("not configured")
                                                        : QStringLiteral("present");
    debugLog(QStringLiteral("Initializing GitHub service with token: ") + state);
}

GitHubService::~GitHubService() = default;

QString GitHubService::cleanRepositoryName(const QString &name)
{
    // For example, "repo.git" becomes "repo". The check is case-sensitive, and only one trailing
    // ".git" is removed.
    if (name.endsWith(QLatin1String(".git")))
        return name.left(name.size() - 4);
    return name;
}

bool GitHubService::isGameDataFile(const QString &path)
{
    return kestrine::isGameDataFile(path);
}

bool GitHubService::isRateLimited(const HttpResponse &response)
{
    // A response counts as rate-limited only with status 403, a remaining quota of exactly "0" and
    // a reset header present. Any other 403 is handled as a token failure.
    return response.status == 403 && response.header("x-ratelimit-remaining") == "0"
        && !response.header("x-ratelimit-reset").isEmpty();
}

std::optional<Timestamp> GitHubService::rateLimitResetTime(const HttpResponse &response)
{
    if (response.status != 403)
        return std::nullopt;
    const QByteArray reset = response.header("x-ratelimit-reset").trimmed();
    bool ok = false;
    const qint64 seconds = reset.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    // The header value is read as whole seconds since the epoch. A missing or non-numeric value
    // gives no time.
    return Timestamp::local(std::chrono::seconds(seconds));
}

QString GitHubService::rateLimitMessage(const HttpResponse &response)
{
    bool ok = false;
    const qint64 retryAfter = response.header("retry-after").trimmed().toLongLong(&ok);
    if (ok && retryAfter >= 0) {
        // Retry-After is rounded up to whole minutes: 61 seconds gives 2, and 0 gives 0.
        const qint64 minutes = (retryAfter + 59) / 60;
        return QStringLiteral("GitHub rate limit exceeded. Try again in ~%1 minute(s) (Retry-After: %2s).")
            .arg(minutes)
            .arg(retryAfter);
    }
    // Without a usable Retry-After, the reset header is used. Without that either, the time reads
    // "unknown".
    const std::optional<Timestamp> reset = rateLimitResetTime(response);
    const QString when = reset ? reset->toDateTime().toLocalTime().toString(Qt::ISODate)
                               : QStringLiteral("unknown");
    return QStringLiteral("GitHub rate limit exceeded. Resets at: %1.").arg(when);
}

bool GitHubService::isCertificateError(const QString &errorText)
{
    // The check is textual, because failures arrive here as exception messages.
    return errorText.contains(QLatin1String("CERTIFICATE_VERIFY_FAILED"))
        || errorText.contains(QLatin1String("HandshakeException"))
        || errorText.contains(QLatin1String("unable to get local issuer certificate"));
}

QString GitHubService::apiAddress(const QString &path) const
{
    QString base = _settings.apiBase.toString();
    // Trailing slashes are stripped so that a path starting with "/" never produces a double
    // slash.
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base + path;
}

QString GitHubService::repositoryUrl(const QString &owner, const QString &name) const
{
    // Builds the web address of the repository from the configured host, not the API address.
    return QStringLiteral("https://%1/%2/%3").arg(_settings.webHost, owner, name);
}

namespace {

// Certificates that fail verification stay refused; the refusal is logged with the host.
void warnOnRejectedCertificates(QNetworkAccessManager &manager)
{
    QObject::connect(&manager, &QNetworkAccessManager::sslErrors, &manager,
                     [](QNetworkReply *reply, const QList<QSslError> &) {
                         LoggingService::warning(QStringLiteral("Rejecting certificate for untrusted host: ")
                                                 + reply->url().host());
                     });
}

} // namespace

HttpClient &GitHubService::httpClient(bool forceRecreate, bool tryNextStrategy)
{
    // The existing client is reused unless the caller asks for a rebuild or for the next strategy.
    if (_httpClient && !forceRecreate && !tryNextStrategy)
        return *_httpClient;
    _httpClient.reset();
    if (tryNextStrategy) {
        // Strategies cycle, so after the last one the first is used again.
        _clientStrategy = (_clientStrategy + 1) % clientStrategyCount;
        LoggingService::info(QStringLiteral("Trying HTTP client strategy %1/%2")
                                 .arg(_clientStrategy + 1)
                                 .arg(clientStrategyCount));
    }
    // Every strategy verifies certificates against the system's roots (Qt's default security
    // context is the platform's); each is a freshly built network stack, which clears a broken
    // connection cache or TLS session. The last one also names every host whose certificate it
    // refuses.
    debugLog(QStringLiteral("Building HTTP client strategy %1").arg(_clientStrategy));
    _httpClient = std::make_unique<HttpClient>(QUrl(), _settings.requestTimeout);
    // Only the last strategy attaches the logging handler for refused certificates.
    if (_clientStrategy == clientStrategyCount - 1)
        warnOnRejectedCertificates(_httpClient->manager());
    // A new client starts with its certificate error count at zero.
    _certificateErrorCount = 0;
    debugLog(QStringLiteral("Created HTTP client with system certificate verification (Strategy %1)")
                 .arg(_clientStrategy));
    return *_httpClient;
}

void GitHubService::resetHttpClientOnCertificateError()
{
    ++_certificateErrorCount;
    LoggingService::warning(QStringLiteral("Certificate error detected (count: %1). Resetting HTTP client.")
                                .arg(_certificateErrorCount));
    // The client is rebuilt only when a second certificate error is counted; the first one only
    // logs a warning.
    if (_certificateErrorCount > 1) {
        LoggingService::info(QStringLiteral("Recreating HTTP client due to repeated certificate errors"));
        httpClient(true);
        _certificateErrorCount = 0;
    }
}

QCoro::Task<HttpResponse> GitHubService::executeWithCertificateRetry(HttpRequest request)
{
    // Only TLS failures are retried. Other transport errors throw at once, and every HTTP status
    // (error codes included) is returned for the caller to inspect. The third TLS failure throws
    // with the "CERTIFICATE_VERIFY_FAILED" prefix that isCertificateError recognises.
    for (int attempt = 1;; ++attempt) {
        HttpResponse response = co_await httpClient().send(request);
        if (response.error == HttpError::None || response.error == HttpError::HttpStatus)
            co_return response;
        if (response.error != HttpError::Tls)
            throw IoError(response.errorText);
        if (attempt >= 3)
            throw IoError(QStringLiteral("CERTIFICATE_VERIFY_FAILED: ") + response.errorText);
        LoggingService::warning(QStringLiteral("Certificate error on attempt %1/2, trying next strategy...")
                                    .arg(attempt));
        // Each retry moves to the next client strategy, then waits 500 ms on the service clock.
        httpClient(false, true);
        co_await clock().sleep(std::chrono::milliseconds(500));
    }
}

QCoro::Task<> GitHubService::loadGithubTokens()
{
    // Tokens load only once. refreshTokensIfNeeded clears the flag to force a reload.
    if (_tokensLoaded)
        co_return;
    debugLog(QStringLiteral("Calling _loadGithubTokens, _tokensLoaded=false"));
    const QString envToken = _settings.envToken;
    try {
        GithubTokenSource *source = Services::tryFind<GithubTokenSource>();
        QStringList retrieved;
        // Without a registered token source the list comes from the configured token only.
        if (source)
            retrieved = co_await source->getGithubTokens();
        else
            LoggingService::info(QStringLiteral("No account token source; only the .env token can be used"));
        LoggingService::info(QStringLiteral("Retrieved %1 tokens from Firebase").arg(retrieved.size()));
        QStringList tokens;
        for (const QString &token : retrieved) {
            // Tokens of ten characters or fewer are dropped.
            if (token.size() > 10)
                tokens.append(token);
        }
        LoggingService::info(QStringLiteral("Filtered to %1 valid tokens from Firebase").arg(tokens.size()));
        // The configured token is appended last, only if it is long enough and not already in the
        // list.
        if (envToken.size() > 10 && !tokens.contains(envToken)) {
            tokens.append(envToken);
            LoggingService::info(QStringLiteral("Added .env token to token list"));
        }
        LoggingService::info(QStringLiteral("Loaded %1 GitHub tokens total").arg(tokens.size()));
        _githubTokens = tokens;
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("Error loading GitHub tokens: ") + errorText(error));
        // On any failure the list falls back to the configured token alone, or stays empty if that
        // token is too short.
        _githubTokens.clear();
        if (envToken.size() > 10) {
            _githubTokens.append(envToken);
            LoggingService::info(QStringLiteral("Fallback: Using only .env token"));
        } else {
            LoggingService::warning(QStringLiteral("No valid tokens available"));
        }
    }
    // The flag, index and load time are set on both paths. A failed load is therefore not repeated
    // until refreshTokensIfNeeded finds it stale.
    _tokensLoaded = true;
    _currentTokenIndex = 0;
    _lastTokenLoad = Timestamp::now();
}

QCoro::Task<> GitHubService::refreshTokensIfNeeded()
{
    // The reload is skipped while the last load is younger than kTokenRefreshAge. With no recorded
    // load time it always reloads.
    if (_lastTokenLoad
        && Timestamp::now().sinceEpoch() - _lastTokenLoad->sinceEpoch() < kTokenRefreshAge)
        co_return;
    debugLog(QStringLiteral("Refreshing GitHub tokens due to failures"));
    _tokensLoaded = false;
    co_await loadGithubTokens();
}

QCoro::Task<GitHubService::PassOutcome> GitHubService::tokenPass(const QString &address,
                                                                  const HttpHeaders &extraHeaders,
                                                                  bool allowNotModified, bool retry)
{
    PassOutcome outcome;
    // count is fixed at the start, so each token is visited at most once per pass even when the
    // index wraps around.
    const int count = static_cast<int>(_githubTokens.size());
    for (int step = 0; step < count && !_githubTokens.isEmpty(); ++step) {
        const int tokenCount = static_cast<int>(_githubTokens.size());
        // The index is brought back into range in case the list has shrunk since it was last set.
        _currentTokenIndex %= tokenCount;
        const QString token = _githubTokens.at(_currentTokenIndex);
        const int advanced = (_currentTokenIndex + 1) % tokenCount;
        // A token that once answered 401 stays skipped. A pass over only such tokens ends with no
        // response and no errors.
        if (_failedTokens.contains(token)) {
            _currentTokenIndex = advanced;
            continue;
        }
        debugLog(QStringLiteral("%1%2 (Attempt %3/%4)")
                     .arg(retry ? QStringLiteral("Retry with token: ") : QStringLiteral("Using token: "),
                          presence(token))
                     .arg(step + 1)
                     .arg(count));
        HttpRequest request;
        request.target = address;
        // Every token request asks for the v3 JSON media type. Caller headers, such as
        // If-None-Match, are appended after these.
        request.headers = {{"Accept", "application/vnd.github.v3+json"},
                           {"Authorization", "token " + token.toUtf8()}};
        request.headers += extraHeaders;
        try {
            HttpResponse response = co_await executeWithCertificateRetry(request);
            // A rate-limit answer throws and is rethrown by the catch below, so no further token
            // is tried.
            if (isRateLimited(response))
                throw IoError(rateLimitMessage(response));
            // A 304 counts as success only when the caller sent a conditional request.
            if (response.status == 200 || (allowNotModified && response.status == 304)) {
                if (retry && response.status == 200)
                    LoggingService::info(QStringLiteral("Successfully used refreshed token"));
                outcome.response = std::move(response);
                co_return outcome;
            }
            if (response.status == 401 || response.status == 403) {
                if (retry) {
                    LoggingService::warning(QStringLiteral("Retry token failed with status ")
                                            + statusText(response));
                } else {
                    LoggingService::warning(QStringLiteral("Token failed with status %1, trying next token if available")
                                                .arg(response.status));
                    debugLog(QStringLiteral("Response body: ") + bodyText(response));
                    outcome.errors.append(QStringLiteral("Token %1 failed with %2")
                                              .arg(presence(token))
                                              .arg(response.status));
                }
                // Only 401 marks a token as failed for good. A 403 leaves it usable in later
                // passes.
                if (response.status == 401)
                    _failedTokens.insert(token);
            } else if (!retry) {
                LoggingService::warning(QStringLiteral("Unexpected status %1 with token, will try next token")
                                            .arg(response.status));
                outcome.errors.append(QStringLiteral("Token %1 failed with %2")
                                          .arg(presence(token))
                                          .arg(response.status));
            }
        } catch (const std::exception &error) {
            const QString text = errorText(error);
            if (isRateLimitFailure(text))
                throw;
            // A certificate failure ends the whole request, after counting toward a client
            // rebuild.
            if (isCertificateError(text)) {
                resetHttpClientOnCertificateError();
                logCertificateLines(retry ? QStringLiteral("SSL Certificate verification failed during retry. This may be due to:")
                                          : QStringLiteral("SSL Certificate verification failed. This may be due to:"));
                throwCertificateFailure(text);
            }
            if (retry) {
                LoggingService::warning(QStringLiteral("Error with retry token attempt: ") + text);
            } else {
                LoggingService::warning(QStringLiteral("Error with token attempt: ") + text);
                outcome.errors.append(QStringLiteral("Token %1 error: %2").arg(presence(token), text));
            }
        }
        // After any failure the index moves on, so the next pass or request starts at the
        // following token.
        _currentTokenIndex = advanced;
    }
    co_return outcome;
}

QCoro::Task<HttpResponse> GitHubService::unauthenticatedGet(QString address, HttpHeaders extraHeaders,
                                                            bool allowNotModified)
{
    LoggingService::info(QStringLiteral("Attempting unauthenticated request"));
    HttpRequest request;
    request.target = address;
    // Same Accept header as token requests, but without Authorization.
    request.headers = {{"Accept", "application/vnd.github.v3+json"}};
    request.headers += extraHeaders;
    try {
        HttpResponse response = co_await executeWithCertificateRetry(request);
        if (isRateLimited(response))
            throw IoError(rateLimitMessage(response));
        // A 304 passes only for a conditional request. Any status other than 200 throws below and
        // is rewrapped by the catch.
        if (allowNotModified && response.status == 304)
            co_return response;
        if (response.status == 200) {
            LoggingService::info(QStringLiteral("Successfully accessed repository using unauthenticated request"));
            co_return response;
        }
        LoggingService::error(QStringLiteral("Unauthenticated request failed: %1 - %2")
                                  .arg(statusText(response), bodyText(response)));
        throw IoError(QStringLiteral("Failed to fetch data: %1 - %2").arg(statusText(response), bodyText(response)));
    } catch (const std::exception &error) {
        const QString text = errorText(error);
        // A failed answer was logged as an error above; an unreachable server is expected offline.
        LoggingService::warning(QStringLiteral("Error in unauthenticated fallback: ") + text);
        // Rate-limit and certificate failures keep their own messages. Everything else, including
        // the status failure just thrown, becomes "All authentication methods failed".
        if (isRateLimitFailure(text))
            throw;
        if (isCertificateError(text)) {
            resetHttpClientOnCertificateError();
            logCertificateLines(QStringLiteral("SSL Certificate verification failed. This may be due to:"));
            throwCertificateFailure(text);
        }
        throw IoError(QStringLiteral("All authentication methods failed. Last error: ") + text);
    }
}

QCoro::Task<HttpResponse> GitHubService::getWithRateLimit(QString address, HttpHeaders extraHeaders,
                                                          bool allowNotModified)
{
    // Tokens are loaded lazily on the first request.
    co_await loadGithubTokens();
    if (!_githubTokens.isEmpty()) {
        PassOutcome first = co_await tokenPass(address, extraHeaders, allowNotModified, false);
        if (first.response) {
            HttpResponse response = std::move(*first.response);
            co_return response;
        }
        // Errors are collected only during the first pass. A pass that only skipped failed tokens
        // logs nothing here.
        if (!first.errors.isEmpty()) {
            LoggingService::warning(QStringLiteral("All token attempts failed. Errors: ")
                                    + first.errors.join(QStringLiteral(", ")));
        }
        // The second pass runs whenever the list is not empty, even if refreshTokensIfNeeded
        // returned early without reloading.
        co_await refreshTokensIfNeeded();
        if (!_githubTokens.isEmpty()) {
            debugLog(QStringLiteral("Retrying with refreshed tokens"));
            // The retry pass starts from the first token.
            _currentTokenIndex = 0;
            PassOutcome second = co_await tokenPass(address, extraHeaders, allowNotModified, true);
            if (second.response) {
                HttpResponse response = std::move(*second.response);
                co_return response;
            }
        }
    }
    // Reached when there are no tokens or neither pass got a response. Its failures propagate as
    // exceptions, so only 200 or an accepted 304 is returned.
    HttpResponse response = co_await unauthenticatedGet(address, extraHeaders, allowNotModified);
    co_return response;
}

QCoro::Task<LatestCommit> GitHubService::getLatestCommitConditional(QString owner, QString name,
                                                                    QString branch, QString etag)
{
    const QString cleaned = cleanRepositoryName(name);
    const QString address = apiAddress(QStringLiteral("/repos/%1/%2/commits/%3").arg(owner, cleaned, branch));
    HttpHeaders headers;
    // With an etag the request is conditional, and a 304 is accepted.
    const bool conditional = !etag.isEmpty();
    if (conditional)
        headers.append({"If-None-Match", etag.toUtf8()});
    const HttpResponse response = co_await getWithRateLimit(address, headers, conditional);
    LatestCommit commit;
    // On 304 the sha stays unset. The caller's etag is handed back with notModified set.
    if (response.status == 304) {
        debugLog(QStringLiteral("[GitHubService] %1/%2 (%3) unchanged (304)").arg(owner, cleaned, branch));
        commit.etag = etag;
        commit.notModified = true;
        co_return commit;
    }
    const std::optional<Json> body = response.json();
    // Only a 200 answer reaches this point, so a body that is not a JSON object is treated as a
    // format error.
    if (!body || !body->is_object())
        throw FormatError(QStringLiteral("Latest commit answer is not a JSON object"));
    // The new etag is stored only when the answer carries one.
    const QByteArray etagHeader = response.header("etag");
    if (!etagHeader.isEmpty())
        commit.etag = QString::fromUtf8(etagHeader);
    const auto sha = body->find("sha");
    // A missing or non-string sha leaves commit.sha unset. runDownload then records an empty sha.
    if (sha != body->end() && sha->is_string())
        commit.sha = QString::fromStdString(sha->get<std::string>());
    co_return commit;
}

QCoro::Task<bool> GitHubService::repositoryExists(QString owner, QString name)
{
    try {
        const QString address = apiAddress(QStringLiteral("/repos/%1/%2").arg(owner, cleanRepositoryName(name)));
        const HttpResponse response = co_await getWithRateLimit(address);
        // Every failure, including rate limits and network errors, returns false through the
        // catch.
        co_return response.status == 200;
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<> GitHubService::handleSpecialRepository(QString name)
{
    EditionReferenceRefresher *refresher = Services::tryFind<EditionReferenceRefresher>();
    // An exact match on this name fetches reference data and writes the "ostreldata" cache file. A
    // name that only contains the other string runs the refresher's update check. Errors in either
    // case are logged and never thrown.
    if (name == QLatin1String("wh40k-10e")) {
        debugLog(QStringLiteral("[GitHubService] Attempting to fetch ostrel data..."));
        try {
            if (!refresher)
                throw StateError(QStringLiteral("No reference data service registered"));
            std::shared_ptr<const Json> data = co_await refresher->fetchAndProcess10thEdition();
            co_await writeReferenceCacheFile(QStringLiteral("ostreldata"), std::move(data));
            LoggingService::info(QStringLiteral("[GitHubService] ostrel data saved successfully"));
        } catch (const std::exception &error) {
            LoggingService::error(QStringLiteral("[GitHubService] Error processing ostrel data: ") + errorText(error));
        }
    } else if (name.contains(QLatin1String("wh40k-11e"))) {
        try {
            if (refresher)
                co_await refresher->check11thEditionUpdate();
        } catch (const std::exception &error) {
            LoggingService::warning(QStringLiteral("[GitHubService] 11th-edition reference data refresh failed (non-fatal): ")
                                    + errorText(error));
        }
    }
}

QCoro::Task<> GitHubService::downloadAndCacheRepository(QString owner, QString name,
                                                        ProgressCallback progress, QString branch,
                                                        bool updateSpecialRepository,
                                                        SweepContext context)
{
    // In a background sweep, the gate is already held and no screen lock is taken. Otherwise this
    // call takes over the gate and keeps the screen awake until it ends.
    const bool inSweep = DataUpdateGate::inBackgroundSweep(context);
    ScreenAwakeLock *screen = nullptr;
    if (!inSweep) {
        co_await DataUpdateGate::takeOver(context);
        screen = Services::tryFind<ScreenAwakeLock>();
        if (screen)
            screen->acquire();
    }
    std::exception_ptr failure;
    try {
        const QString cleaned = cleanRepositoryName(name);
        // The key uses the cleaned name, so "repo" and "repo.git" on the same owner and branch
        // share one download.
        const QString key = owner + QLatin1Char('/') + cleaned + QLatin1Char('/') + branch;
        const auto running = _downloads.constFind(key);
        if (running != _downloads.constEnd()) {
            debugLog(QStringLiteral("Download already in progress for ") + key);
            const std::shared_ptr<DownloadRun> run = running.value();
            // A second caller for the same key waits for the running download and shares its
            // outcome instead of starting another.
            co_await run->done;
            if (run->failure)
                std::rethrow_exception(run->failure);
        } else {
            const auto run = std::make_shared<DownloadRun>();
            _downloads.insert(key, run);
            try {
                if (updateSpecialRepository)
                    co_await handleSpecialRepository(cleaned);
                co_await runDownload(owner, cleaned, progress, branch, context);
            } catch (...) {
                run->failure = std::current_exception();
            }
            // The entry is removed from the map before completion, so a caller arriving afterwards
            // starts a fresh download.
            _downloads.remove(key);
            run->done.complete();
            if (run->failure)
                std::rethrow_exception(run->failure);
        }
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("GitHubService: Error in downloadAndCacheRepository: ")
                              + errorText(error));
        // The failure is held back so the screen lock is released before it is rethrown.
        failure = std::current_exception();
    }
    if (screen)
        screen->release();
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> GitHubService::runDownload(QString owner, QString name, ProgressCallback progress,
                                         QString branch, SweepContext context)
{
    const bool inSweep = DataUpdateGate::inBackgroundSweep(context);
    // The live directory is always "<name>_<branch>", even for main. It must be one safe segment
    // because it is joined onto BSData.
    const QString liveName = name + QLatin1Char('_') + branch;
    if (!isSafePathSegment(liveName))
        throw FormatError(QStringLiteral("Unsafe repository or branch name: ") + liveName);
    debugLog(QStringLiteral("Downloading repository: %1/%2, branch: %3").arg(owner, name, branch));
    debugLog(QStringLiteral("Creating directory: ")
             + (branch == QLatin1String("main") ? name : liveName));

    // No etag is passed here, so the request always asks for the full commit.
    const LatestCommit commit = co_await getLatestCommitConditional(owner, name, branch);
    const QString sha = commit.sha.value_or(QString());

    // A foreground install records its commit before it starts; a failure puts back what was there.
    std::optional<RepositoryInfo> previous;
    bool preSaved = false;
    // A foreground run saves a new record with the commit and time before downloading. previous
    // keeps the earlier record, if any, so it can be restored.
    if (!inSweep) {
        const QList<RepositoryInfo> stored = co_await RepositoryStore::getStoredRepositories();
        previous = recordOf(stored, name, branch);
        RepositoryInfo info;
        // The pre-saved URL lacks the "/tree/<branch>" suffix that the final record adds.
        info.url = repositoryUrl(owner, name);
        info.lastDownloaded = Timestamp::now();
        info.lastCommitSha = sha;
        info.branch = branch;
        info.commitEtag = commit.etag;
        debugLog(QStringLiteral("Pre-saving repository info: ") + dumpCompact(info.toJson()));
        co_await RepositoryStore::saveRepositoryInfo(info);
        preSaved = true;
    }

    std::exception_ptr failure;
    try {
        const QString probeHost = _settings.connectivityHost;
        // Connectivity is checked by resolving the configured host. If it does not resolve, a
        // snackbar is shown and the run fails.
        const bool online = co_await resolvesHost(probeHost);
        if (!online) {
            AppSnackbar::show(QStringLiteral("Network Error"),
                              QStringLiteral("No internet connection. Please check your connection and try again."));
            throw IoError(QStringLiteral("No internet connection"));
        }
        const QString dataDirectory = co_await getAppDataDirectory();
        const QString root = dataDirectory + QStringLiteral("/BSData");
        const QString live = root + QLatin1Char('/') + liveName;
        const QString staging = live + QStringLiteral("_temp");
        if (QFileInfo::exists(staging)) {
            LoggingService::info(QStringLiteral("Cleaning existing temp directory: ") + staging);
            // A staging directory left from an earlier run is removed first. The result of that
            // removal is not checked.
            QDir(staging).removeRecursively();
        }
        if (!QDir().mkpath(staging))
            throw IoError(QStringLiteral("Cannot create ") + staging);
        LoggingService::info(QStringLiteral("Created temp directory: ") + staging);

        bool complete = false;
        try {
            // Archive exceptions are caught and logged. Both an exception and a false result lead
            // to the blob fallback.
            complete = co_await downloadRepositoryArchive(owner, name, branch, staging, progress);
        } catch (const std::exception &error) {
            LoggingService::warning(QStringLiteral("Archive download failed for %1/%2 (%3): %4. Falling back to per-file blob download.")
                                        .arg(owner, name, branch, errorText(error)));
        }
        if (!complete) {
            LoggingService::warning(QStringLiteral("Falling back to per-file blob download for %1/%2 (%3)")
                                        .arg(owner, name, branch));
            // Staging is emptied so partial archive output cannot mix with blob downloads.
            QDir(staging).removeRecursively();
            if (!QDir().mkpath(staging))
                throw IoError(QStringLiteral("Cannot create ") + staging);
            complete = co_await downloadRepositoryViaBlobs(owner, name, branch, staging, progress);
        }
        debugLog(QStringLiteral("All files downloaded: %1, temp exists: %2, final exists: %3")
                     .arg(complete)
                     .arg(QFileInfo::exists(staging))
                     .arg(QFileInfo::exists(live)));
        if (!complete)
            throw IoError(QStringLiteral("Not all files downloaded successfully"));
        // A download with no game-data file anywhere in staging is refused, and the live directory
        // is left unchanged.
        if (!holdsGameDataFile(staging))
            throw FormatError(QStringLiteral("No game data files found for %1 (%2)").arg(name, branch));

        std::function<QCoro::Task<>()> swap = SwapStaged{staging, live, name, branch, inSweep};
        // The swap runs inside the gate's apply phase with this run's context. A swap failure
        // reaches the catch below like any other error.
        co_await DataUpdateGate::applyPhase<void>(std::move(swap), context);

        LoggingService::info(QStringLiteral("Repository download completed successfully"));
        RepositoryInfo info;
        info.url = repositoryUrl(owner, name) + QStringLiteral("/tree/") + branch;
        info.lastDownloaded = Timestamp::now();
        info.lastCommitSha = sha;
        info.branch = branch;
        info.commitEtag = commit.etag;
        co_await RepositoryStore::saveRepositoryInfo(info);
        LoggingService::info(QStringLiteral("Repository download completed: %1/%2 (%3)").arg(owner, name, branch));
        // Marks success, so the restore below is skipped.
        preSaved = false;
    } catch (...) {
        failure = std::current_exception();
    }
    // Only a foreground run restores. The previous record is saved back, or the pre-saved record
    // is removed if there was none. A failed restore is logged, and the original failure still
    // propagates.
    if (failure && preSaved) {
        try {
            if (previous)
                co_await RepositoryStore::saveRepositoryInfo(*previous);
            else
                co_await RepositoryStore::removeRepositoryInfo(name, branch);
        } catch (const std::exception &error) {
            LoggingService::error(QStringLiteral("Could not restore the repository record: ") + errorText(error));
        }
    }
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<bool> GitHubService::downloadRepositoryArchive(QString owner, QString name, QString branch,
                                                           QString staging, ProgressCallback progress)
{
    QString base = _settings.archiveBase.toString();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    HttpRequest request;
    // For example, base "B" with owner "o", name "r" and branch "main" gives "B/o/r/tar.gz/main".
    request.target = QStringLiteral("%1/%2/%3/tar.gz/%4").arg(base, owner, name, branch);
    // The archive request uses its own timeout instead of the client's default.
    request.timeout = _settings.archiveTimeout;
    co_await loadGithubTokens();
    bool withToken = false;
    if (!_githubTokens.isEmpty()) {
        // The current token is used without advancing the index. If that token is marked failed,
        // the first request goes out without credentials.
        const QString token = _githubTokens.at(_currentTokenIndex % _githubTokens.size());
        if (!_failedTokens.contains(token)) {
            request.headers = {{"Authorization", "token " + token.toUtf8()}};
            withToken = true;
        }
    }
    HttpResponse response = co_await executeWithCertificateRetry(request);
    // Any non-200 answer with a token is retried once without credentials.
    if (response.status != 200 && withToken) {
        LoggingService::warning(QStringLiteral("Archive request returned %1 for %2/%3 (%4) with a token; retrying without credentials")
                                    .arg(statusText(response), owner, name, branch));
        request.headers.clear();
        response = co_await executeWithCertificateRetry(request);
    }
    // A non-200 answer returns false, so the caller falls back to blobs instead of failing.
    if (response.status != 200) {
        LoggingService::warning(QStringLiteral("Archive request returned %1 for %2/%3 (%4)")
                                    .arg(statusText(response), owner, name, branch));
        co_return false;
    }
    const GameDataArchive archive(std::move(response.body));
    const int count = static_cast<int>(archive.gameDataEntries().size());
    // An archive with no game-data entries also returns false, which again sends the caller to the
    // blob fallback.
    if (count == 0) {
        LoggingService::warning(QStringLiteral("Archive for %1/%2 (%3) contained no .cat/.gst/.json files")
                                    .arg(owner, name, branch));
        co_return false;
    }
    report(progress, QStringLiteral("Found %1 files to download").arg(count));
    // Only game-data entries are extracted into staging. Progress uses the same text as the
    // per-blob path.
    const int written = archive.extractTo(staging, ArchiveProgress{progress});
    LoggingService::info(QStringLiteral("Archive download complete for %1/%2 (%3): %4 files")
                             .arg(owner, name, branch)
                             .arg(written));
    co_return true;
}

QCoro::Task<bool> GitHubService::downloadRepositoryViaBlobs(QString owner, QString name, QString branch,
                                                            QString staging, ProgressCallback progress)
{
    const QString repository = apiAddress(QStringLiteral("/repos/%1/%2").arg(owner, name));
    // This request only confirms access; its body is never read. A non-200 answer aborts the whole
    // fallback.
    const HttpResponse info = co_await getWithRateLimit(repository);
    if (info.status != 200)
        throw IoError(QStringLiteral("Failed to fetch repository info: %1 - %2").arg(statusText(info), bodyText(info)));
    // recursive=1 asks for every path of the branch tree in one answer.
    const QString treeAddress = repository + QStringLiteral("/git/trees/%1?recursive=1").arg(branch);
    const HttpResponse treeAnswer = co_await getWithRateLimit(treeAddress);
    if (treeAnswer.status != 200) {
        throw IoError(QStringLiteral("Failed to fetch repository tree: %1 - %2")
                          .arg(statusText(treeAnswer), bodyText(treeAnswer)));
    }
    const std::optional<Json> body = treeAnswer.json();
    if (!body || !body->is_object() || !body->contains("tree") || !(*body)["tree"].is_array())
        throw FormatError(QStringLiteral("Repository tree answer has no tree list"));
    QList<QPair<QString, QString>> files;
    for (const Json &entry : (*body)["tree"]) {
        // Only blob entries whose path passes isGameDataFile are kept, each paired with its blob
        // sha.
        if (!entry.is_object() || entry.value("type", std::string()) != "blob")
            continue;
        const QString path = QString::fromStdString(entry.value("path", std::string()));
        if (!isGameDataFile(path))
            continue;
        files.append({path, QString::fromStdString(entry.value("sha", std::string()))});
    }
    const int total = static_cast<int>(files.size());
    debugLog(QStringLiteral("Found %1 files to download").arg(total));
    report(progress, QStringLiteral("Found %1 files to download").arg(total));
    int done = 0;
    for (const auto &file : files) {
        const QString path = file.first;
        const QString sha = file.second;
        try {
            debugLog(QStringLiteral("Downloading file: ") + path);
            const QString blobAddress = repository + QStringLiteral("/git/blobs/") + sha;
            const HttpResponse blob = co_await getWithRateLimit(blobAddress);
            if (blob.status != 200)
                throw IoError(QStringLiteral("Failed to fetch blob: %1 - %2").arg(statusText(blob), bodyText(blob)));
            const std::optional<Json> blobBody = blob.json();
            if (!blobBody || !blobBody->is_object() || !blobBody->contains("content")
                || !(*blobBody)["content"].is_string())
                throw FormatError(QStringLiteral("Blob answer has no content"));
            QByteArray content = QByteArray::fromStdString((*blobBody)["content"].get<std::string>());
            // Line breaks are removed before the strict decode, because the Base64 content arrives
            // split across lines.
            content.replace('\n', QByteArray()).replace('\r', QByteArray());
            const auto decoded = QByteArray::fromBase64Encoding(content, QByteArray::AbortOnBase64DecodingErrors);
            // Invalid Base64 ends the whole blob download with false, which runDownload turns into
            // an error.
            if (!decoded) {
                LoggingService::error(QStringLiteral("Error decoding file content: invalid Base64 in ") + path);
                co_return false;
            }
            // An empty target means the path would leave staging. That file is skipped and not
            // counted, and the download can still finish as complete.
            const QString target = placeInside(staging, cleanPathSegments(path));
            if (target.isEmpty()) {
                LoggingService::warning(QStringLiteral("[GitHubService] skipping unsafe path: ") + path);
                continue;
            }
            writeStagingFile(target, *decoded);
            // A write that leaves no file ends the download with false.
            if (!QFileInfo::exists(target)) {
                LoggingService::error(QStringLiteral("File was not created: ") + target);
                co_return false;
            }
            ++done;
            // Progress is reported against the total of all listed files, including any skipped
            // ones.
            report(progress, progressText(done, total));
        } catch (const std::exception &error) {
            const QString text = errorText(error);
            LoggingService::error(QStringLiteral("Error downloading file %1: %2").arg(path, text));
            // Rate-limit and certificate failures propagate as exceptions. Any other per-file
            // error stops the download and returns false.
            if (isRateLimitFailure(text) || text.startsWith(QLatin1String("SSL Certificate verification failed")))
                throw;
            co_return false;
        }
    }
    co_return true;
}

} // namespace kestrine
