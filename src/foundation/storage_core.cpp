/*
 * Resolves and caches the app data directory, writes files atomically away from the calling
 * thread, validates path segments and containment, and serializes writes per path. All state lives
 * in a thread_local StorageState, so each thread has its own resolver, cached directory and lock
 * table. A write passes from writeStringAtomic or writeBytesAtomic through writeAtomic and
 * withFileLock to writeFileAtomically on a pool thread. That function writes a ".tmp" sibling,
 * fsyncs it and renames it over the target. Each file-lock acquirer takes the path's previous
 * signal and installs its own; release completes its own signal.
 */
#include "foundation/storage_core.h"

#include "foundation/clock.h"
#include "foundation/errors.h"
#include "foundation/logging_service.h"
#include "foundation/off_thread.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>

#include <filesystem>
#include <system_error>

#include <unistd.h>

namespace kestrine {

namespace {

struct StorageState
{
    AppDataDirectoryResolver resolver;
    std::optional<QString> cachedDirectory;
    QHash<QString, std::shared_ptr<detail::CompletionSignal>> fileLocks;
};

StorageState &state()
{
    // Because the state is thread_local, a resolver installed on one thread is not seen on
    // another.
    thread_local StorageState instance;
    return instance;
}

QCoro::Task<QString> documentsDirectory()
{
    const QString path = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (path.isEmpty())
        throw IoError(QStringLiteral("The documents directory of the user is not known"));
    co_return path;
}

void ensureDirectory(const QString &path)
{
    if (QFileInfo(path).isDir())
        return;
    if (!QDir().mkpath(path))
        throw IoError(QStringLiteral("Cannot create directory %1").arg(path));
}

// Runs on a pool thread.
void writeFileAtomically(const QString &path, const QByteArray &bytes)
{
    // The temporary sits beside the target, so both are on one file system and the rename replaces
    // the target in a single step.
    const QString temporary = path + QStringLiteral(".tmp");
    try {
        ensureDirectory(QFileInfo(path).absolutePath());
        QFile file(temporary);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw IoError(QStringLiteral("Cannot open %1: %2").arg(temporary, file.errorString()));
        if (file.write(bytes) != bytes.size() || !file.flush())
            throw IoError(QStringLiteral("Cannot write %1: %2").arg(temporary, file.errorString()));
        // Flushed to disk before the rename, so the target name never points at data that is not
        // yet on disk.
        if (::fsync(file.handle()) != 0)
            throw IoError(QStringLiteral("Cannot flush %1 to disk").arg(temporary));
        file.close();
        std::error_code error;
        std::filesystem::rename(std::filesystem::path(temporary.toStdString()),
                                std::filesystem::path(path.toStdString()), error);
        if (error)
            throw IoError(QStringLiteral("Cannot rename %1 to %2: %3")
                              .arg(temporary, path, QString::fromStdString(error.message())));
    } catch (...) {
        // On any failure the partial temporary is removed and the error rethrown, so an existing
        // target is left unchanged.
        if (QFileInfo::exists(temporary))
            QFile::remove(temporary);
        throw;
    }
}

QCoro::Task<> writeOffThread(QString path, QByteArray bytes)
{
    co_await runOffThread(writeFileAtomically, path, bytes);
}

// The locked action as a plain function object: GCC 12 miscompiles capturing lambdas made inside
// coroutines (their captures are copied bitwise and destroyed twice).
struct AtomicWrite
{
    QString path;
    QByteArray bytes;
    QCoro::Task<> operator()() const { return writeOffThread(path, bytes); }
};

QCoro::Task<> writeAtomic(QString path, QByteArray bytes)
{
    return withFileLock(path, AtomicWrite{path, std::move(bytes)});
}

} // namespace

QCoro::Task<QString> getAppDataDirectory()
{
    StorageState &storage = state();
    // Only a successful resolve fills the cache, so after a failure the next call asks the
    // resolver again.
    if (storage.cachedDirectory) {
        // A named copy: GCC 12 moves from the operand of co_return even when it is not a local.
        QString cached = *storage.cachedDirectory;
        co_return cached;
    }
    if (!storage.resolver)
        throw StateError(QStringLiteral(
            "appDataDirectoryResolver not installed - call installPathProviderStorageResolver() "
            "(app) or set an explicit resolver (headless) before file operations"));
    // A copy: the resolver may be replaced while this call waits.
    const AppDataDirectoryResolver resolver = storage.resolver;
    QString firstError;
    try {
        QString directory = co_await resolver();
        state().cachedDirectory = directory;
        co_return directory;
    } catch (const std::exception &error) {
        firstError = errorText(error);
    }
    LoggingService::error(QStringLiteral("Error getting app data directory: ") + firstError);
    LoggingService::debug([] { return QStringLiteral("Retrying in 500ms..."); });
    // Two attempts in all, 500 ms apart. The second attempt's error is the one thrown, wrapped in
    // IoError.
    co_await clock().sleep(std::chrono::milliseconds(500));
    QString secondError;
    try {
        QString directory = co_await resolver();
        state().cachedDirectory = directory;
        co_return directory;
    } catch (const std::exception &error) {
        secondError = errorText(error);
    }
    LoggingService::error(QStringLiteral("Retry failed: ") + secondError);
    throw IoError(QStringLiteral("Failed to get application directory after retry. This may be a "
                                 "platform channel issue. Error: ")
                  + secondError);
}

void installPathProviderStorageResolver()
{
    // Installs only when nothing is set, so a resolver set with setAppDataDirectoryResolver wins
    // whichever is called first.
    if (!state().resolver)
        state().resolver = documentsDirectory;
}

void setAppDataDirectoryResolver(AppDataDirectoryResolver resolver)
{
    state().resolver = std::move(resolver);
}

bool hasAppDataDirectoryResolver()
{
    return bool(state().resolver);
}

AppDataDirectoryState exchangeAppDataDirectoryState(AppDataDirectoryState replacement)
{
    StorageState &storage = state();
    // Returns the old resolver and cache, so a test can restore them by passing the result to a
    // second call.
    AppDataDirectoryState previous{std::move(storage.resolver), std::move(storage.cachedDirectory)};
    storage.resolver = std::move(replacement.resolver);
    storage.cachedDirectory = std::move(replacement.cachedDirectory);
    return previous;
}

QCoro::Task<QString> getExistingTemporaryDirectory()
{
    // QDir::tempPath() is the canonical path, which is empty while the directory is missing.
    QString path = QDir::tempPath();
    // Falls back to TMPDIR, or /tmp, then creates the directory on a pool thread so the returned
    // path exists.
    if (path.isEmpty())
        path = QDir::cleanPath(qEnvironmentVariable("TMPDIR", QStringLiteral("/tmp")));
    co_await runOffThread(ensureDirectory, path);
    co_return path;
}

QCoro::Task<> writeStringAtomic(QString path, QString contents)
{
    return writeAtomic(std::move(path), contents.toUtf8());
}

QCoro::Task<> writeBytesAtomic(QString path, QByteArray bytes)
{
    return writeAtomic(std::move(path), std::move(bytes));
}

bool isSafePathSegment(const QString &text)
{
    // The 255 limit counts UTF-8 bytes, not characters: 100 three-byte characters make 300 bytes
    // and are rejected. The leading-dot test also rejects "." and "..".
    if (text.isEmpty() || text.startsWith(u'.') || text.toUtf8().size() > 255)
        return false;
    for (const QChar c : text) {
        const char16_t code = c.unicode();
        if (code == u'/' || code == u'\\' || code < 0x20 || code == 0x7F)
            return false;
    }
    return true;
}

bool isPathInside(const QString &root, const QString &path)
{
    std::error_code error;
    // weakly_canonical resolves symlinks and ".." for the part that exists, so "root/a/../../etc"
    // ends up outside root and fails the comparison below.
    const auto canonicalRoot =
        std::filesystem::weakly_canonical(std::filesystem::path(root.toStdString()), error);
    if (error)
        return false;
    const auto canonicalPath =
        std::filesystem::weakly_canonical(std::filesystem::path(path.toStdString()), error);
    if (error)
        return false;
    auto rootPart = canonicalRoot.begin();
    auto pathPart = canonicalPath.begin();
    // Compares whole components rather than string prefixes, so "/data/apple" is not inside
    // "/data/app". A path equal to the root counts as inside.
    for (; rootPart != canonicalRoot.end(); ++rootPart, ++pathPart) {
        if (rootPart->empty() && std::next(rootPart) == canonicalRoot.end())
            break; // a trailing separator of the root
        if (pathPart == canonicalPath.end() || *rootPart != *pathPart)
            return false;
    }
    return true;
}

namespace detail {

void CompletionSignal::complete()
{
    if (_complete)
        return;
    _complete = true;
    // The waiters are moved to a local before any is resumed, because a resumed coroutine may run
    // code that touches this signal.
    const std::vector<std::coroutine_handle<>> waiters = std::move(_waiters);
    _waiters.clear();
    for (std::coroutine_handle<> waiter : waiters)
        waiter.resume();
}

FileLockTicket acquireFileLock(const QString &path)
{
    auto &locks = state().fileLocks;
    // The ticket pairs the path's current signal (null when the path is free) with a new one. The
    // new one becomes the entry, so the next acquirer queues behind this ticket.
    FileLockTicket ticket{locks.value(path), std::make_shared<CompletionSignal>()};
    locks.insert(path, ticket.own);
    return ticket;
}

void releaseFileLock(const QString &path, const FileLockTicket &ticket)
{
    auto &locks = state().fileLocks;
    const auto found = locks.constFind(path);
    // The entry is erased only while it is still this ticket's signal. If a later acquirer has
    // replaced it, that entry must stay for the acquirer's successor.
    if (found != locks.constEnd() && found.value() == ticket.own)
        locks.erase(found);
    // Completion runs even when the entry stays, so whoever queued on this signal is woken.
    ticket.own->complete();
}

bool hasFileLockEntry(const QString &path)
{
    return state().fileLocks.contains(path);
}

} // namespace detail

} // namespace kestrine
