/*
 * Writes the logger's records to the log file, with every file operation run on pool threads; the
 * writer must be owned by a std::shared_ptr for shared_from_this. start() marks the writer active
 * by setting _currentFile, creates the file if needed, rotates it if oversized and only then
 * subscribes. Each record is appended to _pendingLines, and a single flusher coroutine, guarded by
 * _flushing, drains that buffer in batches. Clearing _currentFile, through stop() or a failed
 * start, makes writing, flushing and rotation do nothing.
 */
#include "foundation/log_file_writer.h"

#include "foundation/background_task.h"
#include "foundation/clock.h"
#include "foundation/errors.h"
#include "foundation/off_thread.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace kestrine {

namespace {

const QString kSource = QStringLiteral("LogFileWriter");

// Goes to standard output, which is where this writer reports its own failures instead of the log
// it manages.
void printLine(const QString &text)
{
    std::fputs(text.toUtf8().append('\n').constData(), stdout);
    std::fflush(stdout);
}

std::filesystem::path fsPath(const QString &path)
{
    return std::filesystem::path(path.toStdString());
}

// Runs on a pool thread; throws IoError when the directory or the file cannot be made.
void createFile(const QString &path)
{
    const QString directory = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(directory))
        throw IoError(QStringLiteral("Cannot create directory %1").arg(directory));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        throw IoError(QStringLiteral("Cannot create %1: %2").arg(path, file.errorString()));
}

bool fileExists(const QString &path)
{
    return QFileInfo::exists(path);
}

// Zero for a missing file.
qint64 fileSize(const QString &path)
{
    // A missing file counts as zero bytes, so it never triggers rotation. Other errors throw and
    // are caught in rotateIfNeeded.
    std::error_code error;
    const auto bytes = std::filesystem::file_size(fsPath(path), error);
    if (error == std::errc::no_such_file_or_directory)
        return 0;
    if (error)
        throw IoError(QString::fromStdString(error.message()));
    return qint64(bytes);
}

bool appendToFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    // A short write or a failed flush counts as failure, like a failed open, and the flusher then
    // stops the writer.
    return file.write(bytes) == bytes.size() && file.flush();
}

// Runs on a pool thread. A failure to delete "_3" or to test for an older file abandons the
// rotation; failed renames are skipped.
void rotateFiles(const QString &current, const QString &first, const QString &second,
                 const QString &third)
{
    // The order is: delete _3, move _2 to _3 and _1 to _2, move the current file to _1, then
    // truncate or create an empty current file. Renaming in descending order keeps each target
    // free before it is filled.
    std::error_code error;
    const bool thirdExists = std::filesystem::exists(fsPath(third), error);
    if (error)
        return;
    if (thirdExists && (!std::filesystem::remove(fsPath(third), error) || error))
        return;
    const QString older[] = {first, second, third};
    for (int n = 2; n >= 1; --n) {
        const bool exists = std::filesystem::exists(fsPath(older[n - 1]), error);
        if (error)
            return;
        if (exists)
            std::filesystem::rename(fsPath(older[n - 1]), fsPath(older[n]), error);
    }
    std::filesystem::rename(fsPath(current), fsPath(first), error);
    QFile file(current);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.close();
}

} // namespace

LogFileWriter::LogFileWriter(QString logsDirectory)
    : _logsDirectory(std::move(logsDirectory))
{
}

QString LogFileWriter::currentFilePath() const
{
    return _logsDirectory + QStringLiteral("/kestrine.log");
}

QString LogFileWriter::rotatedFilePath(int number) const
{
    return _logsDirectory + QStringLiteral("/kestrine_%1.log").arg(number);
}

QCoro::Task<bool> LogFileWriter::start()
{
    // self keeps the writer alive across the awaits. With three attempts, the waits are 100 ms
    // after the first failure and 200 ms after the second; a third failure gives up and clears the
    // path, so write() buffers nothing.
    auto self = shared_from_this();
    _currentFile = currentFilePath();
    const QString path = *_currentFile;
    const bool exists = co_await runOffThread(fileExists, path);
    if (!exists) {
        constexpr int kAttempts = 3;
        for (int attempt = 1;; ++attempt) {
            QString failure;
            try {
                co_await runOffThread(createFile, path);
                break;
            } catch (const std::exception &error) {
                failure = errorText(error);
            }
            if (attempt == kAttempts) {
                printLine(QStringLiteral("Failed to create log file after %1 attempts: %2")
                              .arg(kAttempts)
                              .arg(failure));
                _currentFile.reset();
                co_return false;
            }
            co_await clock().sleep(std::chrono::milliseconds(100 * attempt));
        }
    }
    // Rotating before subscribing moves an oversized file from an earlier run aside before any new
    // record is appended.
    co_await rotateIfNeeded();
    attach();
    co_return true;
}

