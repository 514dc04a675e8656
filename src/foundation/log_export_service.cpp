/*
 * Builds the developer debug report and exports it. exportLogsForDeveloper asks the logging
 * service for the log files. reportFor then gathers package and system details on the calling
 * thread, and reads each file's size and time and the first file's bytes on pool threads. It hands
 * everything to buildReport, which only formats. The report is written atomically to the temporary
 * directory and passed to the share callback; errors are logged and rethrown, except a newest file
 * that cannot be opened, which becomes text inside the report.
 */
#include "foundation/log_export_service.h"

#include "foundation/errors.h"
#include "foundation/logging_service.h"
#include "foundation/off_thread.h"
#include "foundation/storage_core.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSysInfo>
#include <QThread>

#ifndef KESTRINE_BUILD_NUMBER
// Used only when the build defines no build number.
#define KESTRINE_BUILD_NUMBER "0"
#endif

namespace kestrine {

namespace {

const QString kDoubleRule = QString(80, u'=');

// Runs on a pool thread; a file whose size or time cannot be read fails the export.
LogFileEntry describeFile(const QString &path)
{
    // isFile() is false for a missing path or a directory, so either case throws and, through
    // describeFiles, fails the whole export.
    const QFileInfo info(path);
    if (!info.isFile())
        throw IoError(QStringLiteral("Cannot read the size and time of %1").arg(path));
    const QDateTime modified = info.lastModified();
    if (!modified.isValid())
        throw IoError(QStringLiteral("Cannot read the modification time of %1").arg(path));
    return {info.fileName(), info.size(), Timestamp::fromDateTime(modified).toLocal()};
}

// An open failure is kept as text rather than thrown, so the report is still produced, with the
// error and the path in place of the entries.
NewestLogFile readNewest(const QString &path)
{
    NewestLogFile newest{path, std::nullopt, {}};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        newest.readError = file.errorString();
        return newest;
    }
    newest.contents = file.readAll();
    return newest;
}

QList<LogFileEntry> describeFiles(const QStringList &paths)
{
    QList<LogFileEntry> entries;
    for (const QString &path : paths)
        entries.append(describeFile(path));
    return entries;
}

QCoro::Task<QString> reportFor(const QList<QFileInfo> &files)
{
    QStringList paths;
    for (const QFileInfo &file : files)
        paths.append(file.filePath());
    const PackageInfo package = PackageInfo::current();
    const SystemInfo system = SystemInfo::current();
    const QList<LogFileEntry> entries = co_await runOffThread(describeFiles, paths);
    // The first path is taken as the newest file. The list is never empty here, because an empty
    // result from exportLogFiles returns earlier.
    const NewestLogFile newest = co_await runOffThread(readNewest, paths.first());
    co_return LogExportService::buildReport(package, system, Timestamp::now(), entries, newest);
}

} // namespace

PackageInfo PackageInfo::current()
{
    // An unset application name or version falls back to fixed values, while the package name is
    // always the same.
    QString appName = QCoreApplication::applicationName();
    if (appName.isEmpty())
        appName = QStringLiteral("Kestrine");
    QString version = QCoreApplication::applicationVersion();
    if (version.isEmpty())
        version = QStringLiteral(KESTRINE_VERSION);
    return {appName, QStringLiteral("kestrine"), version, QStringLiteral(KESTRINE_BUILD_NUMBER)};
}

SystemInfo SystemInfo::current()
{
    // Gives osVersion as "<pretty name> (kernel <version>)".
    return {QSysInfo::prettyProductName() + QStringLiteral(" (kernel ")
                + QSysInfo::kernelVersion() + u')',
            QSysInfo::machineHostName(), QThread::idealThreadCount()};
}

