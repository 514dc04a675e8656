/*
 * Tests for the logging core: redactSecrets masking secret query values, Logger filtering and the
 * fields it fills in each record, and the line layout from formatLogLine. The redaction cases are
 * a table run in a loop, and SCOPED_TRACE names the failing case. The clock is replaced by a
 * manual one where timestamps must be compared exactly.
 */
#include "foundation/logger.h"

#include "foundation/errors.h"
#include "foundation/log_file_writer.h"
#include "support/log_capture.h"
#include "support/manual_clock.h"

#include <gtest/gtest.h>

using namespace kestrine;

TEST(Redaction, SecretQueryValuesAreMasked)
{
    struct Case
    {
        const char *name;
        QString input;
        QString expected;
    };
    // Taken together, the cases show the rules. A name is masked only right after '?' or '&' and
    // only when it exactly matches one of the listed names, in any case. The value must be
    // non-empty. The value ends at '&', '#', a quote, a bracket, a parenthesis or white space.
    const Case cases[] = {
        {"key followed by another parameter",
         QStringLiteral("https://h/a?key=abc123&page=2"),
         QStringLiteral("https://h/a?key=<redacted>&page=2")},
        {"upper-case API_KEY after question mark", QStringLiteral("GET /x?API_KEY=S3cr3t done"),
         QStringLiteral("GET /x?API_KEY=<redacted> done")},
        {"idtoken ends at number sign", QStringLiteral("u?a=1&idtoken=eyJ.x#frag"),
         QStringLiteral("u?a=1&idtoken=<redacted>#frag")},
        {"every name", QStringLiteral("?api_key=1&apikey=2&access_token=3&refresh_token=4&id_token=5&token=6"),
         QStringLiteral("?api_key=<redacted>&apikey=<redacted>&access_token=<redacted>&refresh_token="
                        "<redacted>&id_token=<redacted>&token=<redacted>")},
        {"value ends at quote, bracket and parenthesis",
         QStringLiteral("('u?token=a') [u?token=b] \"u?token=c\""),
         QStringLiteral("('u?token=<redacted>') [u?token=<redacted>] \"u?token=<redacted>\"")},
        {"name only ends in key", QStringLiteral("u?monkey=banana&xtoken=1"),
         QStringLiteral("u?monkey=banana&xtoken=1")},
        {"key not after ? or &", QStringLiteral("config key=value"), QStringLiteral("config key=value")},
        {"empty token value", QStringLiteral("u?token=&a=1"), QStringLiteral("u?token=&a=1")},
        {"no equals sign", QStringLiteral("plain text ?key"), QStringLiteral("plain text ?key")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(redactSecrets(c.input), c.expected);
    }
}

// The Fine message is built by a lambda that never runs, because Fine is below the root level, so
// built stays false and only two records are captured.
TEST(Logger, RecordsPassTheRootLevelAndCarryRedactedErrors)
{
    test::ManualClock clock;
    // Records then take their time from the manual clock, so info.time can be compared exactly
    // with clock.now().
    ScopedClockOverride clockOverride(clock);
    test::LogCapture capture;
    const Logger logger(QStringLiteral("Probe"));
    bool built = false;
    logger.fine([&built] {
        built = true;
        return QStringLiteral("never");
    });
    logger.info(QStringLiteral("fetch u?key=1"));
    logger.severe(QStringLiteral("failed"), IoError(QStringLiteral("GET u?token=abc failed")));
    EXPECT_FALSE(built);
    ASSERT_EQ(capture.records().size(), 2U);
    const LogRecord &info = capture.records()[0];
    const LogRecord &severe = capture.records()[1];
    EXPECT_EQ(info.message, QStringLiteral("fetch u?key=<redacted>"));
    EXPECT_EQ(info.loggerName, QStringLiteral("Probe"));
    EXPECT_EQ(info.time.sinceEpoch(), clock.now());
    // Sequence numbers rise by one per emitted record. The error text of a record is redacted like
    // its message.
    EXPECT_EQ(severe.sequenceNumber, info.sequenceNumber + 1);
    EXPECT_EQ(severe.error, QStringLiteral("GET u?token=<redacted> failed"));
}

// Layout: local ISO time, level in brackets, logger name and message, then optional "Error:" and
// "StackTrace:" lines, each ending in a newline.
TEST(LogLine, Format)
{
    const Micros micros{1'772'355'907'042'517};
    LogRecord record{LogLevel::Severe,
                     QStringLiteral("Saving failed"),
                     QStringLiteral("Kestrine"),
                     Timestamp::utc(micros),
                     7,
                     QStringLiteral("disk full"),
                     QStringLiteral("#0 main")};
    const QString localTime = Timestamp::local(micros).toIsoString();
    // With a sub-millisecond part of 517 µs, all six fractional digits are printed.
    EXPECT_TRUE(localTime.endsWith(QStringLiteral(".042517")));
    EXPECT_EQ(formatLogLine(record), localTime
                                         + QStringLiteral(" [SEVERE] Kestrine: Saving failed\n"
                                                          "Error: disk full\nStackTrace: #0 main\n"));
    // With the error and stack trace cleared, the record is a single line.
    record.level = LogLevel::Warning;
    record.error.reset();
    record.stackTrace.reset();
    record.time = Timestamp::utc(Micros{1'772'355'907'042'000});
    EXPECT_EQ(formatLogLine(record), Timestamp::local(record.time.sinceEpoch()).toIsoString()
                                         + QStringLiteral(" [WARNING] Kestrine: Saving failed\n"));
    // 1'772'355'907'042'000 µs is exactly 1'772'355'907'042 ms, so with zero sub-millisecond
    // digits the line starts with a three-digit fraction followed by a space.
    EXPECT_TRUE(formatLogLine(record).startsWith(
        QDateTime::fromMSecsSinceEpoch(1'772'355'907'042, Qt::LocalTime)
            .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz "))));
}