void LogFileWriter::attach()
{
    // A weak pointer, so the subscription does not keep the writer alive; records that arrive
    // after the writer is destroyed are ignored.
    std::weak_ptr<LogFileWriter> weak = shared_from_this();
    _subscription = Logger::listen([weak](const LogRecord &record) {
        if (auto writer = weak.lock())
            writer->write(record);
    });
}

void LogFileWriter::write(const LogRecord &record)
{
    if (!_currentFile)
        return;
    _pendingLines += formatLogLine(record);
    if (!_flushing) {
        // The flag is set before the coroutine starts, so further records in the same turn only
        // add to the buffer instead of starting a second flusher.
        _flushing = true;
        startInBackground(flushPendingLines(shared_from_this()), kSource);
    }
    // Sequence numbers 0, 100, 200 and so on each start a check, whatever the record's level.
    if (record.sequenceNumber % 100 == 0) {
        ++_sizeCheckCount;
        startInBackground(checkSize(shared_from_this()), kSource);
    }
}

QCoro::Task<> LogFileWriter::flushPendingLines(std::shared_ptr<LogFileWriter> self)
{
    self->_flushing = true;
    while (!self->_pendingLines.isEmpty()) {
        if (!self->_currentFile) {
            self->_pendingLines.clear();
            break;
        }
        // The buffer is taken whole and cleared before the await, so lines written meanwhile form
        // the next batch in the following pass.
        const QByteArray batch = self->_pendingLines.toUtf8();
        self->_pendingLines.clear();
        const QString path = *self->_currentFile;
        ++self->_appendCount;
        const bool written = co_await runOffThread(appendToFile, path, batch);
        if (!written) {
            self->_pendingLines.clear();
            self->stop();
            break;
        }
    }
    self->_flushing = false;
}

QCoro::Task<> LogFileWriter::checkSize(std::shared_ptr<LogFileWriter> self)
{
    // Failures of a check started without waiting are of no interest to anyone.
    try {
        co_await self->rotateIfNeeded();
    } catch (...) {
    }
}

QCoro::Task<> LogFileWriter::rotateIfNeeded()
{
    auto self = shared_from_this();
    if (!_currentFile)
        co_return;
    const QString path = *_currentFile;
    qint64 size = 0;
    try {
        size = co_await runOffThread(fileSize, path);
    } catch (const std::exception &error) {
        printLine(QStringLiteral("Error checking log file size: ") + errorText(error));
        co_return;
    }
    // A file of exactly kRotationSize bytes is kept, while one of 5,242,881 bytes rotates.
    if (size <= kRotationSize)
        co_return;
    co_await clock().sleep(std::chrono::milliseconds(100));
    co_await rotate();
}

QCoro::Task<> LogFileWriter::rotate()
{
    auto self = shared_from_this();
    co_await runOffThread(rotateFiles, currentFilePath(), rotatedFilePath(1), rotatedFilePath(2),
                          rotatedFilePath(3));
    // The path is restored only if the writer is still active, so a stop() during the rotation
    // keeps the writer off.
    if (_currentFile)
        _currentFile = currentFilePath();
}

void LogFileWriter::stop()
{
    _currentFile.reset();
    _subscription.cancel();
}

QString formatLogLine(const LogRecord &record)
{
    QString line = record.time.toLocal().toIsoString() + QStringLiteral(" [")
                   + logLevelName(record.level) + QStringLiteral("] ") + record.loggerName
                   + QStringLiteral(": ") + record.message;
    if (record.error)
        line += QStringLiteral("\nError: ") + *record.error;
    if (record.stackTrace)
        line += QStringLiteral("\nStackTrace: ") + *record.stackTrace;
    line += u'\n';
    return line;
}

} // namespace kestrine
