#pragma once

#include "foundation/clock.h"

#include <QDateTime>
#include <QString>
#include <QStringView>

#include <compare>
#include <cstdint>
#include <optional>

namespace kestrine {

// An instant exact to the microsecond, marked as UTC or local time. The mark only decides how the
// instant is written; two timestamps compare by instant first.
class Timestamp final
{
public:
    enum class Zone { Utc, Local };

    constexpr Timestamp() = default;
    constexpr Timestamp(Micros sinceEpoch, Zone zone)
        : _sinceEpoch(sinceEpoch)
        , _zone(zone)
    {
    }

    static constexpr Timestamp utc(Micros sinceEpoch) { return {sinceEpoch, Zone::Utc}; }
    static constexpr Timestamp local(Micros sinceEpoch) { return {sinceEpoch, Zone::Local}; }
    // The installed clock's time.
    static Timestamp now(Zone zone = Zone::Local);
    // Millisecond precision, as QDateTime holds it; the zone follows the time spec (UTC or local).
    static Timestamp fromDateTime(const QDateTime &dateTime);

    [[nodiscard]] constexpr Micros sinceEpoch() const { return _sinceEpoch; }
    [[nodiscard]] constexpr std::int64_t microsSinceEpoch() const { return _sinceEpoch.count(); }
    [[nodiscard]] std::int64_t millisSinceEpoch() const;
    [[nodiscard]] constexpr bool isUtc() const { return _zone == Zone::Utc; }
    [[nodiscard]] constexpr Zone zone() const { return _zone; }
    [[nodiscard]] constexpr Timestamp toUtc() const { return {_sinceEpoch, Zone::Utc}; }
    [[nodiscard]] constexpr Timestamp toLocal() const { return {_sinceEpoch, Zone::Local}; }

    // For display only: QDateTime drops the microseconds.
    [[nodiscard]] QDateTime toDateTime() const;

    // 2026-03-01T09:05:07.042 (local) or 2026-03-01T09:05:07.042517Z (UTC): milliseconds always,
    // microseconds only when not zero, "Z" for UTC.
    [[nodiscard]] QString toIsoString() const;

    // Reads a date ("2026-03-01") or a date and time with "T" or a blank between, optional seconds
    // and fraction (digits beyond the sixth are dropped), and an optional "Z" or offset (+01:00,
    // +0100, +01). Without a zone the time is local; with one it is UTC. Null for other text.
    static std::optional<Timestamp> parseIso(QStringView text);

    constexpr auto operator<=>(const Timestamp &) const = default;

private:
    Micros _sinceEpoch{0};
    Zone _zone = Zone::Utc;
};

} // namespace kestrine
