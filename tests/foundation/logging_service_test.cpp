/*
 * Tests for LogFileWriter and LoggingService against real files in a TempDataDir. Records reach
 * the file asynchronously, so tests poll with waitUntil until the writer is idle or until the
 * manual clock holds one pending wait. The cases cover batching of a burst, rotation at
 * kRotationSize, switching off after a failed append, retrying when the file cannot be created,
 * LoggingService start-up, export and clearing, and LogSummary text. Timing-dependent steps
 * install a ManualClock so delays advance only when a test calls advance.
 */
#include "foundation/logging_service.h"

#include "foundation/log_file_writer.h"
#include "support/log_capture.h"
#include "support/manual_clock.h"
#include "support/task_runner.h"
#include "support/temp_data_dir.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

using namespace kestrine;
using namespace std::chrono_literals;

namespace {

// Returns an empty array when the file cannot be opened, so a missing file compares as empty.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates parent folders and replaces any existing contents. A failing ASSERT returns from this
// helper, not from the test.
void writeFile(const QString &path, const QByteArray &contents)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(contents);
}

// Lets pool threads and queued resumptions run until the condition holds.
template <typename Condition>
bool waitUntil(Condition condition)
{
    // Gives up after 5000 ms so a condition that never holds fails the caller's ASSERT instead of
    // hanging. Each round processes events for 1 ms.
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > 5000)
            return false;
        test::processEvents(1);
    }
    return true;
}

class LogFileWriterTest : public ::testing::Test
{
protected:
    QString logs() const { return _dir.filePath(QStringLiteral("logs")); }
    QString logFile(const QString &name) const { return logs() + u'/' + name; }

    // Runs start() to completion and expects it to report success before handing the writer to the
    // test.
    std::shared_ptr<LogFileWriter> startWriter()
    {
        auto writer = std::make_shared<LogFileWriter>(logs());
        EXPECT_TRUE(test::runTask(writer->start()));
        return writer;
    }

    test::TempDataDir _dir;
};

} // namespace

// 200 records are expected as 200 lines in order. appendCount of at most 5 shows that the records
// were batched.
TEST_F(LogFileWriterTest, BurstIsWrittenInOrderInFewAppendsWithASizeCheckEveryHundredRecords)
{
    auto writer = startWriter();
    test::LogCapture capture;
    const Logger logger(QStringLiteral("Burst"));
    for (int i = 0; i < 200; ++i)
        logger.info(QStringLiteral("line %1").arg(i));
    ASSERT_TRUE(waitUntil([&] { return writer->isIdle(); }));

    const QStringList lines =
        QString::fromUtf8(readAll(logFile(QStringLiteral("kestrine.log")))).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 200);
    for (int i = 0; i < 200; ++i)
        EXPECT_TRUE(lines[i].endsWith(QStringLiteral(" [INFO] Burst: line %1").arg(i))) << lines[i].toStdString();
    // Records whose sequence number is a multiple of 100 trigger a size check. Any 200 consecutive
    // numbers hold exactly two such multiples, so the expected count is 2.
    EXPECT_LE(writer->appendCount(), 5);
    int multiples = 0;
    for (const LogRecord &record : capture.records())
        multiples += record.sequenceNumber % 100 == 0 ? 1 : 0;
    EXPECT_EQ(writer->sizeCheckCount(), multiples);
    EXPECT_EQ(multiples, 2);
}