QString LogExportService::buildReport(const PackageInfo &package, const SystemInfo &system,
                                      Timestamp generated, const QList<LogFileEntry> &files,
                                      const NewestLogFile &newest)
{
    QStringList lines{kDoubleRule,
                      QStringLiteral("KESTRINE DEBUG REPORT"),
                      kDoubleRule,
                      QString(),
                      QStringLiteral("APP INFORMATION:"),
                      QStringLiteral("- App Name: ") + package.appName,
                      QStringLiteral("- Package Name: ") + package.packageName,
                      QStringLiteral("- Version: ") + package.version,
                      QStringLiteral("- Build Number: ") + package.buildNumber,
                      QStringLiteral("- Report Generated: ") + generated.toLocal().toIsoString(),
                      QString(),
                      QStringLiteral("PLATFORM INFORMATION:"),
                      QStringLiteral("- Platform: linux"),
                      QStringLiteral("- OS Version: ") + system.osVersion,
                      QStringLiteral("- Local Hostname: ") + system.hostName,
                      QStringLiteral("- Number of Processors: ") + QString::number(system.processorCount),
                      QString(),
                      QStringLiteral("LOG FILES SUMMARY:")};
    for (const LogFileEntry &file : files) {
        // The size is shown in KiB with two decimals: 1536 bytes gives "1.50" and 5,242,880 gives
        // "5120.00".
        lines.append(QStringLiteral("- %1: %2 KB, Last modified: %3")
                         .arg(file.name, QString::number(double(file.size) / 1024.0, 'f', 2),
                              file.modified.toLocal().toIsoString()));
    }
    lines.append(QString());
    lines.append(QStringLiteral("COMPLETE LOG ENTRIES (Most recent log file):"));
    lines.append(QString(80, u'-'));
    if (newest.contents) {
        // Redaction runs on the whole text, then CRLF, a lone CR and LF all split lines. For
        // example, "a\r\nb\n" splits into a, b and an empty string, and the empty last item is
        // dropped below.
        static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
        QStringList entries =
            LoggingService::redact(QString::fromUtf8(*newest.contents)).split(lineBreak);
        // A final line break ends the last line; it does not start another.
        if (!entries.isEmpty() && entries.last().isEmpty())
            entries.removeLast();
        lines.append(entries);
    } else {
        // These two lines stand in for the entries section; the rest of the report follows
        // unchanged.
        lines.append(QStringLiteral("Error reading log entries: ") + newest.readError);
        lines.append(QStringLiteral("Log file path: ") + newest.path);
    }
    lines.append(QString());
    lines.append(QStringLiteral("ERROR SUMMARY:"));
    lines.append(QStringLiteral("(This section would contain a summary of errors if implemented)"));
    lines.append(QString());
    lines.append(kDoubleRule);
    lines.append(QStringLiteral("END OF DEBUG REPORT"));
    lines.append(kDoubleRule);
    // Lines are joined with LF and the text ends with one, so the last rule line is terminated
    // too.
    return lines.join(u'\n') + u'\n';
}

QCoro::Task<> LogExportService::exportLogsForDeveloper(QPointer<QObject> context, ShareFiles share)
{
    LoggingService::info(QStringLiteral("Starting log export for developer"));
    try {
        const QList<QFileInfo> files = co_await LoggingService::exportLogFiles();
        if (files.isEmpty()) {
            LoggingService::warning(QStringLiteral("No log files found to export"));
            co_return;
        }
        const QString report = co_await reportFor(files);
        const QString directory = co_await getExistingTemporaryDirectory();
        const QString path = directory + u'/' + QString::fromLatin1(kReportFileName);
        co_await writeStringAtomic(path, report);
        // The report file is already written when the screen is found gone; only the sharing and
        // the success line are skipped.
        if (context.isNull())
            co_return;
        const QStringList paths{path};
        // Success is logged only after the share callback's task completes, and its exceptions
        // reach the catch below.
        co_await share(paths);
        LoggingService::info(QStringLiteral("Log export completed successfully"));
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("Error exporting logs: ") + errorText(error));
        throw;
    }
}

QCoro::Task<> LogExportService::clearAllLogs()
{
    try {
        co_await LoggingService::clearLogs();
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("Error clearing logs: ") + errorText(error));
        throw;
    }
}

} // namespace kestrine
