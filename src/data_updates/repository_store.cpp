/*
 * Keeps the repository records as one JSON array file and rewrites the whole file on each change.
 * Saving, removing by repository name and branch, and removing by url all hold one process-wide
 * async mutex across the read, the edit and the write, so two coroutines cannot interleave and
 * lose each other's edit. Writers read leniently: they skip unreadable elements and set aside a
 * file that is not an array. getStoredRepositories reads strictly and returns no records if any
 * element fails. A record's identity is its repository name joined to its branch; a record without
 * a name has no identity and is matched only by url.
 */
#include "data_updates/repository_store.h"

#include "foundation/async_mutex.h"
#include "foundation/errors.h"
#include "foundation/logging_service.h"
#include "foundation/storage_core.h"

#include <QFile>

#include <algorithm>

namespace kestrine {

namespace {

AsyncMutex &recordsMutex()
{
    // Function-local static, built on first use and shared by the three writers;
    // getStoredRepositories does not take it.
    static AsyncMutex mutex;
    return mutex;
}

QString identityOf(const RepositoryInfo &info)
{
    const std::optional<QString> name = info.repositoryName();
    if (!name)
        return {};
    return *name + QLatin1Char('_') + info.branch;
}

// The records to rewrite: every readable element of the stored array. A file that is not a JSON
// array is kept aside as "<file>.corrupt" first, so nothing is lost silently.
QList<RepositoryInfo> readForRewrite(const QString &path)
{
    QList<RepositoryInfo> records;
    QFile file(path);
    if (!file.exists())
        return records;
    if (!file.open(QIODevice::ReadOnly))
        throw IoError(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    const std::optional<Json> json = tryParseJson(file.readAll());
    file.close();
    // Covers both a parse failure and valid JSON that is not an array.
    if (!json || !json->is_array()) {
        const QString corrupt = path + QStringLiteral(".corrupt");
        // QFile::copy does not overwrite an existing destination, so an older ".corrupt" copy is
        // deleted first; only the latest unreadable file is kept.
        QFile::remove(corrupt);
        if (!QFile::copy(path, corrupt))
            throw IoError(QStringLiteral("Cannot keep the unreadable %1 aside").arg(path));
        LoggingService::warning(QStringLiteral("Unreadable repository records kept as ") + corrupt);
        // The empty list makes the caller's rewrite replace the unreadable file with only its own
        // edit.
        return records;
    }
    for (const Json &element : *json) {
        // Each element is tried on its own, so one bad record costs only itself and its readable
        // neighbours survive the rewrite.
        try {
            records.append(RepositoryInfo::fromJson(element));
        } catch (const std::exception &error) {
            LoggingService::warning(QStringLiteral("Skipping unreadable repository record: ")
                                    + errorText(error));
        }
    }
    return records;
}

// Replaces the record of the same identity or url, else appends it.
void upsert(QList<RepositoryInfo> &records, const RepositoryInfo &info)
{
    const QString identity = identityOf(info);
    // An empty identity is skipped on both sides; otherwise every record without a name would
    // count as the same repository.
    if (!identity.isEmpty()) {
        records.removeIf([&identity](const RepositoryInfo &record) {
            const QString other = identityOf(record);
            return !other.isEmpty() && other == identity;
        });
    }
    // Identity matches are already gone, so this only finds a record with the same url. If the
    // name and branch match but the url is new, the old record was removed above and the new one
    // is appended at the end.
    const auto same = std::find_if(records.begin(), records.end(),
                                   [&info](const RepositoryInfo &r) { return r.url == info.url; });
    const QString url = info.url;
    if (same != records.end()) {
        *same = info;
        LoggingService::debug([url] { return QStringLiteral("Updated existing repository info: ") + url; });
    } else {
        records.append(info);
        LoggingService::debug([url] { return QStringLiteral("Added new repository info: ") + url; });
    }
}

qsizetype removeIdentity(QList<RepositoryInfo> &records, const QString &identity)
{
    // The caller builds the identity with "_", so it is never empty, and records without a name
    // are never removed here.
    return records.removeIf(
        [&identity](const RepositoryInfo &record) { return identityOf(record) == identity; });
}

qsizetype removeListedUrls(QList<RepositoryInfo> &records, const QStringList &urls)
{
    // Urls are compared as exact strings; a trailing "/" or a different case does not match.
    return records.removeIf(
        [&urls](const RepositoryInfo &record) { return urls.contains(record.url); });
}

void logReadingFrom(const QString &file)
{
    LoggingService::debug([file] { return QStringLiteral("Reading repository info from ") + file; });
}

QString serialise(const QList<RepositoryInfo> &records)
{
    Json array = Json::array();
    for (const RepositoryInfo &record : records)
        array.push_back(record.toJson());
    return dumpCompact(array);
}

} // namespace

QCoro::Task<QString> RepositoryStore::path()
{
    const QString directory = co_await getAppDataDirectory();
    QString result = directory + QStringLiteral("/repository_info.json");
    co_return result;
}

QCoro::Task<QList<RepositoryInfo>> RepositoryStore::getStoredRepositories()
{
    QList<RepositoryInfo> records;
    try {
        const QString file = co_await path();
        logReadingFrom(file);
        QFile input(file);
        if (!input.exists())
            co_return records;
        if (!input.open(QIODevice::ReadOnly))
            throw IoError(input.errorString());
        const Json json = parseJson(input.readAll());
        if (!json.is_array())
            throw FormatError(QStringLiteral("repository_info.json is not an array"));
        for (const Json &element : json)
            records.append(RepositoryInfo::fromJson(element));
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("Error reading repository info: ") + errorText(error));
        // Clears whatever was appended before the failure, so callers get all records or none.
        records.clear();
    }
    co_return records;
}

QCoro::Task<> RepositoryStore::saveRepositoryInfo(RepositoryInfo info)
{
    // The lock lives until the coroutine finishes, across every co_await below, and is released on
    // the throwing path too.
    const AsyncMutex::Lock lock = co_await recordsMutex().lock();
    try {
        const QString file = co_await path();
        QList<RepositoryInfo> records = readForRewrite(file);
        upsert(records, info);
        const QString contents = serialise(records);
        co_await writeStringAtomic(file, contents);
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("Error saving repository info: ") + errorText(error));
        // Logged here, then rethrown so the caller sees the failure.
        throw;
    }
}

QCoro::Task<> RepositoryStore::removeRepositoryInfo(QString repositoryName, QString branch)
{
    const AsyncMutex::Lock lock = co_await recordsMutex().lock();
    const QString file = co_await path();
    QList<RepositoryInfo> records = readForRewrite(file);
    const qsizetype removed = removeIdentity(records, repositoryName + QLatin1Char('_') + branch);
    // The file is rewritten only when something was removed. The read above may still have set
    // aside an unreadable file.
    if (removed > 0) {
        const QString contents = serialise(records);
        co_await writeStringAtomic(file, contents);
    }
}

QCoro::Task<> RepositoryStore::removeUrls(QStringList urls)
{
    const AsyncMutex::Lock lock = co_await recordsMutex().lock();
    const QString file = co_await path();
    QList<RepositoryInfo> records = readForRewrite(file);
    const qsizetype removed = removeListedUrls(records, urls);
    if (removed > 0) {
        const QString contents = serialise(records);
        co_await writeStringAtomic(file, contents);
    }
}

} // namespace kestrine
