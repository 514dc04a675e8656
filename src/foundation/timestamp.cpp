/*
 * Converts a microsecond instant to and from ISO 8601 text and QDateTime. UTC arithmetic uses
 * std::chrono calendar days with floor division, so instants before 1970 still land on the right
 * day. Local time takes the zone offset from QDateTime at the instant, to the millisecond. Parsing
 * validates the fields first. Text without a zone resolves through QDateTime in local time, and
 * text with one is computed directly as UTC.
 */
#include "foundation/timestamp.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <chrono>

namespace kestrine {

namespace {

constexpr std::int64_t kMicrosPerMilli = 1000;
constexpr std::int64_t kMicrosPerSecond = 1'000'000;
constexpr std::int64_t kMicrosPerDay = 86'400 * kMicrosPerSecond;

// Rounds toward negative infinity rather than toward zero. For -1500 / 1000, C++ gives -1 with
// remainder -500; the signs differ, so the result becomes -2.
std::int64_t floorDiv(std::int64_t value, std::int64_t divisor)
{
    std::int64_t quotient = value / divisor;
    if ((value % divisor) != 0 && (value < 0) != (divisor < 0))
        --quotient;
    return quotient;
}

// Calendar fields of one instant; microsOfDay lies in [0, 86 400 000 000).
struct Fields
{
    int year;
    unsigned month;
    unsigned day;
    std::int64_t microsOfDay;
};

// The UTC calendar from std::chrono keeps every microsecond; local time needs the system's zone
// rules, so it shifts the instant by the zone's offset at that moment.
Fields fieldsOf(std::int64_t micros, bool utc)
{
    if (!utc) {
        // QDateTime holds milliseconds only, so the offset is looked up at the floored
        // millisecond; the microseconds themselves are kept in micros.
        const std::int64_t millis = floorDiv(micros, kMicrosPerMilli);
        const QDateTime local = QDateTime::fromMSecsSinceEpoch(millis, Qt::LocalTime);
        micros += std::int64_t(local.offsetFromUtc()) * kMicrosPerSecond;
    }
    // Floor division keeps microsOfDay non-negative: one microsecond before the epoch gives day -1
    // and microsOfDay 86 399 999 999, which is 1969-12-31 23:59:59.999999.
    const std::int64_t days = floorDiv(micros, kMicrosPerDay);
    const std::chrono::year_month_day date{std::chrono::sys_days{std::chrono::days{days}}};
    return {int(date.year()), unsigned(date.month()), unsigned(date.day()),
            micros - days * kMicrosPerDay};
}

QString padded(std::int64_t value, int width)
{
    return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0'));
}

// Days since 1970-01-01 for a proleptic Gregorian date; the caller must have checked that the date
// is valid.
std::int64_t daysFromCivil(int year, unsigned month, unsigned day)
{
    const std::chrono::year_month_day date{std::chrono::year{year}, std::chrono::month{month},
                                           std::chrono::day{day}};
    return std::chrono::sys_days{date}.time_since_epoch().count();
}

} // namespace

Timestamp Timestamp::now(Zone zone)
{
    return {clock().now(), zone};
}

Timestamp Timestamp::fromDateTime(const QDateTime &dateTime)
{
    // QDateTime has millisecond precision, so the result always has zero sub-millisecond digits.
    const Micros micros{dateTime.toMSecsSinceEpoch() * kMicrosPerMilli};
    // Every time spec other than LocalTime, including a fixed offset or a named zone, is marked
    // UTC.
    return {micros, dateTime.timeSpec() == Qt::LocalTime ? Zone::Local : Zone::Utc};
}

std::int64_t Timestamp::millisSinceEpoch() const
{
    return floorDiv(_sinceEpoch.count(), kMicrosPerMilli);
}

QDateTime Timestamp::toDateTime() const
{
    // Sub-millisecond digits are lost here; floorDiv rounds a pre-epoch instant down, never toward
    // the epoch.
    return QDateTime::fromMSecsSinceEpoch(millisSinceEpoch(),
                                          isUtc() ? Qt::UTC : Qt::LocalTime);
}

QString Timestamp::toIsoString() const
{
    const Fields f = fieldsOf(_sinceEpoch.count(), isUtc());
    const std::int64_t seconds = f.microsOfDay / kMicrosPerSecond;
    const std::int64_t fraction = f.microsOfDay % kMicrosPerSecond;
    // A negative year gets a "-" and at least four digits, so year -5 reads "-0005"; years past
    // 9999 widen beyond four digits.
    QString text = (f.year < 0 ? QStringLiteral("-") : QString()) + padded(std::abs(f.year), 4)
                   + u'-' + padded(f.month, 2) + u'-' + padded(f.day, 2) + u'T'
                   + padded(seconds / 3600, 2) + u':' + padded(seconds / 60 % 60, 2) + u':'
                   + padded(seconds % 60, 2) + u'.' + padded(fraction / kMicrosPerMilli, 3);
    // With fraction 42517 the text ends ".042" and then "517"; with 42000 it stops at ".042".
    if (fraction % kMicrosPerMilli != 0)
        text += padded(fraction % kMicrosPerMilli, 3);
    if (isUtc())
        text += u'Z';
    return text;
}

std::optional<Timestamp> Timestamp::parseIso(QStringView text)
{
    static const QRegularExpression pattern(QStringLiteral(
        "^([+-]?\\d{4,6})-(\\d{2})-(\\d{2})"
        "(?:[T ](\\d{2}):(\\d{2})(?::(\\d{2})(?:[.,](\\d+))?)?)?"
        "(?:(Z|z)|([+-])(\\d{2})(?::?(\\d{2}))?)?$"));
    const QRegularExpressionMatch match = pattern.match(text.toString());
    if (!match.hasMatch())
        return std::nullopt;
    // QString's toInt accepts a leading "+" or "-", so "+2026" and "-0044" both read as years.
    // Groups that did not match are empty and read as 0, so a bare date means midnight.
    const int year = match.capturedView(1).toInt();
    const int month = match.capturedView(2).toInt();
    const int day = match.capturedView(3).toInt();
    const int hours = match.capturedView(4).toInt();
    const int minutes = match.capturedView(5).toInt();
    const int seconds = match.capturedView(6).toInt();
    const std::chrono::year_month_day date{std::chrono::year{year}, std::chrono::month(month),
                                           std::chrono::day(day)};
    // date.ok() rejects days past the month's end, such as February 30; the pattern already forces
    // two digits, so only the upper bounds need checking.
    if (!date.ok() || hours > 23 || minutes > 59 || seconds > 59)
        return std::nullopt;

    std::int64_t fraction = 0;
    // The fraction is cut or padded to six digits: ".5" gives 500000 µs, and ".1234567" gives
    // 123456.
    const QString digits = match.captured(7).left(6).leftJustified(6, u'0');
    if (match.capturedLength(7) > 0)
        fraction = digits.toLongLong();

    const std::int64_t secondsOfDay = hours * 3600 + minutes * 60 + seconds;
    const bool hasZone = match.capturedLength(8) > 0 || match.capturedLength(9) > 0;
    if (!hasZone) {
        // Local time goes through QDateTime so the zone's offset for that date applies; the
        // fraction is added afterwards because QTime is built without it.
        const QDateTime local(QDate(year, month, day), QTime(hours, minutes, seconds),
                              Qt::LocalTime);
        if (!local.isValid())
            return std::nullopt;
        return Timestamp::local(Micros{local.toMSecsSinceEpoch() * kMicrosPerMilli + fraction});
    }
    std::int64_t offsetSeconds = 0;
    // With only "Z" the offset stays 0. With "+01" or "+0100", the minutes read as 0 or as given.
    if (match.capturedLength(9) > 0) {
        const int offsetHours = match.capturedView(10).toInt();
        const int offsetMinutes = match.capturedView(11).toInt();
        if (offsetHours > 23 || offsetMinutes > 59)
            return std::nullopt;
        offsetSeconds = (offsetHours * 3600 + offsetMinutes * 60)
                        * (match.capturedView(9) == u"-" ? -1 : 1);
    }
    // The offset is subtracted to reach UTC: "2026-03-01T09:00+01:00" gives 32 400 − 3 600 = 28
    // 800 seconds, which is 08:00Z.
    const std::int64_t micros = daysFromCivil(year, month, day) * kMicrosPerDay
                                + (secondsOfDay - offsetSeconds) * kMicrosPerSecond + fraction;
    return Timestamp::utc(Micros{micros});
}

} // namespace kestrine
