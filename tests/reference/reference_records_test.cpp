/*
 * Checks the plain record types parsed from reference JSON. Unit::fromJson cleans names, reads ids
 * and the legends flag. PrimaryMissionData finds the mission for an ordered pair of dispositions.
 * Objectives report scorable periods. Secondary missions split into fixed, pool and tactical-deck
 * lists, and scorings group by type.
 */
#include "rules/reference/reference_records.h"

#include "reference_fixture.h"

namespace kestrine::test {
namespace {

using namespace Qt::StringLiterals;

TEST(Unit, FromJsonAndLegends)
{
    LogCapture log;
    // Markup is stripped from the name, a missing id becomes an empty string, and a string "true"
    // does not set legends.
    const std::optional<Unit> plain = Unit::fromJson(Json{{"name", "<b>Intercessor</b> Squad"}, {"isLegends", "true"}});
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->id, u""_s);
    EXPECT_EQ(plain->name, u"Intercessor Squad"_s);
    EXPECT_FALSE(plain->isLegends()) << "the text \"true\" does not count";
    // A numeric id is turned into its text, 7 becoming "7"; only a JSON boolean true sets legends.
    const std::optional<Unit> legends = Unit::fromJson(Json{{"id", 7}, {"isLegends", true}});
    ASSERT_TRUE(legends);
    EXPECT_EQ(legends->id, u"7"_s);
    EXPECT_TRUE(legends->isLegends());
    // A non-object input yields nullopt and logs exactly one error line.
    EXPECT_FALSE(Unit::fromJson(Json::array()));
    EXPECT_EQ(linesContaining(log, u"[Unit] Error creating unit from JSON: "_s).size(), 1);
}

TEST(PrimaryMissionData, MissionForIsDirectionalAndTakesTheFirstMatchup)
{
    PrimaryMissionData data;
    data.forceDispositions = {{u"a"_s, u"A"_s}, {u"b"_s, u"B"_s}};
    // Dispositions alone do not make the data non-empty; matchups are needed.
    EXPECT_TRUE(data.isEmpty()) << "dispositions without matchups";
    // a→b is listed twice, m1 before m2; b→a first names "gone", which has no mission entry, then
    // m2.
    data.matchups = {{u"a"_s, u"b"_s, u"m1"_s}, {u"a"_s, u"b"_s, u"m2"_s}, {u"b"_s, u"a"_s, u"gone"_s},
                     {u"b"_s, u"a"_s, u"m2"_s}};
    data.missions = {{u"m1"_s, PrimaryMission{u"m1"_s, u"One"_s, {}, {}, {}}},
                     {u"m2"_s, PrimaryMission{u"m2"_s, u"Two"_s, {}, {}, {}}}};
    EXPECT_FALSE(data.isEmpty());
    ASSERT_TRUE(data.missionFor(u"a"_s, u"b"_s));
    EXPECT_EQ(data.missionFor(u"a"_s, u"b"_s)->name, u"One"_s);
    // The first b→a matchup names a mission id absent from missions, and lookup stops there
    // instead of trying the later m2 row.
    EXPECT_FALSE(data.missionFor(u"b"_s, u"a"_s)) << "a missing mission id is not passed over";
    EXPECT_FALSE(data.missionFor(u"a"_s, u"c"_s));
}

TEST(MissionRecords, ScoringPeriodsEligibilityAndGroups)
{
    MissionObjective objective;
    // A default objective has no scorable periods; an empty but present set of rounds plus
    // end-of-battle scoring counts as having one.
    EXPECT_FALSE(objective.hasScorablePeriods());
    objective.scorableRounds = QSet<int>{};
    objective.scoresAtEndOfBattle = true;
    EXPECT_TRUE(objective.hasScorablePeriods());

    // The fourth field set true puts the mission among fixedMissions and keeps it out of the
    // tactical deck; false puts it in the pool.
    SecondaryMission fixed{u"f"_s, u"Fixed"_s, {}, true, {{u"o"_s, {}, {{u"fixed"_s, u"x"_s, 3, {}, false}}}}, {}};
    SecondaryMission pool{u"p"_s, u"Pool"_s, {}, false, {}, {}};
    EXPECT_FALSE(fixed.isTacticalEligible());
    EXPECT_TRUE(pool.isTacticalEligible());
    const SecondaryMissionData data{{fixed, pool}};
    EXPECT_EQ(data.fixedMissions().size(), 1);
    EXPECT_EQ(data.poolMissions().first().id, u"p"_s);
    EXPECT_EQ(data.tacticalDeckMissions().size(), 1);

    SecondaryObjective grouped;
    // Input order is standard, bonus, fixed, standard; the groups come out fixed, standard, bonus,
    // with both standard scorings in one group.
    grouped.scorings = {{u"standard"_s, u"s"_s, 1, {}, false}, {u"bonus"_s, u"b"_s, 1, {}, false},
                        {u"fixed"_s, u"f"_s, 1, {}, false}, {u"standard"_s, u"s2"_s, 2, 4, false}};
    QStringList order;
    for (const auto &[type, scorings] : grouped.scoringByType())
        order.append(type + u':' + QString::number(scorings.size()));
    EXPECT_EQ(order, (QStringList{u"fixed:1"_s, u"standard:2"_s, u"bonus:1"_s}));
}

} // namespace
} // namespace kestrine::test
