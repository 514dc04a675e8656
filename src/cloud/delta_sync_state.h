#pragma once

#include "foundation/clock.h"

#include <QSet>
#include <QString>

#include <chrono>
#include <optional>

namespace kestrine {

// The cursor of a delta pull and the ids whose push must be retried. A delta is asked for only
// while a full pull happened less than maxCursorAge ago and a server time is known.
class DeltaSyncState
{
public:
    static constexpr std::chrono::seconds kDefaultMaxCursorAge{21'600};

    explicit DeltaSyncState(std::chrono::seconds maxCursorAge = kDefaultMaxCursorAge)
        : _maxCursorAge(maxCursorAge)
    {
    }

    [[nodiscard]] std::optional<QString> since() const;
    void recordResponse(bool delta, const std::optional<QString> &serverTime);
    void upsertResult(const QString &id, bool ok);
    void deleteResult(const QString &id, bool ok);
    void reset();

    [[nodiscard]] const std::optional<QString> &serverTime() const { return _serverTime; }
    [[nodiscard]] const std::optional<Micros> &lastFullPullAt() const { return _lastFullPullAt; }
    QSet<QString> failedUpserts;
    QSet<QString> failedDeletes;

private:
    std::chrono::seconds _maxCursorAge;
    std::optional<QString> _serverTime;
    std::optional<Micros> _lastFullPullAt;
};

} // namespace kestrine
