/*
 * Keeps one logging state per thread and attaches a log file to it asynchronously. initialize
 * subscribes a listener that buffers records, then starts setupFileLogging in the background. Once
 * the logs directory exists and a LogFileWriter has started, the writer is attached, the buffered
 * records are written to it and the buffering listener is cancelled. shutdown stops the writer and
 * bumps a generation counter; each resumption of a still-running set-up compares that counter with
 * its own copy, so a stale set-up attaches nothing. The same file also formats LogSummary lines
 * and lists or deletes the .log files.
 */
#include "foundation/logging_service.h"

#include "foundation/background_task.h"
#include "foundation/errors.h"
#include "foundation/fatal_signal_log.h"
#include "foundation/log_file_writer.h"
#include "foundation/off_thread.h"
#include "foundation/storage_core.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace kestrine {

namespace {

struct ServiceState
{
    // Guards initialize against running twice on one thread; shutdown clears it.
    bool initialized = false;
    // Bumped by shutdown, so a set-up still running from before attaches nothing.
    int generation = 0;
    // Set only after the writer has started; fileWriter still hides it once it is no longer
    // active.
    std::shared_ptr<LogFileWriter> writer;
    // Records made between initialize and the end of the file set-up; they reach the file once
    // the writer is attached.
    std::vector<LogRecord> earlyRecords;
    LogSubscription earlySubscription;
};

ServiceState &state()
{
    // Being thread_local, each thread that logs has its own writer, buffer and generation.
    thread_local ServiceState instance;
    return instance;
}

void endEarlyRecords(const std::shared_ptr<LogFileWriter> &writer)
{
    ServiceState &service = state();
    // Cancelled before draining, so no further record joins the buffer once it has been taken.
    service.earlySubscription.cancel();
    std::vector<LogRecord> early = std::move(service.earlyRecords);
    service.earlyRecords.clear();
    // With a null writer the buffered records are simply dropped.
    if (writer) {
        for (const LogRecord &record : early)
            writer->write(record);
    }
}

void printLine(const QString &text)
{
    // Writes straight to standard output and flushes, because this path reports failures of file
    // logging itself.
    std::fputs(text.toUtf8().append('\n').constData(), stdout);
    std::fflush(stdout);
}

void makeDirectory(const QString &path)
{
    if (!QDir().mkpath(path))
        throw IoError(QStringLiteral("Cannot create directory %1").arg(path));
}

// Files of one modification time keep the current file before the older ones.
QList<QFileInfo> listLogFiles(const QString &logs)
{
    QList<QFileInfo> files;
    const QDir directory(logs);

    if (!directory.exists())
        return files;
    for (const QFileInfo &entry : directory.entryInfoList(QDir::Files | QDir::Hidden)) {
        // The match is case-sensitive on the whole path, so a name ending in .LOG is left out;
        // hidden files are included.
        if (entry.filePath().endsWith(QStringLiteral(".log")))
            files.append(entry);
    }
    std::sort(files.begin(), files.end(), [](const QFileInfo &a, const QFileInfo &b) {
        const QDateTime aTime = a.lastModified();
        const QDateTime bTime = b.lastModified();
        // Newest first; equal modification times fall back to ascending file name.
        return aTime != bTime ? aTime > bTime : a.fileName() < b.fileName();
    });
    return files;
}

void deleteFile(const QString &path)
{
    QFile target(path);
    if (!target.remove())
        throw IoError(QStringLiteral("Cannot delete %1: %2").arg(path, target.errorString()));
}

QCoro::Task<QString> logsDirectory()
{
    co_return co_await getAppDataDirectory() + QStringLiteral("/logs");
}

QCoro::Task<> setupFileLogging()
{
    // Remembered so that each check after an await can tell whether shutdown ran meanwhile.
    const int generation = state().generation;
    try {
        const QString logs = co_await logsDirectory();
        co_await runOffThread(makeDirectory, logs);
        if (state().generation != generation)
            co_return;
        auto writer = std::make_shared<LogFileWriter>(logs);
        const bool started = co_await writer->start();
        // A writer that finished starting after shutdown is stopped here instead of being
        // attached.
        if (state().generation != generation) {
            writer->stop();
            co_return;
        }
        if (!started) {
            // The writer failed to start: buffering ends, the records gathered so far are
            // discarded and fileWriter stays null.
            endEarlyRecords(nullptr);
            co_return;
        }
        state().writer = writer;
        // Points the fatal-signal log at the same file; shutdown resets it to an empty path.
        FatalSignalLog::useFile(writer->currentFilePath());
        endEarlyRecords(writer);
        LoggingService::info(QStringLiteral("File logging initialized at: ")
                             + writer->currentFilePath());
    } catch (const std::exception &error) {
        printLine(QStringLiteral("Failed to initialize file logging: ") + errorText(error));
        // A failure from a stale set-up leaves the current state untouched.
        if (state().generation == generation) {
            if (state().writer)
                state().writer->stop();
            state().writer.reset();
            endEarlyRecords(nullptr);
        }
    }
}

} // namespace

