#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace kestrine {

// Mission records of the reference, read by the mission pages, game tracking and pairings.

struct ForceDisposition final
{
    QString id;
    QString name;
};

struct MissionMatchup final
{
    QString friendlyForceDispositionId;
    QString oppositionForceDispositionId;
    QString primaryMissionId;
};

struct MissionScoring final
{
    QString scoringCriteria;
    int victoryPoints = 0;
    bool isMutuallyExclusive = false;
};

struct MissionObjective final
{
    QString name;
    QString whenText;
    QList<MissionScoring> scorings;
    // Battle rounds 1 to 5 in which it scores; none when the source gives no scoring periods.
    std::optional<QSet<int>> scorableRounds;
    bool scoresAtEndOfBattle = false;

    [[nodiscard]] bool hasScorablePeriods() const;
};

struct MissionAction final
{
    QString name;
    QString startsText;
    QString unitsText;
    QString useLimitText;
    QString restrictionText;
    QString completesText;
    QString effectText;
};

struct PrimaryMission final
{
    QString id;
    QString name;
    std::optional<QString> description;
    QList<MissionObjective> objectives;
    QList<MissionAction> actions;
};

struct PrimaryMissionData final
{
    QList<ForceDisposition> forceDispositions;
    QList<MissionMatchup> matchups;
    // Mission id to mission, in source order.
    QList<std::pair<QString, PrimaryMission>> missions;

    [[nodiscard]] bool isEmpty() const { return forceDispositions.isEmpty() || matchups.isEmpty(); }
    // The mission of the first matchup of friendly against opposition; directional.
    [[nodiscard]] std::optional<PrimaryMission> missionFor(const QString &friendly,
                                                           const QString &opposition) const;
};

struct SecondaryScoring final
{
    QString scoringType = QStringLiteral("standard");
    QString scoringCriteria;
    int victoryPoints = 0;
    std::optional<int> victoryPointsCap;
    bool isMutuallyExclusive = false;
};

struct SecondaryObjective final
{
    QString name;
    QString whenText;
    QList<SecondaryScoring> scorings;

    // "fixed", "tactical", "standard" first when present, then other types as they first occur.
    [[nodiscard]] QList<std::pair<QString, QList<SecondaryScoring>>> scoringByType() const;
};

struct SecondaryMission final
{
    QString id;
    QString name;
    std::optional<QString> description;
    bool isFixedSecondary = false;
    QList<SecondaryObjective> objectives;
    QList<MissionAction> actions;

    // Every scoring type of every objective, each once, in order of first occurrence.
    [[nodiscard]] QStringList scoringTypes() const;
    [[nodiscard]] bool isTacticalEligible() const;
};

struct SecondaryMissionData final
{
    QList<SecondaryMission> missions;

    [[nodiscard]] bool isEmpty() const { return missions.isEmpty(); }
    [[nodiscard]] QList<SecondaryMission> fixedMissions() const;
    [[nodiscard]] QList<SecondaryMission> poolMissions() const;
    [[nodiscard]] QList<SecondaryMission> tacticalDeckMissions() const;
};

} // namespace kestrine
