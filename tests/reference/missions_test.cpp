/*
 * Checks how the stratagem services turn mission tables into primary and secondary mission data:
 * force dispositions and their directional matchups, objectives with their scorable rounds and
 * scorings, mission actions, and secondary missions with their order and scoring groupings. The
 * first two tests read the tables behind the fixture's tenth and eleventh services. The third
 * loads small inline tables into its own service to show that empty or wrongly typed tables give
 * empty results, with each broken getter logged once. Every getter is awaited with runTask.
 */
#include "reference_units_fixture.h"

namespace kestrine::test {
namespace {

using namespace Qt::StringLiterals;

using MissionsTest = RuleTablesTest;

TEST_F(MissionsTest, PrimaryMissionsWithTheirMatchups)
{
    // The capture is created before the fetch so that the warning raised while converting scorable
    // periods is recorded.
    LogCapture log;
    const PrimaryMissionData data = runTask(eleventh.getPrimaryMissionData());
    QStringList dispositions;
    for (const ForceDisposition &disposition : data.forceDispositions)
        dispositions.append(disposition.id + u'=' + disposition.name);
    EXPECT_EQ(dispositions, (QStringList{u"fd-a=Take and Hold"_s, u"fd-b=Purge"_s}));
    // Only three matchup rows are kept, as the message explains; the kept empty mission id is the
    // kind of matchup that the lookup below answers with no mission.
    EXPECT_EQ(data.matchups.size(), 3) << "a matchup without its mission is left out; an empty id counts";

    ASSERT_EQ(data.missions.size(), 2);
    EXPECT_EQ(data.missions[1].first, u"pm-2"_s);
    EXPECT_EQ(data.missions[1].second.name, u"Burden of Trust"_s) << "the later row of an id wins";
    EXPECT_EQ(data.missions[1].second.description, std::nullopt);

    // The lookup takes the two disposition ids in order, so swapping them reaches a different
    // mission or none.
    const std::optional<PrimaryMission> drop = data.missionFor(u"fd-a"_s, u"fd-b"_s);
    ASSERT_TRUE(drop);
    EXPECT_EQ(drop->name, u"Supply Drop"_s);
    EXPECT_EQ(drop->description, u"Hold **the** line."_s);
    EXPECT_EQ(data.missionFor(u"fd-b"_s, u"fd-a"_s)->name, u"Burden of Trust"_s) << "directional";
    EXPECT_FALSE(data.missionFor(u"fd-b"_s, u"fd-b"_s)) << "a matchup naming no mission";

    ASSERT_EQ(drop->objectives.size(), 2);
    const MissionObjective &first = drop->objectives[0];
    // Objectives follow their display order values, which puts the one whose order is text ahead
    // of the hold objective; that one has an empty round set and scores only at the end of battle.
    EXPECT_EQ(first.name, u"First"_s) << "a display order stored as text sorts as 0";
    EXPECT_EQ(first.scorableRounds, QSet<int>{});
    EXPECT_TRUE(first.scoresAtEndOfBattle);
    EXPECT_EQ(first.scorings[0].victoryPoints, 0);
    const MissionObjective &hold = drop->objectives[1];
    EXPECT_EQ(hold.whenText, u"End of **your** turn"_s);
    // Scorable rounds are built from the period rows. An empty set here differs from nullopt,
    // which trust's second objective gets because it has no period rows at all.
    EXPECT_EQ(hold.scorableRounds, (QSet<int>{3, 5}));
    ASSERT_EQ(hold.scorings.size(), 2);
    EXPECT_EQ(hold.scorings[0].scoringCriteria, u"**More**"_s);
    EXPECT_EQ(hold.scorings[0].victoryPoints, 5);
    EXPECT_TRUE(hold.scorings[0].isMutuallyExclusive);
    EXPECT_EQ(hold.scorings[1].victoryPoints, 2);
    ASSERT_EQ(drop->actions.size(), 1);
    EXPECT_EQ(drop->actions[0].effectText, u"**Gain** 1VP"_s);
    EXPECT_EQ(drop->actions[0].startsText, u"Shooting phase"_s);

    const PrimaryMission &trust = data.missions[1].second;
    EXPECT_EQ(trust.objectives[1].scorableRounds, std::nullopt) << "no period rows";
    EXPECT_FALSE(trust.objectives[1].scoresAtEndOfBattle);
    // Period values the converter does not know are dropped and reported together in one warning.
    EXPECT_EQ(log.messages(LogLevel::Warning),
              QStringList{u"[StratagemService] Unrecognised scorablePeriod values ignored: lastTurn, sixthBattleRound"_s});
    // The tenth-edition service also reports that it holds primary missions.
    EXPECT_TRUE(runTask(tenth.hasPrimaryMissions()));
}

TEST_F(MissionsTest, SecondaryMissionsAndTheirGroupings)
{
    const SecondaryMissionData data = runTask(tenth.getSecondaryMissionData());
    QStringList names;
    for (const SecondaryMission &mission : data.missions)
        names.append(mission.id + u'=' + mission.name);
    // Each sm-a row keeps its own fields, so the two Assassination entries are not merged.
    EXPECT_EQ(names, (QStringList{u"sm-fixed=Zone Defence"_s, u"sm-a=Assassination"_s, u"sm-a=Assassination"_s,
                                  u"sm-b=bring it down"_s}))
        << "fixed first, then by lower-cased name; repeated ids each count";
    EXPECT_EQ(data.fixedMissions().size(), 1);
    EXPECT_EQ(data.poolMissions().size(), 3);
    // Exactly one of the two repeated sm-a missions carries a description.
    EXPECT_EQ(data.missions[1].description.has_value() + data.missions[2].description.has_value(), 1);
    EXPECT_EQ(data.missions[3].actions[0].unitsText, u"One unit"_s);
    EXPECT_TRUE(data.missions[3].objectives.isEmpty());

    // hold is the fixed mission's first objective; its scorings keep table order, and only the
    // first two rows carry a victory-point cap.
    const SecondaryObjective &hold = data.missions[0].objectives.at(0);
    struct Expected
    {
        QString type;
        int points;
        std::optional<int> cap;
    };
    const QList<Expected> expected{{u"standard"_s, 4, 5}, {u"tactical"_s, 3, 6}, {u"fixed"_s, 0, std::nullopt},
                                   {u"Custom"_s, 1, std::nullopt}};
    ASSERT_EQ(hold.scorings.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(hold.scorings[i].scoringType, expected[i].type) << i;
        EXPECT_EQ(hold.scorings[i].victoryPoints, expected[i].points) << i;
        EXPECT_EQ(hold.scorings[i].victoryPointsCap, expected[i].cap) << i;
    }
    QStringList types;
    // scoringByType groups the scorings in its own order: fixed, tactical, standard, then the
    // unrecognised Custom type. This differs from the table order checked above.
    for (const auto &[type, scorings] : hold.scoringByType())
        types.append(type);
    EXPECT_EQ(types, (QStringList{u"fixed"_s, u"tactical"_s, u"standard"_s, u"Custom"_s}));
    EXPECT_EQ(data.tacticalDeckMissions().size(), 4) << "the fixed mission has tactical scorings too";
    // The eleventh-edition service also reports that it holds secondary missions.
    EXPECT_TRUE(runTask(eleventh.hasSecondaryMissions()));
}

TEST_F(MissionsTest, EmptyAndBrokenTables)
{
    // A bare service whose tables are set directly with setCachedData rather than read from a
    // file.
    StratagemService service;
    // A disposition with no matchup rows and a mission row holding only an id give no dispositions
    // and no primary missions. An empty secondary table gives empty data.
    service.setCachedData(inlineTables(Json{{"force_disposition", Json::array({Json{{"id", "a"}, {"name", "A"}}})},
                                            {"primary_mission", Json::array({Json{{"id", "m"}}})},
                                            {"secondary_mission", Json::array()}}));
    EXPECT_TRUE(runTask(service.getPrimaryMissionData()).forceDispositions.isEmpty());
    EXPECT_FALSE(runTask(service.hasPrimaryMissions()));
    EXPECT_TRUE(runTask(service.getSecondaryMissionData()).isEmpty());
    EXPECT_FALSE(runTask(service.hasSecondaryMissions()));

    // Tables of the wrong JSON type, a number or text where rows belong, make each getter fail.
    // The failure is logged and an empty result is returned instead of an exception.
    service.setCachedData(inlineTables(Json{{"force_disposition_mission", Json::array({1})}, {"force_disposition", 3},
                                            {"secondary_mission", Json::array({Json{{"id", "s"}}})},
                                            {"secondary_mission_objective", "x"}}));
    // Capture starts after the first load so only these two failures are counted.
    LogCapture log;
    EXPECT_TRUE(runTask(service.getPrimaryMissionData()).missions.isEmpty());
    EXPECT_TRUE(runTask(service.getSecondaryMissionData()).isEmpty());
    EXPECT_EQ(linesContaining(log, u"[StratagemService] getPrimaryMissionData failed: "_s).size(), 1);
    EXPECT_EQ(linesContaining(log, u"[StratagemService] getSecondaryMissionData failed: "_s).size(), 1);

    // A fresh data directory with no cache file, where an unloaded service reports no missions
    // instead of failing.
    ReferenceDataDir empty;
    StratagemService unloaded;
    EXPECT_FALSE(runTask(unloaded.hasPrimaryMissions())) << "no cache file";
    EXPECT_TRUE(runTask(unloaded.getSecondaryMissionData()).isEmpty());
}

} // namespace
} // namespace kestrine::test
