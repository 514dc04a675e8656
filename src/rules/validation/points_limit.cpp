/*
 * Reads a list's points limit from wherever its game profile places it: a stored "pts" cost limit,
 * or the Battle Size pick's child name. It also keeps the stored limit in line with the game
 * data's default and formats a points label.
 */
#include "rules/validation/points_limit.h"

#include "rules/engine/roster_access.h"

#include "foundation/pattern.h"
#include "gamedata/game_profile.h"

#include <cmath>

namespace kestrine {

namespace {

// Only profiles whose limit source is the game data use stored cost limits at all.
bool takesLimitFromGameData(const QString &gameSystemId)
{
    return GameProfiles::forSystemId(gameSystemId).pointsLimitSource == PointsLimitSource::gameData;
}

// A whole number, or failing that a decimal number; none when the text reads as neither.
std::optional<double> readNumber(const QString &text)
{
    const QString trimmed = text.trimmed();
    bool ok = false;
    // Whole numbers are tried first, so "1000" is read exactly. Text such as "999.5" falls through
    // to the decimal reading.
    const qlonglong whole = trimmed.toLongLong(&ok);
    if (ok)
        return double(whole);
    const double real = trimmed.toDouble(&ok);
    // A decimal reading can be infinite or not a number, which llround could not turn into a
    // count, so those readings are refused.
    if (ok && std::isfinite(real))
        return real;
    return std::nullopt;
}

const QRegularExpression &pointCap()
{
    // Captures the digits and commas after an opening parenthesis, case-insensitively: "Strike
    // Force (2,000 Points)" gives "2,000". The pattern is compiled once and shared.
    static const QRegularExpression pattern =
        compilePattern(u"\\(\\s*([\\d,]+)\\s*point", QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

} // namespace

namespace PointsLimit {

std::optional<qint64> forList(const ArmyList &list)
{
    switch (GameProfiles::forSystemId(list.gameSystemId).pointsLimitSource) {
    case PointsLimitSource::battleSizeName:
        return BattleSizePoints::limitFor(list.forces());
    case PointsLimitSource::gameData:
        return storedOn(list);
    case PointsLimitSource::none:
        break;
    }
    return std::nullopt;
}

std::optional<qint64> storedOn(const ArmyList &list)
{
    return fromCostLimits(list.gameSystemId, list.costLimits);
}

// "999.5" gives 1000. A "pts" limit reading as 0, negative or non-numeric is passed over for the
// next "pts" limit.
std::optional<qint64> fromCostLimits(const QString &gameSystemId, const std::vector<CostLimit> &costLimits)
{
    if (!takesLimitFromGameData(gameSystemId))
        return std::nullopt;
    for (const auto &limit : costLimits) {
        if (limit.name != u"pts")
            continue;
        const auto value = readNumber(limit.value);
        if (value && *value > 0)
            return std::llround(*value);
    }
    return std::nullopt;
}

std::vector<CostLimit> rosterLimitsFor(const QString &gameSystemId, const GameSystem *gameSystem)
{
    if (!takesLimitFromGameData(gameSystemId) || !gameSystem)
        return {};
    for (const auto &costType : gameSystem->costTypes) {
        // Only the first "pts" cost type with a default limit counts; its value is rounded before
        // being stored as text.
        if (costType->name == u"pts" && costType->defaultCostLimit)
            return {CostLimit{costType->id, costType->name,
                              QString::number(std::llround(*costType->defaultCostLimit))}};
    }
    return {};
}

bool syncRosterLimits(ArmyList &list, const GameSystem *gameSystem)
{
    const std::vector<CostLimit> wanted = rosterLimitsFor(list.gameSystemId, gameSystem);
    if (wanted.empty())
        return false;
    const auto current = storedOn(list);
    const auto wantedValue = readNumber(wanted.front().value);
    // Nothing changes when the stored limit already equals the wanted one. A list with no stored
    // limit compares as different and receives it.
    if (wantedValue && current == std::llround(*wantedValue))
        return false;
    // Every existing "pts" limit is removed first, so exactly one remains afterwards.
    std::erase_if(list.costLimits, [](const CostLimit &limit) { return limit.name == u"pts"; });
    list.costLimits.push_back(wanted.front());
    return true;
}

QString label(qint64 points, std::optional<qint64> limit)
{
    if (limit)
        return QString::number(points) + u" / "_qs + QString::number(*limit) + u" pts"_qs;
    return QString::number(points) + u" pts"_qs;
}

} // namespace PointsLimit

namespace BattleSizePoints {

std::optional<qint64> limitFor(const ForceList &forces)
{
    for (const auto &force : forces) {
        for (const auto &selection : force->selections) {
            // The name match is case-sensitive and may appear anywhere in the pick's name.
            if (!selection->name.contains(u"Battle Size"))
                continue;
            for (const auto &child : roster::children(*selection)) {
                const auto match = pointCap().match(child->name);
                if (!match.hasMatch())
                    continue;
                QString digits = match.captured(1);
                digits.remove(u',');
                bool ok = false;
                const qint64 value = digits.toLongLong(&ok);
                // Only the first child with a match is read. A capture that does not parse, such
                // as "," alone, gives none without trying later children.
                if (ok)
                    return value;
                return std::nullopt;
            }
        }
    }
    return std::nullopt;
}

} // namespace BattleSizePoints

} // namespace kestrine
