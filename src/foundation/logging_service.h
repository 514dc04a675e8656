#pragma once

#include "foundation/logger.h"

#include <QFileInfo>
#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace kestrine {

class LogFileWriter;

// Gathers many small items into one debug line: "<tag>: a, b (2 items)".
class LogSummary final
{
public:
    explicit LogSummary(QString tag)
        : _tag(std::move(tag))
    {
    }

    void add(QString item);
    // "<count> items", "a, b (2 items)" or "a, b, c, d, e... (7 total)".
    [[nodiscard]] QString text() const;
    // Logs "<tag>: <text>" at FINE.
    void log() const;

    [[nodiscard]] const QString &tag() const { return _tag; }
    [[nodiscard]] const QStringList &items() const { return _items; }
    [[nodiscard]] int count() const { return _count; }

private:
    QString _tag;
    QStringList _items;
    int _count = 0;
};

// The application's logging: the logger "Kestrine", secrets in URL query parameters masked, and
// the log file "logs/kestrine.log" below the application data directory. Logging never fails its
// caller; file problems are printed to standard output and switch file logging off. Per thread: a
// worker that never calls initialize writes nothing to the file.
class LoggingService final
{
public:
    // Once per thread: sets the root level to INFO and starts the file set-up without waiting.
    static void initialize();
    [[nodiscard]] static bool isInitialized();

    // The text is built only when FINE records are made, which the INFO root level never does.
    static void debug(const std::function<QString()> &message);
    static void info(const QString &message);
    static void warning(const QString &message);
    static void error(const QString &message, std::optional<QString> error = std::nullopt,
                      std::optional<QString> stackTrace = std::nullopt);
    static void error(const QString &message, const std::exception &error,
                      std::optional<QString> stackTrace = std::nullopt);

    [[nodiscard]] static QString redact(const QString &text);
    [[nodiscard]] static LogSummary summary(QString tag);
    [[nodiscard]] static const Logger &logger();

    // The .log files of the logs directory, newest first; empty when there is none or on error.
    static QCoro::Task<QList<QFileInfo>> exportLogFiles();
    // Deletes the files exportLogFiles gives; a failure is logged, never thrown.
    static QCoro::Task<> clearLogs();

    // The attached file writer, or null while file logging is off.
    [[nodiscard]] static std::shared_ptr<LogFileWriter> fileWriter();
    // Detaches the file writer and forgets initialisation, so initialize starts afresh.
    static void shutdown();
};

} // namespace kestrine
