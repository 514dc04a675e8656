/*
 * Tests for LogExportService cover the plain-text debug report and the export flow that writes it
 * and hands it to a share callback. buildReport is checked line by line from fixed app, platform,
 * file-list and newest-log inputs, including how sizes are rounded and line endings are split.
 * exportLogsForDeveloper runs against real log files under a TempDataDir. TMPDIR points at a
 * throwaway folder so the report path can be predicted. The cases cover no log files, a screen
 * object that is deleted before the share, a share callback that throws, and clearAllLogs removing
 * every log file.
 */
#include "foundation/log_export_service.h"

#include "foundation/errors.h"
#include "support/log_capture.h"
#include "support/task_runner.h"
#include "support/temp_data_dir.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kestrine;

namespace {

// Returns an empty array when the file cannot be opened, so a missing report reads as empty
// instead of aborting the test.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates the parent folders, replaces any old contents and stamps the given modification time so
// tests control which file counts as newest. A failing ASSERT here returns from this helper only,
// not from the calling test.
void writeFile(const QString &path, const QByteArray &contents, const QDateTime &modified)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(contents);
    file.setFileTime(modified, QFileDevice::FileModificationTime);
}

// Points the temporary directory at a fresh folder for one test.
class TemporaryDirectoryScope
{
public:
    // _dir is declared first, so its folder exists before the body points TMPDIR at it. The old
    // value and whether TMPDIR was set at all are captured first so they can be put back.
    TemporaryDirectoryScope()
        : _hadValue(qEnvironmentVariableIsSet("TMPDIR"))
        , _previous(qgetenv("TMPDIR"))
    {
        qputenv("TMPDIR", _dir.path().toUtf8());
    }
    // Restores the previous TMPDIR, or unsets it if it was unset, so later tests see the original
    // environment. _dir then removes the folder as members are destroyed.
    ~TemporaryDirectoryScope()
    {
        if (_hadValue)
            qputenv("TMPDIR", _previous);
        else
            qunsetenv("TMPDIR");
    }
    // The fixed file name inside the temporary folder where an export is expected to write its
    // report.
    QString reportPath() const { return _dir.filePath(QStringLiteral("kestrine_debug_report.txt")); }

private:
    QTemporaryDir _dir;
    bool _hadValue;
    QByteArray _previous;
};

// Eighty '=' characters: the rule that frames the report's title and its closing line.
const QString kRule = QString(80, u'=');

} // namespace