// A file of exactly kRotationSize bytes survives start. At kRotationSize + 1 bytes, rotation
// shifts the current file to _1, _1 to _2 and _2 to _3, and drops the old _3, leaving four files.
TEST_F(LogFileWriterTest, FileOfExactlyTheLimitIsKeptAndOneByteMoreRotates)
{
    test::ManualClock clock;
    ScopedClockOverride clockOverride(clock);
    writeFile(logFile(QStringLiteral("kestrine.log")), QByteArray(LogFileWriter::kRotationSize, 'a'));
    writeFile(logFile(QStringLiteral("kestrine_1.log")), "one");
    writeFile(logFile(QStringLiteral("kestrine_2.log")), "two");
    writeFile(logFile(QStringLiteral("kestrine_3.log")), "three");

    auto writer = startWriter();
    EXPECT_EQ(QFileInfo(logFile(QStringLiteral("kestrine.log"))).size(), LogFileWriter::kRotationSize);
    EXPECT_EQ(readAll(logFile(QStringLiteral("kestrine_1.log"))), QByteArray("one"));

    writeFile(logFile(QStringLiteral("kestrine.log")), QByteArray(LogFileWriter::kRotationSize + 1, 'b'));
    // Rotation waits 100 ms on the manual clock first, so the oversized file is still untouched
    // until advance releases the wait.
    auto check = writer->rotateIfNeeded();
    ASSERT_TRUE(waitUntil([&] { return clock.pendingCount() == 1; }));
    EXPECT_EQ(QFileInfo(logFile(QStringLiteral("kestrine.log"))).size(), LogFileWriter::kRotationSize + 1);
    clock.advance(100ms);
    test::runTask(std::move(check));

    EXPECT_EQ(QFileInfo(logFile(QStringLiteral("kestrine.log"))).size(), 0);
    EXPECT_EQ(QFileInfo(logFile(QStringLiteral("kestrine_1.log"))).size(), LogFileWriter::kRotationSize + 1);
    EXPECT_EQ(readAll(logFile(QStringLiteral("kestrine_2.log"))), QByteArray("one"));
    EXPECT_EQ(readAll(logFile(QStringLiteral("kestrine_3.log"))), QByteArray("two"));
    EXPECT_EQ(QDir(logs()).entryList(QDir::Files).size(), 4);

    const Logger logger(QStringLiteral("After"));
    logger.warning(QStringLiteral("next"));
    ASSERT_TRUE(waitUntil([&] { return writer->isIdle(); }));
    EXPECT_TRUE(readAll(logFile(QStringLiteral("kestrine.log"))).endsWith(" [WARNING] After: next\n"));
}

TEST_F(LogFileWriterTest, FailedAppendSwitchesFileLoggingOff)
{
    // A directory in place of the file: it exists, but nothing can be appended to it.
    ASSERT_TRUE(QDir().mkpath(logFile(QStringLiteral("kestrine.log"))));
    auto writer = startWriter();
    EXPECT_TRUE(writer->isActive());
    // The append fails, writer becomes inactive, and a later record leaves it idle at once because
    // nothing is queued.
    Logger(QStringLiteral("Probe")).info(QStringLiteral("lost"));
    ASSERT_TRUE(waitUntil([&] { return writer->isIdle(); }));
    EXPECT_FALSE(writer->isActive());
    Logger(QStringLiteral("Probe")).info(QStringLiteral("ignored"));
    EXPECT_TRUE(writer->isIdle());
}

// start creates the logs folder and an empty current file.
TEST_F(LogFileWriterTest, MissingFileIsCreatedWithItsDirectory)
{
    auto writer = startWriter();
    EXPECT_TRUE(QFileInfo(logFile(QStringLiteral("kestrine.log"))).isFile());
}

// The service is process-wide, so shutdown first gives a clean start. Six lines are expected: two
// initialization lines, one info line, then the severe line plus its unprefixed Error and
// StackTrace lines. This shows the second initialize added nothing.
TEST(LoggingService, InitializeWritesToTheLogFileAndExportsAndClearsIt)
{
    test::TempDataDir dir;
    LoggingService::shutdown();
    LoggingService::initialize();
    LoggingService::initialize();
    ASSERT_TRUE(waitUntil([] { return LoggingService::fileWriter() != nullptr; }));
    auto writer = LoggingService::fileWriter();
    LoggingService::info(QStringLiteral("[Probe] fetching https://h/x?api_key=s3cret&v=1"));
    LoggingService::error(QStringLiteral("[Probe] failed"), QStringLiteral("GET /y?token=abc"),
                          QStringLiteral("#0 frame"));
    ASSERT_TRUE(waitUntil([&] { return writer->isIdle(); }));

    const QString path = dir.filePath(QStringLiteral("logs/kestrine.log"));
    const QString text = QString::fromUtf8(readAll(path));
    const QStringList lines = text.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 6) << text.toStdString();
    EXPECT_TRUE(lines[0].endsWith(
        QStringLiteral(" [INFO] Kestrine: Logging initialized with debug=false, release=true")));
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral(" [INFO] Kestrine: File logging initialized at: ") + path));
    EXPECT_TRUE(lines[2].endsWith(QStringLiteral("fetching https://h/x?api_key=<redacted>&v=1")));
    EXPECT_TRUE(lines[3].endsWith(QStringLiteral(" [SEVERE] Kestrine: [Probe] failed")));
    EXPECT_EQ(lines[4], QStringLiteral("Error: GET /y?token=<redacted>"));
    EXPECT_EQ(lines[5], QStringLiteral("StackTrace: #0 frame"));

    // Only the two regular .log files are exported, newest first; the .txt file and the folder
    // named old.log are left out.
    writeFile(dir.filePath(QStringLiteral("logs/notes.txt")), "x");
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("logs/old.log"))));
    writeFile(dir.filePath(QStringLiteral("logs/kestrine_1.log")), "older");
    QFile older(dir.filePath(QStringLiteral("logs/kestrine_1.log")));
    ASSERT_TRUE(older.open(QIODevice::ReadWrite));
    // The rotated file gets a modification time one day old so the newest-first order is fixed.
    older.setFileTime(QDateTime::currentDateTime().addDays(-1), QFileDevice::FileModificationTime);
    older.close();
    const QList<QFileInfo> files = test::runTask(LoggingService::exportLogFiles());
    ASSERT_EQ(files.size(), 2);
    EXPECT_EQ(files[0].fileName(), QStringLiteral("kestrine.log"));
    EXPECT_EQ(files[1].fileName(), QStringLiteral("kestrine_1.log"));

    // clearLogs deletes the rotated file and logs one info line. That line is then appended to a
    // freshly created current file.
    test::LogCapture capture;
    test::runTask(LoggingService::clearLogs());
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("logs/kestrine_1.log"))));
    EXPECT_EQ(capture.messages(LogLevel::Info), QStringList{QStringLiteral("All log files cleared")});
    ASSERT_TRUE(waitUntil([&] { return writer->isIdle(); }));
    // The next append creates the current file again.
    EXPECT_TRUE(readAll(path).endsWith("All log files cleared\n"));
    LoggingService::shutdown();
}

