/*
 * Writes a zip with one entry into memory using libarchive. The writer streams its output through
 * appendBytes into a QByteArray. Every status is passed to check, which turns failed or fatal
 * results into IoError. Custom deleters free the writer and the entry on every exit.
 */
#include "export/roster_archive.h"

#include "foundation/errors.h"

#include <archive.h>
#include <archive_entry.h>

#include <memory>

namespace kestrine {

namespace {

struct ArchiveCloser
{
    void operator()(archive *a) const { archive_write_free(a); }
};
struct EntryCloser
{
    void operator()(archive_entry *e) const { archive_entry_free(e); }
};

// Write callback: appends each chunk to the QByteArray given as client data and reports the whole
// length as written.
la_ssize_t appendBytes(archive *, void *target, const void *buffer, size_t length)
{
    static_cast<QByteArray *>(target)->append(static_cast<const char *>(buffer), qsizetype(length));
    return la_ssize_t(length);
}

// ARCHIVE_OK and ARCHIVE_WARN pass; the lower failed and fatal codes throw with libarchive's own
// message.
void check(archive *a, int status)
{
    if (status < ARCHIVE_WARN)
        throw IoError(QStringLiteral("Failed to write zip archive: ") + QString::fromUtf8(archive_error_string(a)));
}

} // namespace

QByteArray zipSingleEntry(const QString &entryName, const QByteArray &contents)
{
    // Declared before the writer so it is destroyed after it, as the writer's callback appends
    // into it.
    QByteArray out;
    std::unique_ptr<archive, ArchiveCloser> writer(archive_write_new());
    archive *a = writer.get();
    check(a, archive_write_set_format_zip(a));
    check(a, archive_write_set_options(a, "zip:compression=deflate"));
    // No padding of the last block: the file is exactly the zip.
    check(a, archive_write_set_bytes_in_last_block(a, 1));
    check(a, archive_write_open(a, &out, nullptr, appendBytes, nullptr));
    std::unique_ptr<archive_entry, EntryCloser> entry(archive_entry_new());
    const QByteArray name = entryName.toUtf8();
    archive_entry_set_pathname_utf8(entry.get(), name.constData());
    // The size must be set before the header is written so that the entry's length is known.
    archive_entry_set_size(entry.get(), contents.size());
    archive_entry_set_filetype(entry.get(), AE_IFREG);
    archive_entry_set_perm(entry.get(), 0644);
    check(a, archive_write_header(a, entry.get()));
    if (archive_write_data(a, contents.constData(), size_t(contents.size())) < 0)
        check(a, ARCHIVE_FATAL);
    // Closing flushes the last compressed data and the zip directory; out is complete only after
    // this.
    check(a, archive_write_close(a));
    return out;
}

} // namespace kestrine
