#pragma once

#include "foundation/timestamp.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace kestrine {

// What the report says about the application.
struct PackageInfo
{
    QString appName;
    QString packageName;
    QString version;
    QString buildNumber;

    static PackageInfo current();
};

// What the report says about the machine.
struct SystemInfo
{
    QString osVersion;
    QString hostName;
    int processorCount = 0;

    static SystemInfo current();
};

// One log file in the report's summary.
struct LogFileEntry
{
    QString name;
    qint64 size = 0;
    Timestamp modified;
};

// The newest log file: its bytes, or the text of the error that kept them from being read.
struct NewestLogFile
{
    QString path;
    std::optional<QByteArray> contents;
    QString readError;
};

// Hands files to the user (on Linux a save-as dialog); the about screen passes the platform's.
using ShareFiles = std::function<QCoro::Task<>(QStringList paths)>;

// The developer report built from the log files, and the clearing of the log files.
class LogExportService final
{
public:
    static constexpr const char *kReportFileName = "kestrine_debug_report.txt";

    // Writes the report to kReportFileName in the temporary directory and shares it, unless the
    // asking screen (context) is gone by then. No log files: a warning and nothing else. A failure
    // is logged as "Error exporting logs: ..." and rethrown.
    static QCoro::Task<> exportLogsForDeveloper(QPointer<QObject> context, ShareFiles share);
    // Clears the log files; a failure is logged as "Error clearing logs: ..." and rethrown.
    static QCoro::Task<> clearAllLogs();

    // The report text; files newest first, the entries section from newest.
    [[nodiscard]] static QString buildReport(const PackageInfo &package, const SystemInfo &system,
                                             Timestamp generated, const QList<LogFileEntry> &files,
                                             const NewestLogFile &newest);
};

} // namespace kestrine