// Sizes are shown in KB with two decimals: 2048 bytes / 1024 gives "2.00 KB" and 1000 / 1024 =
// 0.977 gives "0.98 KB". Times are printed in local ISO form.
TEST(LogExportReport, LineLayout)
{
    const Timestamp generated = Timestamp::utc(Micros{1'772'355'907'042'000});
    const Timestamp modified = Timestamp::utc(Micros{1'772'350'000'000'000});
    const QList<LogFileEntry> files{{QStringLiteral("kestrine.log"), 2048, generated},
                                    {QStringLiteral("kestrine_1.log"), 1000, modified}};
    // The contents mix "\r\n", a lone "\r" and "\n"; each ending becomes one report line, and the
    // token value is redacted.
    const NewestLogFile newest{QStringLiteral("/d/logs/kestrine.log"),
                               QByteArray("one ?token=abc\r\ntwo\rthree\n"), QString()};
    const QString report = LogExportService::buildReport(
        {QStringLiteral("Kestrine"), QStringLiteral("kestrine"), QStringLiteral("1.2.3"), QStringLiteral("45")},
        {QStringLiteral("Debian 12"), QStringLiteral("box"), 8}, generated, files, newest);

    const QStringList expected{
        kRule,
        QStringLiteral("KESTRINE DEBUG REPORT"),
        kRule,
        QString(),
        QStringLiteral("APP INFORMATION:"),
        QStringLiteral("- App Name: Kestrine"),
        QStringLiteral("- Package Name: kestrine"),
        QStringLiteral("- Version: 1.2.3"),
        QStringLiteral("- Build Number: 45"),
        QStringLiteral("- Report Generated: ") + generated.toLocal().toIsoString(),
        QString(),
        QStringLiteral("PLATFORM INFORMATION:"),
        QStringLiteral("- Platform: linux"),
        QStringLiteral("- OS Version: Debian 12"),
        QStringLiteral("- Local Hostname: box"),
        QStringLiteral("- Number of Processors: 8"),
        QString(),
        QStringLiteral("LOG FILES SUMMARY:"),
        QStringLiteral("- kestrine.log: 2.00 KB, Last modified: ") + generated.toLocal().toIsoString(),
        QStringLiteral("- kestrine_1.log: 0.98 KB, Last modified: ") + modified.toLocal().toIsoString(),
        QString(),
        QStringLiteral("COMPLETE LOG ENTRIES (Most recent log file):"),
        QString(80, u'-'),
        QStringLiteral("one ?token=<redacted>"),
        QStringLiteral("two"),
        QStringLiteral("three"),
        QString(),
        QStringLiteral("ERROR SUMMARY:"),
        QStringLiteral("(This section would contain a summary of errors if implemented)"),
        QString(),
        kRule,
        QStringLiteral("END OF DEBUG REPORT"),
        kRule,
    };
    // The report is every expected line joined by '\n', plus a final newline after the closing
    // rule.
    EXPECT_EQ(report, expected.join(u'\n') + u'\n');

    // When the newest file's contents are absent and the error text is set, the entries section
    // shows the error and the file path in place of log lines. Empty app and platform info are
    // accepted.
    const QString unreadable = LogExportService::buildReport(
        {}, {}, generated, files, {QStringLiteral("/d/logs/kestrine.log"), std::nullopt, QStringLiteral("denied")});
    EXPECT_TRUE(unreadable.contains(QStringLiteral("\n--------------------------------------------------------------------------------\n"
                                                   "Error reading log entries: denied\n"
                                                   "Log file path: /d/logs/kestrine.log\n\nERROR SUMMARY:\n")));
}

// With no log files, the export logs one warning, writes no report and never calls the share
// callback.
TEST(LogExport, WithoutLogFilesWarnsAndWritesNoReport)
{
    test::TempDataDir dir;
    TemporaryDirectoryScope temporary;
    test::LogCapture capture;
    QObject screen;
    bool shared = false;
    test::runTask(LogExportService::exportLogsForDeveloper(
        &screen, [&shared](QStringList) -> QCoro::Task<> {
            shared = true;
            co_return;
        }));
    EXPECT_EQ(capture.messages(LogLevel::Warning), QStringList{QStringLiteral("No log files found to export")});
    EXPECT_FALSE(QFile::exists(temporary.reportPath()));
    EXPECT_FALSE(shared);
}

// The older file is 60 s older. "new line &key=x1\n" is 17 bytes, and 17/1024 = 0.017 rounds to
// "0.02 KB". "old\n" is 4 bytes, giving "0.00 KB".
TEST(LogExport, ReportIsWrittenAndSharedWhileTheScreenIsShown)
{
    test::TempDataDir dir;
    TemporaryDirectoryScope temporary;
    const QDateTime now = QDateTime::currentDateTime();
    writeFile(dir.filePath(QStringLiteral("logs/kestrine_1.log")), "old\n", now.addSecs(-60));
    writeFile(dir.filePath(QStringLiteral("logs/kestrine.log")), "new line &key=x1\n", now);
    test::LogCapture capture;
    auto screen = std::make_unique<QObject>();
    QStringList shared;
    const ShareFiles share = [&shared](QStringList paths) -> QCoro::Task<> {
        shared = paths;
        co_return;
    };

    test::runTask(LogExportService::exportLogsForDeveloper(screen.get(), share));
    EXPECT_EQ(shared, QStringList{temporary.reportPath()});
    const QString report = QString::fromUtf8(readAll(temporary.reportPath()));
    const qsizetype newer = report.indexOf(QStringLiteral("- kestrine.log: 0.02 KB, Last modified: "));
    const qsizetype older = report.indexOf(QStringLiteral("- kestrine_1.log: 0.00 KB, Last modified: "));
    EXPECT_GE(newer, 0);
    // The newer file's summary line comes first, so the summary is ordered by modification time,
    // newest first.
    EXPECT_GT(older, newer);
    // Only the newest file's single line appears between the dashed rule and ERROR SUMMARY, with
    // its key value redacted. The older file's "old" line is not included.
    EXPECT_TRUE(report.contains(QString(80, u'-') + QStringLiteral("\nnew line &key=<redacted>\n\nERROR SUMMARY:")));
    EXPECT_EQ(capture.messages(LogLevel::Info),
              (QStringList{QStringLiteral("Starting log export for developer"),
                           QStringLiteral("Log export completed successfully")}));

    // The screen goes away: the report is written again, nothing is shown.
    shared.clear();
    QFile::remove(temporary.reportPath());
    // The QPointer turns null when reset() deletes the object. The export still writes the report
    // but skips the share, so shared stays empty.
    QPointer<QObject> gone = screen.get();
    screen.reset();
    test::runTask(LogExportService::exportLogsForDeveloper(gone, share));
    EXPECT_TRUE(QFile::exists(temporary.reportPath()));
    EXPECT_TRUE(shared.isEmpty());
}

// A share callback that throws leads to one Severe record with the exception text, and the same
// IoError propagates to the caller.
TEST(LogExport, FailedShareIsLoggedAndPassedOn)
{
    test::TempDataDir dir;
    TemporaryDirectoryScope temporary;
    writeFile(dir.filePath(QStringLiteral("logs/kestrine.log")), "x\n", QDateTime::currentDateTime());
    test::LogCapture capture;
    QObject screen;
    EXPECT_THROW(test::runTask(LogExportService::exportLogsForDeveloper(
                     &screen, [](QStringList) -> QCoro::Task<> {
                         // The co_return below makes this lambda a coroutine, so the throw
                         // surfaces when the task runs, not when the lambda is called.
                         throw IoError(QStringLiteral("dialog failed"));
                         co_return;
                     })),
                 IoError);
    EXPECT_EQ(capture.messages(LogLevel::Severe),
              QStringList{QStringLiteral("Error exporting logs: dialog failed")});
}

// Both the current file and a rotated one are deleted, leaving the logs folder with no files.
TEST(LogExport, ClearAllLogsDeletesTheLogFiles)
{
    test::TempDataDir dir;
    writeFile(dir.filePath(QStringLiteral("logs/kestrine.log")), "x\n", QDateTime::currentDateTime());
    writeFile(dir.filePath(QStringLiteral("logs/kestrine_2.log")), "y\n", QDateTime::currentDateTime());
    test::runTask(LogExportService::clearAllLogs());
    EXPECT_TRUE(QDir(dir.filePath(QStringLiteral("logs"))).entryList(QDir::Files).isEmpty());
}
