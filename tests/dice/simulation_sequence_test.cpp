/*
 * Tests the roll sequence of the Monte Carlo simulation. It checks hit and wound thresholds, hit
 * roll rules, attack counts, how devastating wounds feed into allocation, and runs across several
 * weapons and mixed units. plan builds a SimulatedWeapon for a ten-attack gun against one group,
 * and the rate tests average many seeded rolls. Whole runs go through SimulationBatch::build and
 * simulateSingleRun, and each weapon's result is read back by its key.
 */
#include "dice/simulation_sequence.h"
#include "dice_test_support.h"

#include <gtest/gtest.h>

namespace kestrine {
namespace {

// A save of 7 can never be rolled on a D6, so every wound goes through.
const Json kTarget{{"toughness", 4}, {"number", 1}, {"wounds", 1}, {"save", 7}};

// The gun has 10 attacks, AP 0 and damage 1. Its target groups come from the flat target alone.
SimulatedWeapon plan(const char *keywords, Json modifiers = Json::object(),
                     const char *skill = "3+", const char *strength = "4", Json target = kTarget)
{
    const auto gun = test::weapon(QStringLiteral("Gun"), QStringLiteral("10"), QLatin1String(skill),
                                  QLatin1String(strength), QStringLiteral("0"), QStringLiteral("1"),
                                  QLatin1String(keywords));
    return SimulatedWeapon::build(*gun, 1, target, modifiers, {TargetGroup::fromFlat(target)});
}

// Mean hits per attack over many attacks.
double hitRate(const SimulatedWeapon &weapon, int attacks = 60000)
{
    // A fixed seed keeps the rate repeatable. Both trailing counts are zero here, while other
    // calls raise them.
    DiceRandom random(11);
    return static_cast<double>(
               SimulationSequence::rollHits(random, weapon, attacks, 0, 0).totalHits) /
           attacks;
}

// indirectFire 1 makes 3+ into 4 and turns off hit re-rolls even at level 3. indirectFire 2 gives
// 6, and melee ignores indirect fire. Overwatch needs and crits on 6, and it allows re-rolls
// except under "11e_rules". Psychic ignores hitModifier -1 only under "11e_rules". Heavy while
// stationary with +3 still ends at 2, and a 6+ stays 6.
TEST(SimulationSequence, HitThresholdsFromModifiers)
{
    EXPECT_EQ(plan("-").hitNeeded, 3);
    const SimulatedWeapon indirect = plan("-", Json{{"indirectFire", 1}, {"hitRerollLevel", 3}});
    EXPECT_EQ(indirect.hitNeeded, 4);
    EXPECT_FALSE(indirect.hitRerollsAllowed);
    EXPECT_EQ(plan("-", Json{{"indirectFire", 2}}).hitNeeded, 6);
    EXPECT_EQ(plan("-", Json{{"indirectFire", 1}, {"isRanged", false}}, "3+").hitNeeded, 3);
    const SimulatedWeapon watch10 = plan("-", Json{{"overwatch", true}});
    EXPECT_EQ(watch10.hitNeeded, 6);
    EXPECT_EQ(watch10.hitCritical, 6);
    EXPECT_TRUE(watch10.hitRerollsAllowed);
    EXPECT_FALSE(plan("-", Json{{"overwatch", true}, {"11e_rules", true}}).hitRerollsAllowed);
    EXPECT_EQ(plan("Psychic", Json{{"hitModifier", -1}, {"11e_rules", true}}).hitNeeded, 3);
    EXPECT_EQ(plan("Psychic", Json{{"hitModifier", -1}}).hitNeeded, 4);
    EXPECT_EQ(plan("Heavy", Json{{"stationary", true}, {"hitModifier", 3}}).hitNeeded, 2);
    EXPECT_EQ(plan("-", Json::object(), "6+").hitNeeded, 6);
}

// woundNeeded takes the target's toughness: S8 against T4 needs 2, S4 against T8 needs 6, and S3
// against T5 needs 5. Lance on the charge gives +1. A modifier with condition "s_lt_t" does
// nothing when strength equals toughness. Anti-Infantry lowers the critical wound to 4 only
// against a target with the Infantry keyword. Lower-case "Twin-linked" still sets wound re-roll
// level 3.
TEST(SimulationSequence, WoundThresholdsAndAnti)
{
    EXPECT_EQ(plan("-", Json::object(), "3+", "8").woundNeeded(4), 2);
    EXPECT_EQ(plan("-", Json::object(), "3+", "4").woundNeeded(8), 6);
    EXPECT_EQ(plan("-", Json::object(), "3+", "3").woundNeeded(5), 5);
    EXPECT_EQ(plan("Lance", Json{{"charged", true}}, "3+", "4").woundNeeded(4), 3);
    EXPECT_EQ(plan("-", Json{{"woundModifier", 1}, {"woundModifierCondition", "s_lt_t"}}, "3+", "4")
                  .woundNeeded(4),
              4);
    Json infantry = kTarget;
    infantry["keywords"] = Json::array({"Infantry"});
    EXPECT_EQ(plan("Anti-Infantry 4+", Json::object(), "3+", "4", infantry).woundCritical, 4);
    EXPECT_EQ(plan("Anti-Infantry 4+", Json::object(), "3+", "4", kTarget).woundCritical, 6);
    EXPECT_EQ(plan("Twin-linked").woundRerollLevel, 3);
}

TEST(SimulationSequence, HitRollsFollowTheirRules)
{
    // Torrent hits automatically, so all 40 attacks hit and go on to wound. No hit roll is made,
    // so Lethal Hits produces no lethal hits.
    DiceRandom random(3);
    const SimulatedWeapon torrent = plan("Torrent, Sustained Hits 2, Lethal Hits");
    const HitStageResult all = SimulationSequence::rollHits(random, torrent, 40, 3, 3);
    EXPECT_EQ(all.totalHits, 40);
    EXPECT_EQ(all.hitsToWound, 40);
    EXPECT_EQ(all.lethalHits, 0);

    // A critical threshold below the needed roll makes 5s hit.
    EXPECT_NEAR(hitRate(plan("-", Json{{"criticalHitOn", 5}}, "6+")), 2 / 6.0, 0.01);
    // Level 4 re-rolls every non-critical roll: only the second roll decides, except a first 6.
    EXPECT_NEAR(hitRate(plan("-", Json{{"hitRerollLevel", 4}}, "2+")), 1 / 6.0 + 5 / 6.0 * 5 / 6.0,
                0.01);
    // Level 2 with 2+: a 2 already hits, so only 1s are rolled again.
    EXPECT_NEAR(hitRate(plan("-", Json{{"hitRerollLevel", 2}}, "2+")), 5 / 6.0 + 1 / 6.0 * 5 / 6.0,
                0.01);
    // Sustained Hits 1 on 3+: 4/6 plus one extra per 6.
    EXPECT_NEAR(hitRate(plan("Sustained Hits 1")), 5 / 6.0, 0.01);
    // The test expects the same 4/6 rate as a gun without Sustained Hits.
    EXPECT_NEAR(hitRate(plan("Sustained Hits D3")), 4 / 6.0, 0.01);

    // With 100 as the first count, all 6 attacks on 6+ hit.
    const HitStageResult flipped =
        SimulationSequence::rollHits(random, plan("-", Json::object(), "6+"), 6, 100, 0);
    EXPECT_EQ(flipped.totalHits, 6);
}

// Eleven models give Blast floor(11 / 5) = 2 extra attacks, so 10 + 2 + 1 = 13. Extra Attacks
// ignores attacksModifier, and a large negative modifier stops at 0 attacks.
TEST(SimulationSequence, AttacksWithBlastAndModifiers)
{
    Json eleven = kTarget;
    eleven["number"] = 11;
    const SimulatedWeapon blast = plan("Blast", Json{{"attacksModifier", 1}}, "3+", "4", eleven);
    DiceRandom random(1);
    EXPECT_EQ(SimulationSequence::rollAttacks(random, blast), 13.0);
    EXPECT_EQ(SimulationSequence::rollAttacks(random,
                                              plan("Extra Attacks", Json{{"attacksModifier", 1}})),
              10.0);
    EXPECT_EQ(SimulationSequence::rollAttacks(random, plan("-", Json{{"attacksModifier", -20}})),
              0.0);
}

TEST(SimulationSequence, DevastatingWoundsReachAllocationAsMortalWounds)
{
    // Every wound roll is critical and the 2+ save cannot stop mortal wounds.
    Json armoured{{"toughness", 4}, {"number", 100}, {"wounds", 1}, {"save", 2}};
    const auto gun = test::weapon(QStringLiteral("Gun"), QStringLiteral("10"), QStringLiteral("3+"),
                                  QStringLiteral("4"), QStringLiteral("0"), QStringLiteral("1"),
                                  QStringLiteral("Torrent, Devastating Wounds"));
    const std::vector<TargetGroup> groups{TargetGroup::fromFlat(armoured)};
    const SimulatedWeapon weapon =
        SimulatedWeapon::build(*gun, 1, armoured, Json{{"criticalWoundOn", 2}}, groups);
    DiceRandom random(5);
    McDefender defender(groups);
    const MonteCarloWeaponResult result =
        SimulationSequence::simulateWeapon(random, weapon, 4, defender);
    EXPECT_EQ(result.wounds, result.failedSaves);
    EXPECT_EQ(result.modelsKilled, result.failedSaves);
}

// The first weapon kills the single model. The second still rolls 10 attacks, 10 hits and its
// wounds, which all count as failed saves, but it deals no damage and kills nothing. Run attacks
// sum over both weapons: 10 + 10 = 20.
TEST(SimulationSequence, RunKeepsRollingAfterTheTargetIsDestroyed)
{
    MonteCarloParameters parameters;
    parameters.weaponProfiles = {
        *test::weapon(QStringLiteral("Torrent"), QStringLiteral("10"), QStringLiteral("3+"),
                      QStringLiteral("10"), QStringLiteral("0"), QStringLiteral("5"),
                      QStringLiteral("Torrent")),
        *test::weapon(QStringLiteral("Second"), QStringLiteral("10"), QStringLiteral("3+"),
                      QStringLiteral("4"), QStringLiteral("0"), QStringLiteral("1"),
                      QStringLiteral("Torrent, Devastating Wounds"))};
    parameters.target = Json{{"toughness", 4}, {"number", 1}, {"wounds", 1}, {"save", 7}};
    parameters.modifiers = Json{{"criticalWoundOn", 2}};
    const SimulationBatch batch = SimulationBatch::build(parameters);
    DiceRandom random(9);
    const MonteCarloRun run = SimulationSequence::simulateSingleRun(random, batch);
    EXPECT_EQ(run.modelsKilled, 1);
    const MonteCarloWeaponResult second = run.perWeapon.value(batch.weapons[1].key);
    EXPECT_EQ(second.attacks, 10);
    EXPECT_EQ(second.hits, 10);
    EXPECT_EQ(second.damage, 0.0);
    EXPECT_EQ(second.modelsKilled, 0);
    EXPECT_EQ(second.failedSaves, second.wounds);
    EXPECT_EQ(run.attacks, 20);
}

TEST(SimulationSequence, MixedUnitWoundsAgainstTheSurvivorsToughness)
{
    // The tough bodyguard dies to the first weapon almost always; the second weapon then wounds
    // the T3 leader on 4+ instead of the bodyguard's 6+.
    const Json bodyguard{
        {"name", "Guard"}, {"models", 1}, {"toughness", 8}, {"wounds", 1}, {"save", 7}};
    const Json leader{{"name", "Leader"}, {"models", 1}, {"toughness", 3},
                      {"wounds", 100},    {"save", 7},   {"character", true}};
    // This target is composite: "groups" is given without a fingerprint, so build keeps two
    // groups.
    MonteCarloParameters parameters;
    parameters.target =
        Json{{"toughness", 8}, {"number", 2}, {"groups", Json::array({bodyguard, leader})}};
    parameters.weaponProfiles = {
        *test::weapon(QStringLiteral("Cannon"), QStringLiteral("20"), QStringLiteral("3+"),
                      QStringLiteral("16"), QStringLiteral("0"), QStringLiteral("1"),
                      QStringLiteral("Torrent")),
        *test::weapon(QStringLiteral("Pistol"), QStringLiteral("20"), QStringLiteral("3+"),
                      QStringLiteral("3"), QStringLiteral("0"), QStringLiteral("1"),
                      QStringLiteral("Torrent"))};
    const SimulationBatch batch = SimulationBatch::build(parameters);
    ASSERT_EQ(batch.groups.size(), 2u);
    DiceRandom random(21);
    double pistolWounds = 0.0;
    constexpr int kRuns = 2000;
    for (int i = 0; i < kRuns; ++i) {
        const MonteCarloRun run = SimulationSequence::simulateSingleRun(random, batch);
        pistolWounds += run.perWeapon.value(batch.weapons[1].key).wounds;
        ASSERT_TRUE(run.groupKills.has_value());
    }
    // S3 against the leader's T3 wounds on 4+, about 0.5 of the pistol's 20 hits per run.
    // groupKills must be present in every run against a composite unit.
    EXPECT_NEAR(pistolWounds / kRuns / 20.0, 0.5, 0.02);
}

TEST(SimulationSequence, OneDamageRerollGoesToTheLowestRollOnly)
{
    // Two sure wounds of D6 on one tough model, one damage re-roll: only the lower value is
    // rolled again when below the average, E = E[max] + E[lower kept or 3.5] = 161/36 + 3.7639.
    const Json target{{"toughness", 4}, {"number", 1}, {"wounds", 100}, {"save", 7}};
    const auto gun = test::weapon(QStringLiteral("Gun"), QStringLiteral("2"), QStringLiteral("3+"),
                                  QStringLiteral("4"), QStringLiteral("0"), QStringLiteral("D6"),
                                  QStringLiteral("Torrent"));
    const std::vector<TargetGroup> groups{TargetGroup::fromFlat(target)};
    SimulatedWeapon weapon =
        SimulatedWeapon::build(*gun, 1, target, Json{{"criticalWoundOn", 1}}, groups);
    // Set after build, so only the re-roll count differs from the built weapon.
    weapon.rerollOneDamage = 1;
    DiceRandom random(23);
    constexpr int kRuns = 20000;
    double total = 0.0;
    for (int i = 0; i < kRuns; ++i) {
        // A fresh defender each run keeps the 100-wound model from carrying damage over between
        // runs.
        McDefender defender(groups);
        total += SimulationSequence::simulateWeapon(random, weapon, 4, defender).damage;
    }
    // P(lower ≥ 4) = 9/36 = 1/4, with a mean of (5 × 4 + 3 × 5 + 6) / 9 = 4 + 5/9. Otherwise the
    // lower value is rolled again and averages 3.5.
    EXPECT_NEAR(total / kRuns, 161 / 36.0 + 0.25 * (4 + 5 / 9.0) + 0.75 * 3.5, 0.07);
}

TEST(SimulationSequence, AutoStageChoice)
{
    // Torrent has no hit roll, so the choice goes to wounding, while Lethal Hits keeps it on the
    // hit roll. With hits and wounds both on 4+, false picks the wound roll.
    EXPECT_EQ(plan("Torrent").autoStage(4, true), SimulationStage::wound);
    EXPECT_EQ(plan("Lethal Hits").autoStage(4, true), SimulationStage::hit);
    EXPECT_EQ(plan("-", Json::object(), "4+").autoStage(4, false), SimulationStage::wound);
    // Hits on 3+, wounds on 5+: a flip goes to the harder wound roll, a re-roll to the easier hit
    // roll.
    EXPECT_EQ(plan("-", Json::object(), "3+", "3").autoStage(5, true), SimulationStage::wound);
    EXPECT_EQ(plan("-", Json::object(), "3+", "3").autoStage(5, false), SimulationStage::hit);
}

} // namespace
} // namespace kestrine
