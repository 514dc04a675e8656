// Primary missions with their force-disposition matchups, and secondary missions, from the
// mission tables.
#include "reference/stratagem_service.h"

#include "foundation/errors.h"
#include "foundation/logging_service.h"
#include "foundation/pattern.h"
#include "reference/reference_row_text.h"

#include <algorithm>

namespace kestrine {

namespace {

using ReferenceRows::cleanCell;
using ReferenceRows::isTrue;
using ReferenceTables::rows;
using ReferenceTables::textOf;
using ReferenceTables::valueOf;

const QString kTag = QStringLiteral("[StratagemService] ");

// Rows without a numeric displayOrder sort as 0, ahead of any positive order. A numeric text does
// not count here.
int order(const Json &row)
{
    const Json &value = valueOf(row, "displayOrder");
    return value.is_number() ? static_cast<int>(jsonToInt64(value)) : 0;
}

// Numbers are cast to int. Otherwise the column's text is trimmed and read as a base-10 integer,
// so " 3 " gives 3, while "3 VP" or an absent value gives none.
std::optional<int> parsedInt(const Json &value)
{
    if (value.is_number())
        return static_cast<int>(jsonToInt64(value));
    bool ok = false;
    const int parsed = trimWhiteSpace(ReferenceTables::textOf(value).value_or(QString())).toInt(&ok, 10);
    return ok ? std::optional<int>(parsed) : std::nullopt;
}

// An unreadable value scores as 0.
int toInt(const Json &value)
{
    return parsedInt(value).value_or(0);
}

// Null stays none, so an absent victoryPointsCap is told apart from a cap of 0; unreadable text is
// also none.
std::optional<int> toIntOrNull(const Json &value)
{
    return value.is_null() ? std::nullopt : parsedInt(value);
}

QString bold(const Json &row, const char *column)
{
    return cleanCell(row, column, true);
}

// An empty cleaned description becomes none rather than an empty text.
std::optional<QString> description(const Json &row)
{
    QString text = bold(row, "description");
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

// The seven cells go in by position, so their order must follow MissionAction's member order.
MissionAction actionOf(const Json &row)
{
    return MissionAction{bold(row, "name"),          bold(row, "startsText"),      bold(row, "unitsText"),
                         bold(row, "useLimitText"),  bold(row, "restrictionText"), bold(row, "completesText"),
                         bold(row, "effectText")};
}

// Map rows grouped by a column's text, in table order.
QHash<QString, QList<const Json *>> groupedBy(const Json &table, const char *column)
{
    // Holds pointers into table, so the groups stay valid only while the table lives. Non-object
    // rows and rows without the column are left out.
    QHash<QString, QList<const Json *>> groups;
    for (const Json &row : table) {
        if (!row.is_object())
            continue;
        if (const std::optional<QString> key = textOf(row, column))
            groups[*key].append(&row);
    }
    return groups;
}

QList<const Json *> byOrder(QList<const Json *> rows)
{
    // A stable sort keeps table order among rows with equal displayOrder, including every row that
    // lacks one.
    std::stable_sort(rows.begin(), rows.end(), [](const Json *a, const Json *b) { return order(*a) < order(*b); });
    return rows;
}

// Actions of each mission in table order. Unlike objectives and scorings, they get no displayOrder
// sort.
QHash<QString, QList<MissionAction>> actionsBy(const Json &table, const char *column)
{
    QHash<QString, QList<MissionAction>> actions;
    for (const Json &row : table) {
        if (!row.is_object())
            continue;
        if (const std::optional<QString> mission = textOf(row, column))
            actions[*mission].append(actionOf(row));
    }
    return actions;
}

// Maps the five round names to 1 to 5. Anything else, endOfBattle included, gives 0, which the
// caller reads as not a round.
int battleRoundOf(const QString &period)
{
    static const char *const rounds[] = {"firstBattleRound", "secondBattleRound", "thirdBattleRound",
                                         "fourthBattleRound", "fifthBattleRound"};
    for (int i = 0; i < 5; ++i) {
        if (period == QLatin1String(rounds[i]))
            return i + 1;
    }
    return 0;
}

// Scorings come from the objective's id, sorted by displayOrder; its periods then fill the
// scorable rounds and the end-of-battle flag. Each unknown period is added once to unrecognised,
// and the caller warns about them all at once.
MissionObjective objectiveOf(const Json &row, const QHash<QString, QList<const Json *>> &scorings,
                             const QHash<QString, QStringList> &periods, QStringList &unrecognised)
{
    MissionObjective objective;
    objective.name = bold(row, "name");
    objective.whenText = bold(row, "whenText");
    const std::optional<QString> id = textOf(row, "id");
    for (const Json *scoring : byOrder(id ? scorings.value(*id) : QList<const Json *>{}))
        objective.scorings.append(MissionScoring{bold(*scoring, "scoringCriteria"), toInt(valueOf(*scoring, "victoryPoints")),
                                                 isTrue(*scoring, "isMutuallyExclusive")});
    // An objective without an id or without periods keeps the defaults of its rounds and
    // end-of-battle flag.
    if (!id || !periods.contains(*id))
        return objective;
    // A set, so a round listed twice counts once.
    QSet<int> rounds;
    for (const QString &period : periods.value(*id)) {
        if (const int round = battleRoundOf(period))
            rounds.insert(round);
        else if (period == u"endOfBattle")
            objective.scoresAtEndOfBattle = true;
        else if (!unrecognised.contains(period))
            unrecognised.append(period);
    }
    objective.scorableRounds = rounds;
    return objective;
}

PrimaryMissionData primaryMissions(const Json *tables)
{
    PrimaryMissionData data;
    const Json &matchups = rows(tables, "force_disposition_mission");
    // Without matchup rows the result is empty even when missions exist. hasPrimaryMissions tests
    // the same table.
    if (matchups.empty())
        return data;
    for (const Json &row : rows(tables, "force_disposition")) {
        if (!row.is_object())
            continue;
        const QString id = ReferenceRows::cellText(row, "id");
        const QString name = cleanCell(row, "name");
        // A disposition needs both an id and a name. The id is raw cell text, while the name is
        // cleaned.
        if (!id.isEmpty() && !name.isEmpty())
            data.forceDispositions.append(ForceDisposition{id, name});
    }
    for (const Json &row : matchups) {
        const std::optional<QString> friendly = textOf(row, "friendlyForceDispositionId");
        const std::optional<QString> opposition = textOf(row, "oppositionForceDispositionId");
        const std::optional<QString> mission = textOf(row, "primaryMissionId");
        // Matchups missing any of the three ids are dropped.
        if (friendly && opposition && mission)
            data.matchups.append(MissionMatchup{*friendly, *opposition, *mission});
    }
    const auto scorings = groupedBy(rows(tables, "primary_mission_objective_scoring"), "primaryMissionObjectiveId");
    // Maps an objective id to its scorable period names, in table order.
    QHash<QString, QStringList> periods;
    for (const Json &row : rows(tables, "primary_mission_objective_scorable_period")) {
        const std::optional<QString> objective = textOf(row, "primaryMissionObjectiveId");
        const std::optional<QString> period = textOf(row, "scorablePeriod");
        if (objective && period)
            periods[*objective].append(*period);
    }
    const auto objectives = groupedBy(rows(tables, "primary_mission_objective"), "primaryMissionId");
    const auto actions = actionsBy(rows(tables, "primary_mission_action"), "primaryMissionId");
    QStringList unrecognised;
    for (const Json &row : rows(tables, "primary_mission")) {
        const QString id = ReferenceRows::cellText(row, "id");
        if (!row.is_object() || id.isEmpty())
            continue;
        PrimaryMission mission{id, cleanCell(row, "name"), description(row), {}, actions.value(id)};
        for (const Json *objective : byOrder(objectives.value(id)))
            mission.objectives.append(objectiveOf(*objective, scorings, periods, unrecognised));
        const auto known = std::find_if(data.missions.begin(), data.missions.end(),
                                        [&](const auto &entry) { return entry.first == id; });
        // A repeated mission id replaces the earlier mission in place, so the first position is
        // kept and the last row wins.
        if (known != data.missions.end())
            known->second = std::move(mission);
        else
            data.missions.append({id, std::move(mission)});
    }
    // Gives one warning for the whole build.
    if (!unrecognised.isEmpty())
        LoggingService::warning(kTag + QStringLiteral("Unrecognised scorablePeriod values ignored: ")
                                + unrecognised.join(QStringLiteral(", ")));
    return data;
}

SecondaryScoring secondaryScoringOf(const Json &row)
{
    SecondaryScoring scoring;
    // scoringType keeps its default when the column is absent.
    if (const std::optional<QString> type = textOf(row, "scoringType"))
        scoring.scoringType = *type;
    scoring.scoringCriteria = bold(row, "scoringCriteria");
    scoring.victoryPoints = toInt(valueOf(row, "victoryPoints"));
    // Unlike victoryPoints, the cap does not fall back to 0.
    scoring.victoryPointsCap = toIntOrNull(valueOf(row, "victoryPointsCap"));
    scoring.isMutuallyExclusive = isTrue(row, "isMutuallyExclusive");
    return scoring;
}

SecondaryMissionData secondaryMissions(const Json *tables)
{
    SecondaryMissionData data;
    const Json &missionRows = rows(tables, "secondary_mission");
    // Without secondary_mission rows, no other table is read.
    if (missionRows.empty())
        return data;
    const auto scorings = groupedBy(rows(tables, "secondary_mission_objective_scoring"), "secondaryMissionObjectiveId");
    const auto objectives = groupedBy(rows(tables, "secondary_mission_objective"), "secondaryMissionId");
    const auto actions = actionsBy(rows(tables, "secondary_mission_action"), "secondaryMissionId");
    for (const Json &row : missionRows) {
        const QString id = ReferenceRows::cellText(row, "id");
        if (!row.is_object() || id.isEmpty())
            continue;
        SecondaryMission mission{id, cleanCell(row, "name"), description(row), isTrue(row, "isFixedSecondary"), {},
                                 actions.value(id)};
        for (const Json *objectiveRow : byOrder(objectives.value(id))) {
            SecondaryObjective objective{bold(*objectiveRow, "name"), bold(*objectiveRow, "whenText"), {}};
            const std::optional<QString> objectiveId = textOf(*objectiveRow, "id");
            for (const Json *scoring : byOrder(objectiveId ? scorings.value(*objectiveId) : QList<const Json *>{}))
                objective.scorings.append(secondaryScoringOf(*scoring));
            mission.objectives.append(std::move(objective));
        }
        data.missions.append(std::move(mission));
    }
    // Fixed secondaries come first, then the rest by lower-cased name. Example: a fixed "Zeta"
    // comes before a tactical "Alpha". The sort is stable, so equal names keep table order.
    std::stable_sort(data.missions.begin(), data.missions.end(), [](const SecondaryMission &a, const SecondaryMission &b) {
        if (a.isFixedSecondary != b.isFixedSecondary)
            return a.isFixedSecondary;
        return a.name.toLower() < b.name.toLower();
    });
    return data;
}

// True only when tables is an object whose entry is a non-empty array.
bool hasRows(const Json *tables, const char *table)
{
    if (!tables || !tables->is_object())
        return false;
    const auto found = tables->find(table);
    return found != tables->end() && found->is_array() && !found->empty();
}

} // namespace

QCoro::Task<PrimaryMissionData> StratagemService::getPrimaryMissionData()
{
    try {
        co_await ensureCachedDataLoaded();
        const TableMap tables = _cachedData;
        PrimaryMissionData data = primaryMissions(tables.get());
        co_return data;
    } catch (const std::exception &error) {
        // Any standard exception while loading or building is logged, and empty data is returned.
        LoggingService::warning(kTag + QStringLiteral("getPrimaryMissionData failed: ") + errorText(error));
    }
    co_return PrimaryMissionData{};
}

QCoro::Task<SecondaryMissionData> StratagemService::getSecondaryMissionData()
{
    try {
        co_await ensureCachedDataLoaded();
        const TableMap tables = _cachedData;
        SecondaryMissionData data = secondaryMissions(tables.get());
        co_return data;
    } catch (const std::exception &error) {
        LoggingService::warning(kTag + QStringLiteral("getSecondaryMissionData failed: ") + errorText(error));
    }
    co_return SecondaryMissionData{};
}

QCoro::Task<bool> StratagemService::hasPrimaryMissions()
{
    try {
        co_await ensureCachedDataLoaded();
        // Tests the matchup table, the one primaryMissions needs first. Any exception of any type
        // gives false, with no log.
        co_return hasRows(_cachedData.get(), "force_disposition_mission");
    } catch (...) {
    }
    co_return false;
}

QCoro::Task<bool> StratagemService::hasSecondaryMissions()
{
    try {
        co_await ensureCachedDataLoaded();
        // Tests the table that secondaryMissions needs first; failures give false, with no log.
        co_return hasRows(_cachedData.get(), "secondary_mission");
    } catch (...) {
    }
    co_return false;
}

} // namespace kestrine