// A missing logs folder yields an empty list, not an error.
TEST(LoggingService, ExportWithoutLogsDirectoryIsEmpty)
{
    test::TempDataDir dir;
    EXPECT_TRUE(test::runTask(LoggingService::exportLogFiles()).isEmpty());
}

// Up to five items are listed with "(N items)"; beyond five, the first five are followed by "..."
// and "(N total)". log() emits at Fine, so only the call made while the root level is Fine is
// captured.
TEST(LogSummary, Text)
{
    LogSummary none = LoggingService::summary(QStringLiteral("Loaded"));
    EXPECT_EQ(none.text(), QStringLiteral("0 items"));
    LogSummary two(QStringLiteral("Loaded"));
    two.add(QStringLiteral("a"));
    two.add(QStringLiteral("b"));
    EXPECT_EQ(two.text(), QStringLiteral("a, b (2 items)"));
    LogSummary seven(QStringLiteral("Loaded"));
    for (const char *item : {"a", "b", "c", "d", "e", "f", "g"})
        seven.add(QString::fromLatin1(item));
    EXPECT_EQ(seven.text(), QStringLiteral("a, b, c, d, e... (7 total)"));
    EXPECT_EQ(seven.count(), 7);

    Logger::setRootLevel(LogLevel::Fine);
    test::LogCapture capture;
    seven.log();
    // The root level is set back to Info so later tests keep the default filtering.
    Logger::setRootLevel(LogLevel::Info);
    seven.log();
    EXPECT_EQ(capture.messages(LogLevel::Fine),
              QStringList{QStringLiteral("Loaded: a, b, c, d, e... (7 total)")});
}

// The logs path is a plain file, so the folder cannot be made. start tries three times, with waits
// of 100 ms and then 200 ms on the manual clock.
TEST_F(LogFileWriterTest, FileThatCannotBeCreatedIsTriedThreeTimesThenLoggingStaysOff)
{
    test::ManualClock clock;
    ScopedClockOverride clockOverride(clock);
    // A plain file where the logs directory should be.
    writeFile(logs(), "not a directory");
    auto writer = std::make_shared<LogFileWriter>(logs());
    auto start = writer->start();
    ASSERT_TRUE(waitUntil([&] { return clock.pendingCount() == 1; }));
    clock.advance(100ms);
    ASSERT_TRUE(waitUntil([&] { return clock.pendingCount() == 1; }));
    // After 199 of the 200 ms the wait is still pending. The last 1 ms lets the third attempt
    // fail, so start returns false and the writer stays inactive.
    clock.advance(199ms);
    EXPECT_EQ(clock.pendingCount(), 1U);
    clock.advance(1ms);
    EXPECT_FALSE(test::runTask(std::move(start)));
    EXPECT_FALSE(writer->isActive());
}