void LogSummary::add(QString item)
{
    _items.append(std::move(item));
    ++_count;
}

QString LogSummary::text() const
{
    if (_items.isEmpty())
        return QStringLiteral("%1 items").arg(_count);
    // Up to five items are listed in full; from six on, only the first five are shown, followed by
    // the total.
    if (_items.size() <= 5)
        return QStringLiteral("%1 (%2 items)").arg(_items.join(QStringLiteral(", "))).arg(_count);
    return QStringLiteral("%1... (%2 total)")
        .arg(_items.mid(0, 5).join(QStringLiteral(", ")))
        .arg(_count);
}

void LogSummary::log() const
{
    // The lambda defers building the text until the logger knows that FINE records pass the root
    // level.
    LoggingService::debug([this] { return _tag + QStringLiteral(": ") + text(); });
}

void LoggingService::initialize()
{
    ServiceState &service = state();
    if (service.initialized)
        return;
    Logger::setRootLevel(LogLevel::Info);
    // Subscribed before the set-up starts, so every record from here on, the info line below
    // included, is buffered until the file is ready or the set-up fails.
    service.earlySubscription = Logger::listen(
        [](const LogRecord &record) { state().earlyRecords.push_back(record); });
    startInBackground(setupFileLogging(), QStringLiteral("LoggingService"));
    service.initialized = true;
    info(QStringLiteral("Logging initialized with debug=false, release=true"));
}

bool LoggingService::isInitialized()
{
    return state().initialized;
}

void LoggingService::debug(const std::function<QString()> &message)
{
    logger().fine(message);
}

void LoggingService::info(const QString &message)
{
    logger().info(message);
}

void LoggingService::warning(const QString &message)
{
    logger().warning(message);
}

void LoggingService::error(const QString &message, std::optional<QString> error,
                           std::optional<QString> stackTrace)
{
    logger().severe(message, std::move(error), std::move(stackTrace));
}

void LoggingService::error(const QString &message, const std::exception &error,
                           std::optional<QString> stackTrace)
{
    logger().severe(message, errorText(error), std::move(stackTrace));
}

QString LoggingService::redact(const QString &text)
{
    return redactSecrets(text);
}

LogSummary LoggingService::summary(QString tag)
{
    return LogSummary(std::move(tag));
}

const Logger &LoggingService::logger()
{
    thread_local const Logger instance(QStringLiteral("Kestrine"));
    return instance;
}

QCoro::Task<QList<QFileInfo>> LoggingService::exportLogFiles()
{
    try {
        const QString logs = co_await logsDirectory();
        // The listing runs on the thread pool; anything it throws comes back here, is logged, and
        // an empty list is returned.
        co_return co_await runOffThread(listLogFiles, logs);
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("Error exporting log files: ") + errorText(error));
    }
    co_return QList<QFileInfo>{};
}

QCoro::Task<> LoggingService::clearLogs()
{
    try {
        auto listing = exportLogFiles();
        const QList<QFileInfo> files = co_await std::move(listing);
        for (const QFileInfo &file : files) {
            // Files are deleted one at a time; the first failure ends the loop, leaves the
            // remaining files in place and skips the cleared message.
            co_await runOffThread(deleteFile, file.filePath());
        }
        info(QStringLiteral("All log files cleared"));
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("Error clearing log files: ") + errorText(error));
    }
}

std::shared_ptr<LogFileWriter> LoggingService::fileWriter()
{
    const auto &writer = state().writer;
    // An attached writer that is no longer active is reported as null.
    return writer && writer->isActive() ? writer : nullptr;
}

void LoggingService::shutdown()
{
    ServiceState &service = state();
    if (service.writer) {
        service.writer->stop();
        // An empty path detaches the fatal-signal log from the file.
        FatalSignalLog::useFile({});
    }
    service.writer.reset();
    service.earlySubscription.cancel();
    service.earlyRecords.clear();
    service.initialized = false;
    ++service.generation;
}

} // namespace kestrine
