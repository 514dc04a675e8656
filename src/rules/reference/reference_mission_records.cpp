/*
 * Implements the derived queries of the mission records: whether a primary objective has scoring
 * periods, which primary mission a matchup of force dispositions plays, and how secondary missions
 * split into fixed, pool and tactical-deck lists. Secondary scorings are grouped by type in a
 * fixed order. A mission's scoring types decide whether it is tactical-eligible, and that choice
 * builds the tactical deck. Every query only reads the records and returns new lists in source
 * order.
 */
#include "rules/reference/reference_mission_records.h"

#include <algorithm>

namespace kestrine {

namespace {

// Keeps the missions for which keep answers true, in their order in all; an empty input gives an
// empty list.
template <typename Keep> QList<SecondaryMission> missionsWhere(const QList<SecondaryMission> &all, Keep keep)
{
    QList<SecondaryMission> result;
    for (const SecondaryMission &mission : all) {
        if (keep(mission))
            result.append(mission);
    }
    return result;
}

} // namespace

bool MissionObjective::hasScorablePeriods() const
{
    // Without scoring periods from the source the objective has none, even when
    // scoresAtEndOfBattle is set.
    if (!scorableRounds)
        return false;
    // An empty round set still counts when the objective scores at the end of the battle.
    return !scorableRounds->isEmpty() || scoresAtEndOfBattle;
}

std::optional<PrimaryMission> PrimaryMissionData::missionFor(const QString &friendly,
                                                             const QString &opposition) const
{
    for (const MissionMatchup &matchup : matchups) {
        // The lookup is directional: swapped friendly and opposition ids match a different matchup
        // row.
        if (matchup.friendlyForceDispositionId != friendly || matchup.oppositionForceDispositionId != opposition)
            continue;
        for (const auto &[id, mission] : missions) {
            if (id == matchup.primaryMissionId)
                return mission;
        }
        // A matching matchup whose mission id is absent from missions ends the search, even if a
        // later matchup also matches.
        return std::nullopt;
    }
    return std::nullopt;
}

QList<std::pair<QString, QList<SecondaryScoring>>> SecondaryObjective::scoringByType() const
{
    QList<std::pair<QString, QList<SecondaryScoring>>> groups;
    for (const SecondaryScoring &scoring : scorings) {
        // A linear search keeps the groups in first-occurrence order; e.g. scorings typed
        // tactical, fixed, tactical give the groups tactical (2) and fixed (1).
        auto group = std::find_if(groups.begin(), groups.end(),
                                  [&](const auto &entry) { return entry.first == scoring.scoringType; });
        if (group == groups.end())
            groups.append({scoring.scoringType, {scoring}});
        else
            group->second.append(scoring);
    }
    QList<std::pair<QString, QList<SecondaryScoring>>> ordered;
    // Groups of the three known types come first in this order, so the example above becomes
    // fixed, then tactical.
    for (const char *first : {"fixed", "tactical", "standard"}) {
        for (const auto &entry : groups) {
            if (entry.first == QLatin1String(first))
                ordered.append(entry);
        }
    }
    // Every other type follows in its first-occurrence order, so no group is lost or repeated.
    for (const auto &entry : groups) {
        if (entry.first != u"fixed" && entry.first != u"tactical" && entry.first != u"standard")
            ordered.append(entry);
    }
    return ordered;
}

QStringList SecondaryMission::scoringTypes() const
{
    QStringList types;
    for (const SecondaryObjective &objective : objectives) {
        for (const SecondaryScoring &scoring : objective.scorings) {
            if (!types.contains(scoring.scoringType))
                types.append(scoring.scoringType);
        }
    }
    return types;
}

bool SecondaryMission::isTacticalEligible() const
{
    // Any non-fixed mission is eligible; a fixed one is eligible only when some objective scores
    // as tactical or standard.
    if (!isFixedSecondary)
        return true;
    const QStringList types = scoringTypes();
    return types.contains(QStringLiteral("tactical")) || types.contains(QStringLiteral("standard"));
}

QList<SecondaryMission> SecondaryMissionData::fixedMissions() const
{
    return missionsWhere(missions, [](const SecondaryMission &m) { return m.isFixedSecondary; });
}

QList<SecondaryMission> SecondaryMissionData::poolMissions() const
{
    return missionsWhere(missions, [](const SecondaryMission &m) { return !m.isFixedSecondary; });
}

QList<SecondaryMission> SecondaryMissionData::tacticalDeckMissions() const
{
    // Holds all pool missions plus fixed ones with tactical or standard scorings, so it can
    // overlap fixedMissions.
    return missionsWhere(missions, [](const SecondaryMission &m) { return m.isTacticalEligible(); });
}

} // namespace kestrine
