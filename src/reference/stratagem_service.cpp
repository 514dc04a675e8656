/*
 * Loads, refreshes and version-checks the stratagem reference tables. The tables are read from a
 * JSON cache file in the app data directory, decoded off the calling thread, and held in
 * _cachedData; a fetch downloads the site's home page, finds its script bundle and converts it
 * into tables. Concurrent loads share one run through _pendingLoad, and concurrent version checks
 * share one through _pendingCheck. Fetches and version checks both take _refreshLock, so only one
 * refresh runs at a time. A version check compares the data_version of the held tables or cache
 * file with the one near the start of the remote bundle, and refetches and rewrites the cache when
 * they differ.
 */
#include "reference/stratagem_service.h"

#include "data_updates/reference_cache_file.h"
#include "foundation/errors.h"
#include "foundation/logging_service.h"
#include "foundation/off_thread.h"
#include "foundation/pattern.h"
#include "reference/bundle_conversion.h"
#include "reference/reference_log.h"
#include "reference/shared_run.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>

namespace kestrine {

namespace {

const QString kTag = QStringLiteral("[StratagemService] ");
// The fallback bundle when the home page names none.
const QString kFallbackBundlePath = QStringLiteral("/assets/index-25d2d753.js");

// Stateless decoding with an error check, so malformed bytes throw instead of being replaced.
QString strictUtf8(const QByteArray &bytes, const QString &what)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(bytes);
    if (decoder.hasError())
        throw FormatError(QStringLiteral("Malformed UTF-8 in ") + what);
    return text;
}

// A request failure that is not an answer: a network error or a time-out.
void throwUnlessAnswered(const HttpResponse &response)
{
    // An HttpStatus error is let through so that callers can decide on the status code themselves.
    if (response.error != HttpError::None && response.error != HttpError::HttpStatus)
        throw IoError(response.errorText);
}

// Only web addresses are fetched; anything else (file, qrc, data) fails.
void requireWebAddress(const QString &address)
{
    const QString scheme = QUrl(address).scheme().toLower();
    if (scheme != u"http" && scheme != u"https")
        throw FormatError(QStringLiteral("Unsupported bundle address: ") + address);
}

HttpRequest get(const QString &address, std::chrono::milliseconds timeout)
{
    HttpRequest request;
    request.target = address;
    request.timeout = timeout;
    return request;
}

// Trailing slashes are removed so that appending "/" or a path yields a single slash.
QString siteBaseText(const QUrl &base)
{
    QString text = base.toString();
    while (text.endsWith(u'/'))
        text.chop(1);
    return text;
}

std::optional<qint64> versionIn(const QByteArray &window)
{
    // Captures the digits after a "data_version" key; the pattern is compiled once per thread.
    thread_local const QRegularExpression pattern = compilePattern(u"\"data_version\":\\s*(\\d+)");
    const QRegularExpressionMatch match = pattern.match(QString::fromUtf8(window));
    if (!match.hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 version = match.captured(1).toLongLong(&ok);
    // Digits that overflow qint64 make toLongLong fail and give no version.
    return ok ? std::optional<qint64>(version) : std::nullopt;
}

std::optional<qint64> readLocalVersion(QString path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const qint64 size = file.size();
    // Looks in the first 4096 bytes first.
    if (auto head = versionIn(file.read(std::min<qint64>(size, 4096))))
        return head;
    // Example: for a 10000-byte file, the second read starts at 5904 and covers the last 4096
    // bytes. A file of 4096 bytes or fewer was already read whole.
    if (size <= 4096 || !file.seek(size - 4096))
        return std::nullopt;
    return versionIn(file.read(4096));
}

} // namespace

struct StratagemService::LoadRun
{
    // Lets callers that arrive during a load wait for that load and share its failure.
    SharedRun<bool> run;
};

struct StratagemService::CheckRun
{
    // Lets callers that arrive during a version check share its result.
    SharedRun<bool> run;
};

StratagemService::StratagemService(OstrelSettings settings)
    : _settings(std::move(settings))
{
}

StratagemService::~StratagemService() = default;

void StratagemService::setCachedData(TableMap tables)
{
    _cachedData = std::move(tables);
    // The held publication id is dropped together with the tables it was held alongside.
    _coreRulesPublicationId.reset();
}

QString StratagemService::cacheDirectoryName() const
{
    return QStringLiteral("ostreldata");
}

QCoro::Task<QString> StratagemService::cacheFile() const
{
    const QString directory = co_await getAppDataDirectory();
    co_return directory + u'/' + cacheDirectoryName() + QStringLiteral("/processed_data.json");
}

// Runs through runOffThread, so it uses only its path argument.
Json StratagemService::decodeFile(QString path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw IoError(QStringLiteral("Cannot read ") + path);
    const QByteArray bytes = file.readAll();
    // The parser rejects malformed UTF-8 itself.
    Json decoded = parseJson(bytes);
    if (!decoded.is_object())
        throw FormatError(QStringLiteral("The cache file is not a JSON object"));
    return decoded;
}

QCoro::Task<> StratagemService::ensureCachedDataLoaded()
{
    if (!_cachedData)
        co_await loadCachedData();
}

QCoro::Task<> StratagemService::loadCachedData()
{
    // A load is already running, so this call waits for it and rethrows its failure instead of
    // reading the file again.
    if (_pendingLoad) {
        const std::shared_ptr<LoadRun> running = _pendingLoad;
        co_await running->run.wait();
        co_return;
    }
    const auto started = std::make_shared<LoadRun>();
    _pendingLoad = started;
    std::exception_ptr failure;
    try {
        co_await readCacheFile();
    } catch (...) {
        failure = std::current_exception();
    }
    // The pending run is cleared before waiters are released, so a call made after a failed load
    // starts a fresh read.
    _pendingLoad.reset();
    started->run.finish(true, failure);
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> StratagemService::readCacheFile()
{
    const QString path = co_await cacheFile();
    if (!QFileInfo::exists(path)) {
        LoggingService::error(kTag + QStringLiteral("ERROR: Stratagems data file not found at: ") + path);
        throw IoError(QStringLiteral("Stratagems data file not found"));
    }
    try {
        Json decoded = co_await runOffThread(decodeFile, path);
        // Tables installed by another path during decoding are kept, and the decoded file is
        // discarded.
        if (_cachedData)
            co_return;
        auto tables = std::make_shared<const Json>(std::move(decoded));
        // The counts are taken before setCachedData moves the tables away.
        const std::size_t stratagems = ReferenceTables::rows(tables, "stratagem").size();
        const std::size_t detachments = ReferenceTables::rows(tables, "detachment").size();
        setCachedData(std::move(tables));
        LoggingService::info(kTag + QStringLiteral("Loaded data: %1 stratagems, %2 detachments").arg(stratagems).arg(detachments));
    } catch (const std::exception &error) {
        LoggingService::error(kTag + QStringLiteral("ERROR parsing JSON: ") + errorText(error));
        // The error is logged here and still propagated to loadCachedData.
        throw;
    }
}

QCoro::Task<> StratagemService::writeCacheFile(TableMap tables)
{
    co_await writeReferenceCacheFile(cacheDirectoryName(), std::move(tables));
}

QCoro::Task<TableMap> StratagemService::acquireRawData()
{
    try {
        TableMap tables = co_await acquireUnguarded();
        co_return tables;
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("Error processing data: ") + errorText(error));
        // Every failure reaches callers as an IoError that carries the original message.
        throw IoError(QStringLiteral("Failed to process data: ") + errorText(error));
    }
}

QCoro::Task<TableMap> StratagemService::acquireUnguarded()
{
    const QString base = siteBaseText(_settings.siteBase);
    referenceDebug(QStringLiteral("Fetching stratagem data"));
    const HttpResponse home = co_await _http.send(get(base + u'/', _settings.downloadTimeout));
    throwUnlessAnswered(home);
    referenceDebug(QStringLiteral("Response Status Code: ") + QString::number(home.status));
    QString bundleAddress = base + kFallbackBundlePath;
    // A non-200 home page, or one that names no bundle, leaves the fallback bundle path in place.
    if (home.status == 200) {
        referenceDebug(QStringLiteral("Looking for index.js file in HTML"));
        const QString html = strictUtf8(home.body, QStringLiteral("the home page"));
        if (const std::optional<QString> found = BundleConversion::findBundleAddress(html)) {
            bundleAddress = BundleConversion::absoluteBundleAddress(base, *found);
            referenceDebug(QStringLiteral("Found stratagem data file: ") + bundleAddress);
        }
    }
    // Both the found and the fallback address must be http or https before they are fetched.
    requireWebAddress(bundleAddress);
    referenceDebug(QStringLiteral("Fetching stratagem data"));
    const HttpResponse bundle = co_await _http.send(get(bundleAddress, _settings.downloadTimeout));
    throwUnlessAnswered(bundle);
    if (bundle.status != 200)
        throw IoError(QStringLiteral("Error fetching data: ") + QString::number(bundle.status));
    const QString text = strictUtf8(bundle.body, QStringLiteral("the bundle"));
    referenceDebug(QStringLiteral("Stratagem data fetched successfully"));
    co_return std::make_shared<const Json>(BundleConversion::tablesFromBundle(text));
}

QCoro::Task<TableMap> StratagemService::fetchAndProcessData()
{
    // Serialises with version checks, which take the same lock.
    const AsyncMutex::Lock lock = co_await _refreshLock.lock();
    TableMap tables = co_await fetchUnguarded();
    co_return tables;
}

QCoro::Task<TableMap> StratagemService::fetchUnguarded()
{
    const TableMap previous = _cachedData;
    // The tables are cleared while fetching, so a load started meanwhile reads the cache file
    // instead of seeing the old tables.
    setCachedData({});
    std::exception_ptr failure;
    TableMap tables;
    try {
        tables = co_await acquireRawData();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // A failed acquisition leaves the tables that were held, unless a load installed the file's.
        if (!_cachedData)
            setCachedData(previous);
        std::rethrow_exception(failure);
    }
    // On success the fetched tables replace whatever a load installed meanwhile.
    setCachedData(tables);
    co_return tables;
}

QCoro::Task<bool> StratagemService::checkForRemoteVersionUpdate()
{
    // A check is already running, so this call returns that check's result.
    if (_pendingCheck) {
        const std::shared_ptr<CheckRun> running = _pendingCheck;
        const bool shared = co_await running->run.wait();
        co_return shared;
    }
    const auto started = std::make_shared<CheckRun>();
    _pendingCheck = started;
    bool refreshed = false;
    try {
        refreshed = co_await versionCheckUnderLock();
    } catch (const std::exception &error) {
        // Errors never propagate from a check; they count as "not refreshed", and the shared run
        // finishes without a failure.
        LoggingService::warning(kTag + QStringLiteral("version check failed (non-fatal): ") + errorText(error));
    }
    _pendingCheck.reset();
    started->run.finish(refreshed, {});
    co_return refreshed;
}

QCoro::Task<bool> StratagemService::versionCheckUnderLock()
{
    const AsyncMutex::Lock lock = co_await _refreshLock.lock();
    // runVersionCheck calls fetchUnguarded directly because this run already holds _refreshLock.
    const bool refreshed = co_await runVersionCheck();
    co_return refreshed;
}

QCoro::Task<bool> StratagemService::runVersionCheck()
{
    try {
        const std::optional<qint64> local = co_await localDataVersion();
        const QString base = siteBaseText(_settings.siteBase);
        const HttpResponse home = co_await _http.send(get(base + u'/', _settings.versionCheckTimeout));
        throwUnlessAnswered(home);
        // A non-200 home page skips the check rather than failing it.
        if (home.status != 200) {
            referenceDebug(kTag + QStringLiteral("Version check: main page HTTP %1, skipping").arg(home.status));
            co_return false;
        }
        const std::optional<QString> found = BundleConversion::findBundleAddress(QString::fromUtf8(home.body));
        if (!found) {
            referenceDebug(kTag + QStringLiteral("Version check: no index.js URL found, skipping"));
            co_return false;
        }
        const QString bundleAddress = BundleConversion::absoluteBundleAddress(base, *found);
        requireWebAddress(bundleAddress);
        HttpRequest ranged = get(bundleAddress, _settings.versionCheckTimeout);
        // The inclusive range 0 to 102399 requests the first 102400 bytes. A server that ignores
        // ranges answers 200 with the whole body, which is accepted too.
        ranged.range = ByteRange{0, 102'399};
        const HttpResponse head = co_await _http.send(std::move(ranged));
        throwUnlessAnswered(head);
        if (head.status != 200 && head.status != 206) {
            referenceDebug(kTag + QStringLiteral("Version check: range GET HTTP %1, skipping").arg(head.status));
            co_return false;
        }
        const std::optional<QString> digits = BundleConversion::findDataVersion(QString::fromUtf8(head.body));
        if (!digits) {
            LoggingService::warning(kTag + QStringLiteral("Version check: no data_version in first 100KB of ") + bundleAddress);
            co_return false;
        }
        bool ok = false;
        const qint64 remote = digits->toLongLong(&ok);
        if (!ok)
            co_return false;
        // When the local version is unknown, any readable remote version triggers a refresh.
        if (local && *local == remote) {
            referenceDebug(kTag + QStringLiteral("ostrel data_version unchanged (%1)").arg(*local));
            co_return false;
        }
        const QString localText = local ? QString::number(*local) : QStringLiteral("null");
        LoggingService::info(kTag + QStringLiteral("ostrel data_version changed: local=%1, remote=%2 \u2014 refreshing")
                                        .arg(localText).arg(remote));
        // The cache file is rewritten only after the fetch succeeds; a failed fetch lands in the
        // catch below.
        TableMap tables = co_await fetchUnguarded();
        co_await writeCacheFile(std::move(tables));
        LoggingService::info(kTag + QStringLiteral("ostrel data refreshed to version ") + QString::number(remote));
        co_return true;
    } catch (const std::exception &error) {
        LoggingService::warning(kTag + QStringLiteral("ostrel version check failed (non-fatal): ") + errorText(error));
    }
    co_return false;
}

QCoro::Task<std::optional<qint64>> StratagemService::localDataVersion()
{
    // The held tables are trusted first when they carry an integer data_version.
    if (_cachedData && _cachedData->is_object()) {
        const auto held = _cachedData->find("data_version");
        if (held != _cachedData->end() && held->is_number_integer())
            co_return held->get<qint64>();
    }
    try {
        const QString path = co_await cacheFile();
        // Otherwise the head and tail of the cache file are searched; any failure, including a
        // missing file, gives no version.
        std::optional<qint64> version = co_await runOffThread(readLocalVersion, path);
        co_return version;
    } catch (...) {
        co_return std::nullopt;
    }
}

} // namespace kestrine
