#pragma once

#include "foundation/logger.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace kestrine {

// The one writer of the log file "kestrine.log" in a logs directory: records are formatted into a
// buffer at once and appended by a single flusher, one write per pass; the file is rotated into
// "kestrine_1.log" to "kestrine_3.log" when it grows beyond 5 MiB. A failed append switches the
// writer off for good. Nothing here throws to its callers.
class LogFileWriter final : public std::enable_shared_from_this<LogFileWriter>
{
public:
    static constexpr qint64 kRotationSize = 5'242'880;

    explicit LogFileWriter(QString logsDirectory);

    // Creates the file when missing (three tries, 100 and 200 ms apart), runs the size check and
    // subscribes to all records. False, with a line on standard output, when the file cannot be
    // made; the writer then stays off.
    QCoro::Task<bool> start();
    // Formats the record into the buffer and starts the flusher; a record whose sequence number is
    // a multiple of 100 also starts a size check.
    void write(const LogRecord &record);
    // Rotates, 100 ms after the test, when the current file is larger than kRotationSize.
    QCoro::Task<> rotateIfNeeded();
    // Drops the current file and the subscription.
    void stop();

    [[nodiscard]] bool isActive() const { return _currentFile.has_value(); }
    // True when every buffered line has been written (or dropped).
    [[nodiscard]] bool isIdle() const { return !_flushing && _pendingLines.isEmpty(); }
    [[nodiscard]] QString currentFilePath() const;
    [[nodiscard]] QString rotatedFilePath(int number) const;
    [[nodiscard]] int appendCount() const { return _appendCount; }
    [[nodiscard]] int sizeCheckCount() const { return _sizeCheckCount; }

private:
    static QCoro::Task<> flushPendingLines(std::shared_ptr<LogFileWriter> self);
    static QCoro::Task<> checkSize(std::shared_ptr<LogFileWriter> self);
    QCoro::Task<> rotate();
    // Not inside a coroutine: GCC 12 miscompiles capturing lambdas made in coroutine bodies.
    void attach();

    QString _logsDirectory;
    std::optional<QString> _currentFile;
    LogSubscription _subscription;
    QString _pendingLines;
    bool _flushing = false;
    int _appendCount = 0;
    int _sizeCheckCount = 0;
};

// One record as a line of the log file: local time, " [LEVEL] ", logger name, ": ", message, then
// "\nError: " and "\nStackTrace: " parts when present, and "\n".
[[nodiscard]] QString formatLogLine(const LogRecord &record);

} // namespace kestrine
