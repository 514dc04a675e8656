/*
 * Builds gzip-compressed tar archives in memory for tests, using libarchive. The writer is opened
 * with a callback that appends every block libarchive emits to a QByteArray. It then writes one
 * header per entry, plus the data for regular files, and closes the writer so the gzip trailer is
 * flushed before the bytes are returned. entriesOfDirectory turns the regular files of a single
 * directory into entries under a top-level folder, ready for buildTarGz.
 */
#include "tar_gz_builder.h"

#include <QDir>
#include <QFile>

#include <archive.h>
#include <archive_entry.h>

#include <stdexcept>
#include <vector>

namespace kestrine::test {

namespace {

// buffer is the client-data pointer given to archive_write_open, which is the output array.
// Returning the full length tells libarchive that every byte was taken.
la_ssize_t appendBytes(archive *, void *buffer, const void *data, size_t length)
{
    static_cast<QByteArray *>(buffer)->append(static_cast<const char *>(data),
                                              static_cast<qsizetype>(length));
    return static_cast<la_ssize_t>(length);
}

} // namespace

QByteArray buildTarGz(const QList<TarGzEntry> &entries)
{
    QByteArray output;
    archive *writer = archive_write_new();
    archive_write_add_filter_gzip(writer);
    archive_write_set_format_pax_restricted(writer);
    // Without this, libarchive pads the last block to full block size.
    archive_write_set_bytes_in_last_block(writer, 1);
    if (archive_write_open(writer, &output, nullptr, appendBytes, nullptr) != ARCHIVE_OK)
        throw std::runtime_error("cannot open archive writer");
    for (const TarGzEntry &item : entries) {
        archive_entry *entry = archive_entry_new();
        const QByteArray name = item.name.toUtf8();
        archive_entry_set_pathname(entry, name.constData());
        // Every entry gets mode 0644, so no entry carries an executable bit.
        archive_entry_set_perm(entry, 0644);
        if (item.symlink) {
            archive_entry_set_filetype(entry, AE_IFLNK);
            // The link target comes from content, and the size is zero so no data follows the
            // header.
            archive_entry_set_symlink(entry, item.content.constData());
            archive_entry_set_size(entry, 0);
            archive_write_header(writer, entry);
        } else {
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_size(entry, item.content.size());
            archive_write_header(writer, entry);
            archive_write_data(writer, item.content.constData(), static_cast<size_t>(item.content.size()));
        }
        archive_entry_free(entry);
    }
    // Closing flushes the remaining compressed data into output, so it must happen before output
    // is returned.
    archive_write_close(writer);
    archive_write_free(writer);
    return output;
}

QList<TarGzEntry> entriesOfDirectory(const QString &directory, const QString &topLevel)
{
    QList<TarGzEntry> entries;
    // Only regular files, sorted by name and not recursive, so the archive's order is
    // deterministic.
    for (const QString &name : QDir(directory).entryList(QDir::Files, QDir::Name)) {
        QFile file(QDir(directory).filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("cannot read shared data");
        entries.append({topLevel + QLatin1Char('/') + name, file.readAll()});
    }
    return entries;
}

} // namespace kestrine::test
