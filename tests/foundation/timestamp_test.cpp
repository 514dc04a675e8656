/*
 * Tests Timestamp text in and out: UTC values are written with a Z, local ones without, and
 * parseIso reads several ISO forms into the same instant. The last test installs a ManualClock so
 * now() returns a known value, then checks ordering and millisecond conversion.
 */
#include "foundation/timestamp.h"

#include "support/manual_clock.h"

#include <gtest/gtest.h>

using namespace kestrine;

TEST(Timestamp, WritesUtcWithMillisecondsAlwaysAndMicrosecondsWhenNotZero)
{
    struct Case
    {
        const char *name;
        std::int64_t micros;
        QString expected;
    };
    // Three fraction digits are always written, and six when the microseconds are not whole
    // milliseconds; -1 microsecond lands on the last microsecond of 1969, not on the epoch.
    const Case cases[] = {
        {"epoch", 0, QStringLiteral("1970-01-01T00:00:00.000Z")},
        {"milliseconds only", 1'772'355'907'042'000, QStringLiteral("2026-03-01T09:05:07.042Z")},
        {"microseconds", 1'772'355'907'042'517, QStringLiteral("2026-03-01T09:05:07.042517Z")},
        {"one microsecond", 1, QStringLiteral("1970-01-01T00:00:00.000001Z")},
        {"before the epoch", -1, QStringLiteral("1969-12-31T23:59:59.999999Z")},
        {"leap day", 951'782'400'000'000, QStringLiteral("2000-02-29T00:00:00.000Z")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Timestamp::utc(Micros{c.micros}).toIsoString(), c.expected);
    }
}

TEST(Timestamp, LocalTextHasNoDesignatorAndMatchesTheLocalCalendar)
{
    const Timestamp local = Timestamp::local(Micros{1'772'355'907'042'517});
    // The expected text is Qt's local rendering of the milliseconds with the remaining 517
    // microseconds appended and no zone designator.
    const QString expected =
        QDateTime::fromMSecsSinceEpoch(1'772'355'907'042, Qt::LocalTime)
            .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"))
        + QStringLiteral("517");
    EXPECT_EQ(local.toIsoString(), expected);
    // Reading that text back gives an equal local timestamp.
    EXPECT_EQ(Timestamp::parseIso(expected), local);
}

TEST(Timestamp, ReadsIsoTexts)
{
    struct Case
    {
        const char *name;
        QString text;
        std::optional<Timestamp> expected;
    };
    // An offset is subtracted to reach UTC, so 10:05:07+01:00 is 09:05:07Z; the offset colon, the
    // seconds and the T separator are optional, and fraction digits past six are cut off, not
    // rounded (0425179 gives 042517). Impossible calendar values, hour 24 and trailing text give
    // nullopt.
    const Case cases[] = {
        {"utc with microseconds", QStringLiteral("2026-03-01T09:05:07.042517Z"),
         Timestamp::utc(Micros{1'772'355'907'042'517})},
        {"utc milliseconds", QStringLiteral("2026-03-01T09:05:07.042Z"),
         Timestamp::utc(Micros{1'772'355'907'042'000})},
        {"digits beyond microseconds dropped", QStringLiteral("2026-03-01T09:05:07.0425179Z"),
         Timestamp::utc(Micros{1'772'355'907'042'517})},
        {"positive offset", QStringLiteral("2026-03-01T10:05:07+01:00"),
         Timestamp::utc(Micros{1'772'355'907'000'000})},
        {"negative offset without colon", QStringLiteral("2026-03-01T04:05:07.5-0500"),
         Timestamp::utc(Micros{1'772'355'907'500'000})},
        {"blank separator", QStringLiteral("1970-01-01 00:00:01Z"), Timestamp::utc(Micros{1'000'000})},
        {"no seconds", QStringLiteral("1970-01-01T00:01Z"), Timestamp::utc(Micros{60'000'000})},
        {"not a date", QStringLiteral("yesterday"), std::nullopt},
        {"month 13", QStringLiteral("2026-13-01T00:00:00Z"), std::nullopt},
        {"February 30", QStringLiteral("2026-02-30T00:00:00Z"), std::nullopt},
        {"hour 24", QStringLiteral("2026-01-01T24:00:00Z"), std::nullopt},
        {"trailing text", QStringLiteral("2026-01-01T00:00:00Zx"), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Timestamp::parseIso(c.text), c.expected);
    }
    // Text with no time and no zone reads as local midnight.
    const auto dateOnly = Timestamp::parseIso(QStringLiteral("2026-03-01"));
    ASSERT_TRUE(dateOnly.has_value());
    EXPECT_FALSE(dateOnly->isUtc());
    EXPECT_EQ(dateOnly->toIsoString(), QStringLiteral("2026-03-01T00:00:00.000"));
}

TEST(Timestamp, NowReadsTheInstalledClockAndComparesByInstant)
{
    test::ManualClock clock(Micros{1'700'000'000'123'456});
    ScopedClockOverride clockOverride(clock);
    const Timestamp now = Timestamp::now(Timestamp::Zone::Utc);
    EXPECT_EQ(now.microsSinceEpoch(), 1'700'000'000'123'456);
    EXPECT_EQ(now.toIsoString(), QStringLiteral("2023-11-14T22:13:20.123456Z"));
    EXPECT_LT(now, Timestamp::utc(Micros{1'700'000'000'123'457}));
    EXPECT_EQ(now.millisSinceEpoch(), 1'700'000'000'123);
    // Milliseconds round toward negative infinity: -1 microsecond gives -1, not 0.
    EXPECT_EQ(Timestamp::utc(Micros{-1}).millisSinceEpoch(), -1);
}
