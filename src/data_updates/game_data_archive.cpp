/*
 * Reads a gzip-compressed tar archive held in memory through libarchive and deals only with its
 * regular entries whose names end in ".cat", ".gst" or ".json". Both listing and extraction go
 * through one entry walk that opens a fresh reader over the same bytes and enforces the
 * entry-count limit. Extraction drops each entry's top-level directory, places the rest inside the
 * staging directory and writes it in chunks while checking the size limits.
 */
#include "data_updates/game_data_archive.h"

#include "data_updates/path_rules.h"
#include "foundation/errors.h"
#include "foundation/logging_service.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <archive.h>
#include <archive_entry.h>

#include <memory>

namespace kestrine {

namespace {

// Lets a unique_ptr free the libarchive reader on every exit, thrown ones included.
struct ArchiveCloser
{
    void operator()(archive *reader) const { archive_read_free(reader); }
};
using ArchivePtr = std::unique_ptr<archive, ArchiveCloser>;

// The reader reads the caller's bytes in place, so the QByteArray has to outlive the returned
// reader; forEachGameDataEntry holds it by reference for the whole walk.
ArchivePtr openReader(const QByteArray &bytes)
{
    ArchivePtr reader(archive_read_new());
    if (!reader)
        throw FormatError(QStringLiteral("Cannot create an archive reader"));
    archive_read_support_filter_gzip(reader.get());
    archive_read_support_format_tar(reader.get());
    if (archive_read_open_memory(reader.get(), bytes.constData(), static_cast<size_t>(bytes.size()))
        != ARCHIVE_OK) {
        throw FormatError(QStringLiteral("Cannot read archive: ")
                          + QString::fromUtf8(archive_error_string(reader.get())));
    }
    return reader;
}

[[noreturn]] void fail(archive *reader)
{
    throw FormatError(QStringLiteral("Cannot read archive: ")
                      + QString::fromUtf8(archive_error_string(reader)));
}

// Visits each regular game-data entry; visit reads its data from the reader.
template <typename Visit>
void forEachGameDataEntry(const QByteArray &bytes, const ArchiveLimits &limits, Visit visit)
{
    ArchivePtr reader = openReader(bytes);
    archive_entry *entry = nullptr;
    int seen = 0;
    while (true) {
        // ARCHIVE_WARN is accepted and the entry still processed; every other non-OK status
        // throws.
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF)
            return;
        if (status != ARCHIVE_OK && status != ARCHIVE_WARN)
            fail(reader.get());
        // Directories, links and skipped names all count toward maxEntries, so with the default of
        // 200000 the 200001st header throws whatever its type.
        if (++seen > limits.maxEntries)
            throw FormatError(QStringLiteral("Archive has too many entries"));
        if (archive_entry_filetype(entry) != AE_IFREG)
            continue;
        const char *rawName = archive_entry_pathname_utf8(entry);
        if (!rawName)
            rawName = archive_entry_pathname(entry);
        // The UTF-8 name is preferred; when neither form exists the name is empty and fails the
        // suffix test.
        const QString name = QString::fromUtf8(rawName ? rawName : "");
        if (!isGameDataFile(name))
            continue;
        visit(reader.get(), entry, name);
    }
}

// Drops the first path segment unless it is the only one, so "repo-main/units/a.cat" becomes
// "units/a.cat" and a bare "a.cat" stays as it is.
QStringList entrySegments(const QString &name)
{
    QStringList raw = name.split(QLatin1Char('/'));
    if (raw.size() > 1)
        raw.removeFirst();
    return cleanPathSegments(raw.join(QLatin1Char('/')));
}

} // namespace

bool isGameDataFile(const QString &path)
{
    // The suffix test is case-sensitive: "A.CAT" is not game data.
    return path.endsWith(QLatin1String(".cat")) || path.endsWith(QLatin1String(".gst"))
        || path.endsWith(QLatin1String(".json"));
}

GameDataArchive::GameDataArchive(QByteArray gzippedTar, ArchiveLimits limits)
    : _bytes(std::move(gzippedTar))
    , _limits(limits)
{
}

QStringList GameDataArchive::gameDataEntries() const
{
    QStringList names;
    forEachGameDataEntry(_bytes, _limits,
                         [&names](archive *, archive_entry *, const QString &name) { names.append(name); });
    return names;
}

int GameDataArchive::extractTo(const QString &staging, const Progress &progress) const
{
    // The archive is walked twice: once to count entries for the progress total, then again to
    // write them. Skipped entries are not counted as done, so done can end below total.
    const int total = static_cast<int>(gameDataEntries().size());
    int done = 0;
    qint64 totalBytes = 0;
    const ArchiveLimits limits = _limits;
    forEachGameDataEntry(_bytes, _limits, [&](archive *reader, archive_entry *entry, const QString &name) {
        const QString target = placeInside(staging, entrySegments(name));
        if (target.isEmpty()) {
            LoggingService::warning(QStringLiteral("[GitHubService] skipping unsafe path: ") + name);
            return;
        }
        // A declared size that is too large throws before anything is written. The streamed count
        // below still applies when the header gives no size or a wrong one.
        if (archive_entry_size_is_set(entry) && archive_entry_size(entry) > limits.maxEntryBytes)
            throw FormatError(QStringLiteral("Archive entry too large: ") + name);
        if (!QDir().mkpath(QFileInfo(target).absolutePath()))
            throw IoError(QStringLiteral("Cannot create the directory of ") + target);
        QFile file(target);
        // Truncate replaces a file of the same path, so a later duplicate entry overwrites an
        // earlier one.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw IoError(QStringLiteral("Cannot create %1: %2").arg(target, file.errorString()));
        qint64 entryBytes = 0;
        char buffer[64 * 1024];
        while (true) {
            const la_ssize_t read = archive_read_data(reader, buffer, sizeof buffer);
            if (read == 0)
                break;
            if (read < 0)
                fail(reader);
            entryBytes += read;
            totalBytes += read;
            // Both limits are checked before each chunk is written; totalBytes adds up across
            // every entry, so by default the whole extraction stops once it passes 2 GiB.
            if (entryBytes > limits.maxEntryBytes)
                throw FormatError(QStringLiteral("Archive entry too large: ") + name);
            if (totalBytes > limits.maxTotalBytes)
                throw FormatError(QStringLiteral("Archive too large"));
            if (file.write(buffer, read) != read)
                throw IoError(QStringLiteral("Cannot write %1: %2").arg(target, file.errorString()));
        }
        if (!file.flush())
            throw IoError(QStringLiteral("Cannot write %1: %2").arg(target, file.errorString()));
        file.close();
        ++done;
        if (progress)
            progress(done, total);
    });
    return done;
}

} // namespace kestrine
