/*
 * Brings one system directory in line with a direct host's index. sync() fetches the index,
 * conditionally on the stored entity tag, and decides which installed files can be kept and which
 * must be fetched. It downloads the rest through a bounded set of workers sharing one Run and
 * verifies the bodies. It then builds a complete copy in a staging directory and hands a Swap to
 * the caller's apply operation, which replaces the live directory. check() only answers whether
 * newer data exists, using the index and HEAD requests, and changes no files.
 */
#include "data_updates/direct_source_sync.h"

#include "data_updates/staging_file.h"
#include "gamedata/game_data_files.h"
#include "foundation/clock.h"
#include "foundation/errors.h"
#include "foundation/http_client.h"
#include "foundation/logging_service.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTimeZone>

#include <cmath>
#include <exception>
#include <memory>
#include <vector>

namespace kestrine {

namespace {

// The index and HEAD requests get 30 seconds; each file download gets two minutes.
constexpr std::chrono::milliseconds kIndexTimeout{30'000};
constexpr std::chrono::milliseconds kFileTimeout{120'000};

const char *outcomeName(DirectSyncOutcome outcome)
{
    switch (outcome) {
    case DirectSyncOutcome::updated:
        return "updated";
    case DirectSyncOutcome::upToDate:
        return "upToDate";
    case DirectSyncOutcome::deferred:
        return "deferred";
    case DirectSyncOutcome::unavailable:
        return "unavailable";
    }
    return "";
}

// Builds a result that carries only an outcome and an optional detail, with the counters left at
// their defaults.
DirectSyncResult fixed(DirectSyncOutcome outcome, std::optional<QString> detail = std::nullopt)
{
    DirectSyncResult result;
    result.outcome = outcome;
    result.detail = std::move(detail);
    return result;
}

// The three HTTP date forms: IMF-fixdate, RFC 850 and asctime.
std::optional<QDateTime> parseHttpDate(const QByteArray &header)
{
    // Header bytes are Latin-1; an empty or absent header gives none.
    const QString text = QString::fromLatin1(header).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    const QLocale c = QLocale::c();
    for (const QString &format : {QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"),
                                  QStringLiteral("dddd, dd-MMM-yy HH:mm:ss 'GMT'"),
                                  QStringLiteral("ddd MMM d HH:mm:ss yyyy")}) {
        // simplified() collapses the double space asctime uses before a one-digit day, so "Sun Nov
        // 6 08:49:37 1994" matches the third form.
        QDateTime parsed = c.toDateTime(text.simplified(), format);
        if (parsed.isValid()) {
            // Two-digit RFC 850 years land in the 1900s; those before 1970 are moved forward a
            // century, so "05" gives 2005 while "94" stays 1994.
            if (parsed.date().year() < 1970)
                parsed = parsed.addYears(100);
            // The fields were read without a zone, so they are marked UTC without shifting them.
            parsed.setTimeSpec(Qt::UTC);
            return parsed;
        }
    }
    return std::nullopt;
}

QString md5Hex(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

// Streams the file into the hash; a file that cannot be opened or read gives none, and sync then
// leaves it out of the installed list.
std::optional<QString> md5OfFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QCryptographicHash hash(QCryptographicHash::Md5);
    if (!hash.addData(&file))
        return std::nullopt;
    return QString::fromLatin1(hash.result().toHex());
}

bool isGameDataPath(const QString &path)
{
    const QString lower = path.toLower();
    return lower.endsWith(QLatin1String(".cat")) || lower.endsWith(QLatin1String(".gst"))
        || lower.endsWith(QLatin1String(".json"));
}

// Lists game-data files under the live directory as sorted "/"-separated relative paths, skipping
// symbolic links and any path with a segment that starts with a dot, which excludes the state
// file.
QStringList localFiles(const QString &live)
{
    QStringList files;
    QDirIterator it(live, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString relative = QDir(live).relativeFilePath(it.next());
        const QStringList segments = relative.split(QLatin1Char('/'));
        bool hidden = false;
        for (const QString &segment : segments)
            hidden = hidden || segment.startsWith(QLatin1Char('.'));
        if (!hidden && isGameDataPath(relative))
            files.append(segments.join(QLatin1Char('/')));
    }
    files.sort();
    return files;
}

// True as soon as any regular file, hidden ones included, is recognised by isGameSystemFile.
bool holdsGameSystem(const QString &directory)
{
    QDirIterator it(directory, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        if (isGameSystemFile(it.next()))
            return true;
    }
    return false;
}

void copyFile(const QString &from, const QString &to)
{
    // Creates the parent directories first; QFile::copy does not overwrite, so the target must not
    // exist yet.
    if (!QDir().mkpath(QFileInfo(to).absolutePath()) || !QFile::copy(from, to))
        throw IoError(QStringLiteral("Cannot copy %1 to %2").arg(from, to));
}

// Linear search returning a copy, unlike DirectSourceState::file, so the result stays valid when
// the list grows.
std::optional<DirectFileState> stateOf(const QList<QPair<QString, DirectFileState>> &files, const QString &path)
{
    for (const auto &entry : files) {
        if (entry.first == path)
            return entry.second;
    }
    return std::nullopt;
}

bool listsPath(const QList<QPair<QString, DirectFileState>> &files, const QString &path)
{
    return stateOf(files, path).has_value();
}

// The index of a 200 answer; none, with a warning, for any other answer or an invalid index.
std::optional<DirectIndex> indexOf(const HttpResponse &answer, const DirectSourceEntry &entry)
{
    // Any non-200 status or transport error is logged and treated as no index.
    if (answer.status != 200 || answer.error != HttpError::None) {
        LoggingService::warning(QStringLiteral("[DirectSource] %1: index returned HTTP %2").arg(entry.system).arg(answer.status));
        return std::nullopt;
    }
    std::optional<DirectIndex> index = DirectIndex::parse(answer.body, entry.index);
    if (!index)
        LoggingService::warning(
            QStringLiteral("[DirectSource] %1: index is not valid JSON of the expected shape").arg(entry.system));
    return index;
}

// Why a sync must not remove the stale files: an empty index, or one that drops more than half.
std::optional<QString> removalRefusal(int localCount, int staleCount, int indexCount)
{
    // Example: 10 installed files with 6 missing from the index gives 12 > 10 and a refusal; 5
    // missing gives 10, which is allowed. With nothing installed only the empty-index rule
    // applies.
    if (indexCount == 0)
        return QStringLiteral("index lists no game data");
    if (localCount > 0 && 2 * staleCount > localCount)
        return QStringLiteral("index drops %1 of %2 installed files").arg(staleCount).arg(localCount);
    return std::nullopt;
}

// One file to request: an empty ifNoneMatch means an unconditional GET, and installed is the state
// of the copy already on disk, if any.
struct Planned
{
    DirectIndexFile file;
    QByteArray ifNoneMatch;
    std::optional<DirectFileState> installed;
};

// A 200 body kept in memory until verification, together with the headers that the settle check
// and the state record need.
struct Download
{
    DirectIndexFile file;
    QByteArray body;
    std::optional<QString> etag;
    std::optional<QDateTime> lastModified;
    std::optional<QDateTime> date;
};

// Replaces the live directory by the stage directory; runs inside apply.
struct Swap
{
    QString live;
    QString stage;
    // Captured before downloading, so a directory that disappears in the meantime can be told
    // apart from a first install.
    bool liveExisted;

    QCoro::Task<> operator()() const { return run(live, stage, liveExisted); }

    static QCoro::Task<> run(QString live, QString stage, bool liveExisted)
    {
        // Both checks run before anything is deleted, so a failure here leaves the live data as it
        // was.
        if (!QFileInfo(stage).isDir())
            throw IoError(QStringLiteral("Staged download is gone; live data left untouched: ") + stage);
        if (liveExisted && !QFileInfo(live).exists()) {
            QDir(stage).removeRecursively();
            throw IoError(QStringLiteral("System was removed while its update was staged; update discarded: ") + live);
        }
        // The live directory is deleted first so the staged one can take its name.
        if (QFileInfo(live).exists() && !QDir(live).removeRecursively())
            throw IoError(QStringLiteral("Cannot delete ") + live);
        if (!QDir().rename(stage, live))
            throw IoError(QStringLiteral("Cannot rename %1 to %2").arg(stage, live));
        co_return;
    }
};

} // namespace

// Prefixes the outcome's name, e.g. "DirectSyncOutcome.deferred".
QString toString(DirectSyncOutcome outcome)
{
    return QStringLiteral("DirectSyncOutcome.") + QLatin1String(outcomeName(outcome));
}

// E.g. "updated (downloaded=3, removed=1, bytes=20480)", with the detail appended after a comma
// when set.
QString DirectSyncResult::toString() const
{
    QString text = QStringLiteral("%1 (downloaded=%2, removed=%3, bytes=%4")
                       .arg(QLatin1String(outcomeName(outcome)))
                       .arg(downloaded)
                       .arg(removed)
                       .arg(bytes);
    if (detail)
        text += QStringLiteral(", ") + *detail;
    return text + QLatin1Char(')');
}

// The state of one sync run, shared by its request workers.
struct DirectSourceSync::Run
{
    HttpClient client;
    // requests is fixed before the workers start; next is the index of the next unclaimed request,
    // and finished counts handled requests for progress.
    QList<Planned> requests;
    qsizetype next = 0;
    int finished = 0;
    QList<Download> downloads;
    // Workers append 304 results here; the planning step and the verification step also add files
    // that are kept without new bytes.
    QList<QPair<QString, DirectFileState>> carried;
    // The first exception from any worker; once it is set, each worker stops before claiming
    // another request.
    std::exception_ptr failure;
    std::function<void(const QString &)> onProgress;
    const DirectSourceEntry *entry = nullptr;

    // Each worker claims the next request by advancing next and keeps going until the list is
    // exhausted or some worker has failed.
    static QCoro::Task<> worker(Run *run)
    {
        while (!run->failure && run->next < run->requests.size()) {
            const Planned planned = run->requests.at(run->next++);
            try {
                HttpRequest request;
                request.target = run->entry->fileUri(planned.file.path).toString();
                request.ifNoneMatch = planned.ifNoneMatch;
                request.timeout = kFileTimeout;
                const HttpResponse response = co_await run->client.send(request);
                // A 304 counts as unchanged only when the request was conditional and an installed
                // state exists; the installed record is then carried over as is.
                if (response.status == 304 && !planned.ifNoneMatch.isEmpty() && planned.installed) {
                    run->carried.append({planned.file.path, *planned.installed});
                } else if (response.status == 200 && response.error == HttpError::None) {
                    Download download{planned.file, response.body, std::nullopt,
                                      parseHttpDate(response.header("last-modified")),
                                      parseHttpDate(response.header("date"))};
                    if (!response.header("etag").isEmpty())
                        download.etag = QString::fromUtf8(response.header("etag"));
                    run->downloads.append(download);
                } else if (response.status == 0) {
                    throw IoError(response.errorText);
                } else {
                    throw IoError(QStringLiteral("HTTP %1: %2").arg(response.status).arg(request.target));
                }
                ++run->finished;
                if (run->onProgress) {
                    // Example: 3 of 8 requests handled reports 37.5%.
                    const double percent = 100.0 * run->finished / static_cast<double>(run->requests.size());
                    run->onProgress(QStringLiteral("Downloaded %1 of %2 files (%3%)")
                                        .arg(run->finished)
                                        .arg(run->requests.size())
                                        .arg(QString::number(percent, 'f', 1)));
                }
            } catch (...) {
                // Only the first failure is kept; this worker ends, and the others stop at their
                // next loop check.
                if (!run->failure)
                    run->failure = std::current_exception();
                co_return;
            }
        }
    }
};

DirectSourceSync::DirectSourceSync(DirectSourceEntry entry, QString root, std::chrono::seconds settleTime,
                                   int bound)
    : _entry(std::move(entry))
    , _root(std::move(root))
    , _settleTime(settleTime)
    , _bound(bound)
{
}

QString DirectSourceSync::liveDir() const
{
    return QDir(_root).filePath(_entry.system);
}

QString DirectSourceSync::stageDir() const
{
    // Staging uses the system name plus "_temp" under the same root, so the swap can rename one
    // into the other.
    return QDir(_root).filePath(_entry.system + QStringLiteral("_temp"));
}

QCoro::Task<DirectSyncResult> DirectSourceSync::sync(ApplyOperation apply,
                                                     std::function<void(const QString &)> onProgress,
                                                     bool force)
{
    const QString system = _entry.system;
    const QString live = liveDir();
    const QString stage = stageDir();
    // Captured once at the start; Swap relies on it to detect the live directory vanishing during
    // the download.
    const bool liveExisted = QFileInfo(live).isDir();
    // The state file is read only when the system is installed; without it, every installed file
    // is hashed below.
    const std::optional<DirectSourceState> state = liveExisted ? DirectSourceState::read(live) : std::nullopt;
    DirectSyncResult result;
    try {
        auto run = std::make_unique<Run>();
        run->entry = &_entry;
        run->onProgress = onProgress;

        HttpRequest indexRequest;
        indexRequest.target = _entry.indexUri().toString();
        indexRequest.timeout = kIndexTimeout;
        // force drops the entity tag so the index is always fetched in full; per-file requests are
        // still planned as usual.
        const bool conditional = !force && state && state->indexEtag;
        if (conditional)
            indexRequest.ifNoneMatch = state->indexEtag->toUtf8();
        const HttpResponse indexAnswer = co_await run->client.send(indexRequest);
        // An unchanged index ends the run here, so nothing is downloaded or swapped.
        if (indexAnswer.status == 304 && conditional) {
            DirectSyncResult unchanged = fixed(DirectSyncOutcome::upToDate);
            co_return unchanged;
        }
        const std::optional<DirectIndex> index = indexOf(indexAnswer, _entry);
        if (!index) {
            result = fixed(DirectSyncOutcome::unavailable, QStringLiteral("index unreachable"));
        } else if (index->files.isEmpty()) {
            result = fixed(DirectSyncOutcome::unavailable, QStringLiteral("index lists no game data"));
        } else {
            // Installed digests: trusted from the state file, else hashed from the content.
            QList<QPair<QString, DirectFileState>> installed;
            // A file listed in the state keeps its recorded digest without being read; an unlisted
            // one is hashed, and one that cannot be read is left out, so it is neither kept nor
            // counted as removed.
            if (liveExisted) {
                for (const QString &path : localFiles(live)) {
                    const DirectFileState *known = state ? state->file(path) : nullptr;
                    if (known) {
                        installed.append({path, *known});
                    } else if (const std::optional<QString> md5 = md5OfFile(QDir(live).filePath(path))) {
                        installed.append({path, DirectFileState{*md5, std::nullopt}});
                    }
                }
            }
            QSet<QString> listed;
            for (const DirectIndexFile &file : index->files)
                listed.insert(file.path);
            // removals counts installed files the index no longer lists; they are not copied into
            // the staged directory, which is how they get deleted.
            int removals = 0;
            for (const auto &entry : installed)
                removals += listed.contains(entry.first) ? 0 : 1;
            const std::optional<QString> refusal =
                removalRefusal(static_cast<int>(installed.size()), removals, static_cast<int>(index->files.size()));
            // A refusal keeps the installed data and reports unavailable without downloading
            // anything.
            if (refusal) {
                LoggingService::warning(QStringLiteral("[DirectSource] %1: %2; keeping the installed data").arg(system, *refusal));
                result = fixed(DirectSyncOutcome::unavailable, refusal);
            } else {
                for (const DirectIndexFile &file : index->files) {
                    const std::optional<DirectFileState> have = stateOf(installed, file.path);
                    // A matching index digest means the file is kept without a request.
                    if (have && file.md5 && *file.md5 == have->md5) {
                        run->carried.append({file.path, *have});
                    } else if (have && !file.md5) {
                        const QByteArray tag = have->etag ? have->etag->toUtf8() : ('"' + have->md5.toLatin1() + '"');
                        run->requests.append({file, tag, have});
                    } else {
                        // New files and files whose digest differs are fetched unconditionally.
                        run->requests.append({file, QByteArray(), have});
                    }
                }
                if (!run->requests.isEmpty() && onProgress)
                    onProgress(QStringLiteral("Found %1 files to download").arg(run->requests.size()));
                std::vector<QCoro::Task<>> workers;
                // At most _bound requests are in flight; fewer workers start when there are fewer
                // requests, and none when every file was kept.
                const qsizetype workerCount = std::min<qsizetype>(_bound, run->requests.size());
                for (qsizetype i = 0; i < workerCount; ++i)
                    workers.push_back(Run::worker(run.get()));
                // All workers are awaited before the failure is checked, so none is still using
                // run afterwards.
                for (QCoro::Task<> &worker : workers)
                    co_await worker;
                if (run->failure)
                    std::rethrow_exception(run->failure);

                std::optional<DirectSyncResult> verdict;
                QList<QPair<QString, DirectFileState>> changed;
                QList<QByteArray> changedBytes;
                // Taken once, so every download without a Date header is judged against the same
                // moment.
                const QDateTime nowUtc = QDateTime::fromMSecsSinceEpoch(clock().nowMillis(), Qt::UTC);
                for (const Download &download : run->downloads) {
                    const QString md5 = md5Hex(download.body);
                    // A body whose digest differs from the index defers the whole sync rather than
                    // installing a mix of old and new files.
                    if (download.file.md5 && *download.file.md5 != md5) {
                        verdict = fixed(DirectSyncOutcome::deferred,
                                        QStringLiteral("%1 does not match the index yet").arg(download.file.path));
                        break;
                    }
                    // Without an index digest, a file modified within _settleTime of the server's
                    // Date is deferred. Example: Last-Modified 10:00:00, Date 10:00:30 and a 60 s
                    // settle time give 30000 ms < 60000 ms, so the sync waits.
                    if (!download.file.md5 && download.lastModified) {
                        const QDateTime reference = download.date.value_or(nowUtc);
                        const qint64 age = download.lastModified->msecsTo(reference) / 1000;
                        const qint64 ageMs = download.lastModified->msecsTo(reference);
                        if (ageMs < std::chrono::duration_cast<std::chrono::milliseconds>(_settleTime).count()) {
                            verdict = fixed(DirectSyncOutcome::deferred,
                                            QStringLiteral("%1 changed %2s ago").arg(download.file.path).arg(age));
                            break;
                        }
                    }
                    // An entity tag that is just the quoted MD5 is not stored, because the quoted
                    // MD5 is what the next conditional request sends anyway.
                    std::optional<QString> etag = download.etag;
                    if (etag && normaliseMd5(*etag) == md5)
                        etag.reset();
                    const DirectFileState record{md5, etag};
                    const std::optional<DirectFileState> have = stateOf(installed, download.file.path);
                    // A re-downloaded body identical to the installed one is carried with its
                    // fresh record rather than counted as changed.
                    if (have && have->md5 == md5) {
                        run->carried.append({download.file.path, record});
                    } else {
                        changed.append({download.file.path, record});
                        // changedBytes stays index-aligned with changed for the staging loop
                        // below.
                        changedBytes.append(download.body);
                    }
                }
                if (verdict) {
                    result = *verdict;
                } else {
                    DirectSourceState newState;
                    newState.url = _entry.url;
                    newState.index = _entry.index;
                    if (!indexAnswer.header("etag").isEmpty())
                        newState.indexEtag = QString::fromUtf8(indexAnswer.header("etag"));
                    newState.indexToken = index->version;
                    newState.updatedAt = Timestamp::now(Timestamp::Zone::Utc);
                    // Carried and changed paths are disjoint, because each index path is planned
                    // once and ends in exactly one of the two lists.
                    newState.files = run->carried + changed;
                    // With nothing to replace, only the state file is rewritten in place, which
                    // refreshes the index and file entity tags; two other files in the directory
                    // are then removed.
                    if (liveExisted && changed.isEmpty() && removals == 0) {
                        co_await newState.writeTo(live);
                        QFile::remove(QDir(live).filePath(QStringLiteral(".r2version")));
                        QFile::remove(QDir(live).filePath(QStringLiteral(".headless_etag")));
                        DirectSyncResult unchanged = fixed(DirectSyncOutcome::upToDate);
                        co_return unchanged;
                    }
                    // A staging directory left over from an earlier run is discarded so the copies
                    // below start from empty.
                    if (QFileInfo::exists(stage))
                        QDir(stage).removeRecursively();
                    if (!QDir().mkpath(stage))
                        throw IoError(QStringLiteral("Cannot create ") + stage);
                    // Kept files are copied from the live directory, so the staged directory
                    // becomes a complete replacement; files the index dropped are simply not
                    // copied.
                    for (const auto &entry : run->carried) {
                        if (!listsPath(changed, entry.first))
                            copyFile(QDir(live).filePath(entry.first), QDir(stage).filePath(entry.first));
                    }
                    qint64 bytes = 0;
                    for (qsizetype i = 0; i < changed.size(); ++i) {
                        writeStagingFile(QDir(stage).filePath(changed.at(i).first), changedBytes.at(i));
                        bytes += changedBytes.at(i).size();
                    }
                    // The staged data must contain a game system file, or it is discarded and
                    // nothing is swapped.
                    if (!holdsGameSystem(stage)) {
                        QDir(stage).removeRecursively();
                        result = fixed(DirectSyncOutcome::unavailable, QStringLiteral("no game system file in the new data"));
                    } else {
                        // The state file goes into the staged directory so it arrives together
                        // with the swap.
                        co_await newState.writeTo(stage);
                        result.outcome = DirectSyncOutcome::updated;
                        result.downloaded = static_cast<int>(changed.size());
                        result.removed = removals;
                        result.bytes = bytes;
                    }
                }
            }
        }
    } catch (const std::exception &error) {
        // Any exception from fetching, planning or staging, a worker's rethrown failure included,
        // ends as unavailable with its text; a staging directory created before the failure is
        // cleared by the next run.
        const QString text = errorText(error);
        LoggingService::warning(QStringLiteral("[DirectSource] %1: %2").arg(system, text));
        result = fixed(DirectSyncOutcome::unavailable, text);
    }
    // The swap runs only after the try, through the caller's apply operation, which decides when
    // the Swap replaces the live directory; its errors are not caught here.
    if (result.outcome == DirectSyncOutcome::updated) {
        std::function<QCoro::Task<>()> swap = Swap{live, stage, liveExisted};
        co_await apply(std::move(swap));
    }
    if (result.outcome != DirectSyncOutcome::upToDate)
        LoggingService::info(QStringLiteral("[DirectSource] %1: %2").arg(system, result.toString()));
    co_return result;
}

QCoro::Task<DirectCheck> DirectSourceSync::check()
{
    const QString system = _entry.system;
    const QString live = liveDir();
    DirectCheck answer;
    try {
        // A system that is not installed reports a reason and is not available.
        if (!QFileInfo(live).isDir()) {
            answer.reason = QStringLiteral("not installed");
            co_return answer;
        }
        const std::optional<DirectSourceState> state = DirectSourceState::read(live);
        HttpClient client;
        HttpRequest indexRequest;
        indexRequest.target = _entry.indexUri().toString();
        indexRequest.timeout = kIndexTimeout;
        // There is no force here; a matching entity tag returns the default answer, not available
        // and with no reason.
        const bool conditional = state && state->indexEtag;
        if (conditional)
            indexRequest.ifNoneMatch = state->indexEtag->toUtf8();
        const HttpResponse indexAnswer = co_await client.send(indexRequest);
        if (indexAnswer.status == 304 && conditional)
            co_return answer;
        const std::optional<DirectIndex> index = indexOf(indexAnswer, _entry);
        if (!index) {
            answer.reason = QStringLiteral("index unreachable");
            co_return answer;
        }
        // Without a state file there is nothing to compare, so the index version is offered with a
        // "switch:" prefix.
        if (!state) {
            answer.available = true;
            answer.version = QStringLiteral("switch:") + index->version;
            co_return answer;
        }
        const QStringList local = localFiles(live);
        QSet<QString> listed;
        for (const DirectIndexFile &file : index->files)
            listed.insert(file.path);
        int stale = 0;
        for (const QString &path : local)
            stale += listed.contains(path) ? 0 : 1;
        // An index that sync would refuse to apply is not reported as available, and no reason is
        // given.
        if (removalRefusal(static_cast<int>(local.size()), stale, static_cast<int>(index->files.size())))
            co_return answer;
        // Any stale local file already means a change; the loop below stops at the first file that
        // shows one.
        bool changed = stale > 0;
        for (qsizetype i = 0; !changed && i < index->files.size(); ++i) {
            const DirectIndexFile file = index->files.at(i);
            const DirectFileState *known = state->file(file.path);
            // A listed file missing from disk or from the state counts as a change.
            if (!known || !local.contains(file.path)) {
                changed = true;
                break;
            }
            // With an index digest the comparison stays local; the loop condition ends the scan
            // once a mismatch sets changed.
            if (file.md5) {
                changed = *file.md5 != known->md5;
                continue;
            }
            // Otherwise a HEAD request sends the stored entity tag, or the quoted MD5, so a 304
            // answer means unchanged.
            HttpRequest head;
            head.method = "HEAD";
            head.target = _entry.fileUri(file.path).toString();
            head.ifNoneMatch = known->etag ? known->etag->toUtf8() : ('"' + known->md5.toUtf8() + '"');
            head.timeout = kIndexTimeout;
            const HttpResponse response = co_await client.send(head);
            if (response.status == 304)
                continue;
            // Any other non-200 answer ends the check with the status as the reason.
            if (response.status != 200) {
                answer.reason = QStringLiteral("HEAD %1: HTTP %2").arg(file.path).arg(response.status);
                co_return answer;
            }
            const QByteArray etag = response.header("etag");
            // No entity tag leaves nothing to compare, so it counts as changed; a tag equal to the
            // stored one means unchanged; any other tag is read as an MD5 and compared with the
            // recorded digest.
            if (etag.isEmpty()) {
                changed = true;
            } else if (!(known->etag && QString::fromUtf8(etag) == *known->etag)) {
                const std::optional<QString> md5 = normaliseMd5(QString::fromUtf8(etag));
                changed = !md5 || *md5 != known->md5;
            }
        }
        if (changed) {
            answer.available = true;
            answer.version = index->version;
        }
    } catch (const std::exception &error) {
        LoggingService::warning(QStringLiteral("[DirectSource] %1: %2").arg(system, errorText(error)));
        // The answer is reset so no partial result from before the exception is returned; only the
        // reason is set.
        answer = DirectCheck{};
        answer.reason = errorText(error);
    }
    co_return answer;
}

} // namespace kestrine
