/*
 * Builds ids from the shared clock and the global random generator. The time part grows with the
 * clock, and the four random digits make two ids created in the same millisecond unlikely to
 * match.
 */
#include "gamedata/selection_id.h"

#include "foundation/clock.h"

#include <QRandomGenerator>

namespace kestrine {

namespace {

QChar randomBase36Digit()
{
    static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    // bounded(36) yields 0 to 35, one index for each digit character.
    return QLatin1Char(kDigits[QRandomGenerator::global()->bounded(36)]);
}

} // namespace

QString generateUniqueId()
{
    QString id = QString::number(clock().nowMillis(), 36);
    id.reserve(id.size() + 6);
    id.append(QLatin1Char('-'));
    id.append(randomBase36Digit());
    id.append(randomBase36Digit());
    id.append(QLatin1Char('-'));
    id.append(randomBase36Digit());
    id.append(randomBase36Digit());
    return id;
}

} // namespace kestrine
