/*
 * Checks MathhammerEngine's expected-value stages and the readers behind them against hand-worked
 * numbers. A parameterised case runs one weapon and target for each keyword or config change and
 * compares hits, wounds, failed saves, devastating wounds and damage. Other tests cover wound
 * rolls by strength against toughness, save thresholds with cover, dice notation with attack
 * rerolls, Rapid Fire, Blast and Anti, the 11th-edition hit rules, damage distributions and
 * modifiers, models killed, seeded repeatability and the single-use reroll heuristic.
 */
#include "dice/mathhammer_engine.h"

#include "dice_test_support.h"

#include <gtest/gtest.h>

#include <functional>

namespace kestrine {
namespace {

constexpr double kEps = 1e-9;

// 10 attacks, BS 3+, S4 AP-1 D1 against T4 Sv3+ W1, ten models.
struct StageCase
{
    const char *label;
    QString keywords;
    // May be empty, as in keyword-only cases; it is checked before use.
    std::function<void(MathhammerConfig &)> configure;
    // 0 means no feel-no-pain roll; the 5+ case keeps 2/3 of the 5/3 failed saves, giving 10/9
    // damage.
    int feelNoPain;
    // Torrent gives 10 because every attack hits and no hit is critical; Sustained Hits 1 adds one
    // hit per critical, 10/6, for 25/3.
    double hits;
    // With Lethal Hits the 10/6 critical hits wound automatically and the 5 normal hits wound half
    // the time: 10/6 + 5/2 = 25/6.
    double wounds;
    // Rerolling all wounds raises the 4+ chance from 1/2 to 3/4, so 20/3 hits give 5 wounds and
    // 2.5 failed saves; Twin-Linked gives the same.
    double failedSaves;
    // Critical wounds, 20/3 hits x 1/6 = 10/9, skip the save and add to the 10/9 failures from
    // normal wounds, for 20/9 damage.
    double devWounds;
    double damage;
};

class EngineStagesTest : public ::testing::TestWithParam<StageCase>
{
};

TEST_P(EngineStagesTest, BreakdownMatchesHandWorkedValues)
{
    const StageCase &c = GetParam();
    MathhammerConfig config = test::rangedConfig();
    if (c.configure)
        c.configure(config);
    const MathhammerEngine engine(config, std::make_shared<DiceRandom>(1));
    const auto bolter = test::weapon(QStringLiteral("Bolt rifle"), QStringLiteral("10"), QStringLiteral("3+"),
        QStringLiteral("4"), QStringLiteral("-1"), QStringLiteral("1"), c.keywords);
    BreakdownTarget target;
    target.models = 10;
    target.wounds = 1;
    target.feelNoPain = c.feelNoPain;
    const WeaponBreakdown row = engine.calculateWeaponBreakdown(*bolter, 4, 3, 0, 1, target);
    EXPECT_NEAR(row.attacks, 10.0, kEps) << c.label;
    EXPECT_NEAR(row.hits, c.hits, kEps) << c.label;
    EXPECT_NEAR(row.wounds, c.wounds, kEps) << c.label;
    EXPECT_NEAR(row.failedSaves, c.failedSaves, kEps) << c.label;
    EXPECT_NEAR(row.devWounds, c.devWounds, kEps) << c.label;
    EXPECT_NEAR(row.damage, c.damage, kEps) << c.label;
    // With one-wound models and damage 1, every unsaved damage point kills a model, so models
    // killed equals damage.
    EXPECT_NEAR(row.modelsKilled, c.damage, kEps) << c.label;
}

// Hits: 10 x 4/6 (5 normal, 10/6 critical). Wounds on 4+: normal 1/3, critical 1/6. Save 4+ after AP.
INSTANTIATE_TEST_SUITE_P(HandWorked, EngineStagesTest,
    ::testing::Values(StageCase{"plain", QStringLiteral("-"), {}, 0, 20.0 / 3, 10.0 / 3, 5.0 / 3, 0.0, 5.0 / 3},
        StageCase{"lethal hits", QStringLiteral("Lethal Hits"), {}, 0, 20.0 / 3, 5.0 / 3 + 10.0 / 6 + 5.0 / 6, 25.0 / 12,
            0.0, 25.0 / 12},
        StageCase{"sustained hits 1", QStringLiteral("Sustained Hits 1"), {}, 0, 25.0 / 3, 25.0 / 6, 25.0 / 12, 0.0,
            25.0 / 12},
        StageCase{"devastating wounds", QStringLiteral("Devastating Wounds"), {}, 0, 20.0 / 3, 10.0 / 3, 10.0 / 9,
            10.0 / 9, 20.0 / 9},
        StageCase{"reroll 1s to hit", QStringLiteral("-"), [](MathhammerConfig &c) { c.hitRerollLevel = 1; }, 0,
            (5.0 + 10.0 / 6) * 7 / 6, (5.0 + 10.0 / 6) * 7 / 6 / 2, (5.0 + 10.0 / 6) * 7 / 6 / 4, 0.0,
            (5.0 + 10.0 / 6) * 7 / 6 / 4},
        StageCase{"full wound rerolls", QStringLiteral("-"), [](MathhammerConfig &c) { c.woundRerollLevel = 3; }, 0,
            20.0 / 3, 5.0, 2.5, 0.0, 2.5},
        StageCase{"twin-linked", QStringLiteral("Twin-Linked"), {}, 0, 20.0 / 3, 5.0, 2.5, 0.0, 2.5},
        StageCase{"feel no pain 5+", QStringLiteral("-"), {}, 5, 20.0 / 3, 10.0 / 3, 5.0 / 3, 0.0, 10.0 / 9},
        StageCase{"torrent ignores lethal and sustained", QStringLiteral("Torrent, Lethal Hits, Sustained Hits 2"), {},
            0, 10.0, 5.0, 2.5, 0.0, 2.5}));

TEST(EngineReadersTest, WoundRollsSkillAndSaves)
{
    const MathhammerEngine engine(test::rangedConfig(), std::make_shared<DiceRandom>(1));
    const auto at = [&](const char *s, int t) {
        const auto w = test::weapon(QStringLiteral("w"), QStringLiteral("6"), QStringLiteral("2+"), QLatin1String(s),
            QStringLiteral("0"), QStringLiteral("1"));
        // Six hits wound on R+ with 6s critical: total = 6 x (7 - R) / 6.
        return engine.calculateWoundResults(*w, t, {}, {}, true, 6.0, 0.0, 0, QStringLiteral("always"),
                   QStringLiteral("all"))
            .totalWounds;
    };
    // S8 is double T4, so it wounds on 2+: 6 x 5/6 = 5.
    EXPECT_NEAR(at("8", 4), 5.0, kEps);
    // S4 against T8 is half, so 6+ gives 1; S5 against T9 is lower but more than half, so 5+ gives
    // 2; S4 against T9 stays at 6+.
    EXPECT_NEAR(at("4", 8), 1.0, kEps);
    EXPECT_NEAR(at("5", 9), 2.0, kEps);
    EXPECT_NEAR(at("4", 9), 1.0, kEps);

    const auto plain = test::weapon(
        QStringLiteral("w"), QStringLiteral("1"), QStringLiteral("3+"), QStringLiteral("4"), QStringLiteral("-2"), QStringLiteral("1"));
    EXPECT_EQ(engine.finalSaveThreshold(*plain, 3, 0, {}, true, -1, QStringLiteral("all")), 4);
    // With 4 passed as the third argument, the result is 4, even though AP-2 turns the 3+ into a
    // 5+.
    EXPECT_EQ(engine.finalSaveThreshold(*plain, 3, 4, {}, true, 0, QStringLiteral("all")), 4);
    // A 6+ save worsened by AP-2 cannot be made, so its probability is 0.
    EXPECT_DOUBLE_EQ(engine.calculateSaveProbability(*plain, 6, 0, {}, true, 0, QStringLiteral("all")), 0.0);
    EXPECT_EQ(engine.getWeaponStrength(*test::weapon(QStringLiteral("f"), QStringLiteral("1"), QStringLiteral("3+"),
                  QStringLiteral("+2"), QStringLiteral("0"), QStringLiteral("1"))),
        6);
    // An N/A skill reads as 3.
    EXPECT_EQ(MathhammerEngine::parseWeaponSkill(QStringLiteral("N/A")), 3);
}

TEST(EngineReadersTest, CoverUnderTenthEdition)
{
    MathhammerConfig config = test::rangedConfig();
    config.cover = true;
    const MathhammerEngine engine(config, std::make_shared<DiceRandom>(1));
    const auto ap0 = test::weapon(
        QStringLiteral("w"), QStringLiteral("1"), QStringLiteral("3+"), QStringLiteral("4"), QStringLiteral("0"), QStringLiteral("1"));
    const auto ap1 = test::weapon(
        QStringLiteral("w"), QStringLiteral("1"), QStringLiteral("3+"), QStringLiteral("4"), QStringLiteral("-1"), QStringLiteral("1"));
    // Cover leaves a 3+ at 3 against AP 0, turns a 4+ into 3, cancels AP-1 on a 3+, and leaves a
    // 2+ at 2.
    EXPECT_EQ(engine.finalSaveThreshold(*ap0, 3, 0, {}, true, 0, QStringLiteral("all")), 3);
    EXPECT_EQ(engine.finalSaveThreshold(*ap0, 4, 0, {}, true, 0, QStringLiteral("all")), 3);
    EXPECT_EQ(engine.finalSaveThreshold(*ap1, 3, 0, {}, true, 0, QStringLiteral("all")), 3);
    EXPECT_EQ(engine.finalSaveThreshold(*ap0, 2, 0, {}, true, 0, QStringLiteral("all")), 2);
}

TEST(EngineReadersTest, DiceNotationAndAttackRerolls)
{
    MathhammerConfig config = test::rangedConfig();
    const MathhammerEngine plain(config, std::make_shared<DiceRandom>(1));
    EXPECT_DOUBLE_EQ(plain.parseDiceNotation(QStringLiteral("D6")), 3.5);
    EXPECT_DOUBLE_EQ(plain.parseDiceNotation(QStringLiteral("2D6+1")), 8.0);
    // Text that is not dice notation counts as 1.
    EXPECT_DOUBLE_EQ(plain.parseDiceNotation(QStringLiteral("x")), 1.0);
    config.attackReroll = true;
    const MathhammerEngine rerolled(config, std::make_shared<DiceRandom>(1));
    // Rerolling a D6 below its mean gives (3 x 3.5 + 4 + 5 + 6) / 6 = 4.25; a D3 rerolls only the
    // 1, (2 + 2 + 3) / 3 = 7/3; and 2D6+1 gives 2 x 4.25 + 1 = 9.5.
    EXPECT_DOUBLE_EQ(rerolled.parseDiceNotation(QStringLiteral("D6")), 4.25);
    EXPECT_NEAR(rerolled.parseDiceNotation(QStringLiteral("D3")), 7.0 / 3, kEps);
    EXPECT_DOUBLE_EQ(rerolled.parseDiceNotation(QStringLiteral("2D6+1")), 9.5);
    // Sustained Hits D3 reads as 2, the mean of a D3.
    EXPECT_EQ(rerolled.getSustainedHitsLevel({QStringLiteral("Sustained Hits D3")}), 2);
    // A huge dice count is bounded before it sizes anything.
    EXPECT_LE(plain.parseDiceNotation(QStringLiteral("99999999999D6")), 400.0);
}

TEST(EngineReadersTest, RapidFireBlastAndAnti)
{
    MathhammerConfig config = test::rangedConfig();
    config.withinRange = 12;
    const MathhammerEngine engine(config, std::make_shared<DiceRandom>(1));
    const auto rapid = test::weapon(QStringLiteral("w"), QStringLiteral("2"), QStringLiteral("3+"), QStringLiteral("4"),
        QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("Rapid Fire 1, Blast"));
    // 11 models within 12": 2 attacks, plus 1 from Rapid Fire, plus 2 from Blast at one per five
    // models.
    EXPECT_DOUBLE_EQ(engine.getWeaponAttacksWithKeywords(*rapid, 11, engine.getWeaponKeywords(*rapid)), 2 + 1 + 2);
    // Four models add no Blast attacks: 2 + 1 = 3.
    EXPECT_DOUBLE_EQ(engine.getWeaponAttacksWithKeywords(*rapid, 4, engine.getWeaponKeywords(*rapid)), 3);

    const auto anti = test::weapon(QStringLiteral("w"), QStringLiteral("1"), QStringLiteral("3+"), QStringLiteral("4"),
        QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("Anti-Infantry 4+"));
    const WoundResult wounds = engine.calculateWoundResults(*anti, 4, engine.getWeaponKeywords(*anti),
        {QStringLiteral("Infantry")}, true, 6.0, 0.0, 0, QStringLiteral("always"), QStringLiteral("all"));
    // Against Infantry, Anti-Infantry 4+ makes every wound roll of 4+ critical; since S4 against
    // T4 also wounds on 4+, all 6 x 3/6 = 3 wounds are critical.
    EXPECT_NEAR(wounds.criticalWounds, 3.0, kEps);
    EXPECT_NEAR(wounds.normalWounds, 0.0, kEps);
}

TEST(EngineReadersTest, EleventhEditionIndirectAndOverwatch)
{
    MathhammerConfig config = test::rangedConfig();
    config.is11eRules = true;
    config.indirectFire = 2;
    config.criticalHitOn = 5;
    const auto w = test::weapon(
        QStringLiteral("w"), QStringLiteral("6"), QStringLiteral("3+"), QStringLiteral("4"), QStringLiteral("0"), QStringLiteral("1"));
    const MathhammerEngine unsighted(config, std::make_shared<DiceRandom>(1));
    const HitResult hits = unsighted.calculateHitResults(*w, 3, {}, true, 0, 6.0, QStringLiteral("all"));
    // With indirect fire at 2 under the 11th-edition rules, only critical hits land; with
    // criticals on 5+, that is 6 x 2/6 = 2 hits, all critical.
    EXPECT_NEAR(hits.totalHits, 2.0, kEps);
    EXPECT_NEAR(hits.criticalHits, 2.0, kEps);
    config.indirectFire = 0;
    config.overwatch = true;
    config.hitRerollLevel = 3;
    const MathhammerEngine overwatch(config, std::make_shared<DiceRandom>(1));
    // In 11th-edition overwatch only 6s hit and the full reroll adds nothing: 6 x 1/6 = 1; the
    // 10th-edition engine rerolls the 5 misses, for 1 + 5/6.
    EXPECT_NEAR(overwatch.calculateHitResults(*w, 3, {}, true, 0, 6.0, QStringLiteral("all")).totalHits, 1.0, kEps);
    config.is11eRules = false;
    const MathhammerEngine tenth(config, std::make_shared<DiceRandom>(1));
    EXPECT_NEAR(tenth.calculateHitResults(*w, 3, {}, true, 0, 6.0, QStringLiteral("all")).totalHits, 1.0 + 5.0 / 6, kEps);
}

TEST(EngineDamageTest, DistributionsAndModifiers)
{
    const auto d6 = MathhammerEngine::parseDamageDistribution(QStringLiteral("D6"));
    ASSERT_EQ(d6.probabilities.size(), 6u);
    EXPECT_DOUBLE_EQ(d6.probabilities.at(1), 1.0 / 6);
    const auto d3p1 = MathhammerEngine::parseDamageDistribution(QStringLiteral("D3+1"));
    EXPECT_EQ(d3p1.min, 2);
    EXPECT_EQ(d3p1.max, 4);
    const auto twoD6 = MathhammerEngine::parseDamageDistribution(QStringLiteral("2D6"));
    double sum = 0.0;
    for (const auto &[v, p] : twoD6.probabilities)
        sum += p;
    EXPECT_NEAR(sum, 1.0, 1e-12);
    // 2D6 sums to one and 7 is more likely than 6, so the two dice are summed rather than one die
    // doubled.
    EXPECT_GT(twoD6.probabilities.at(7), twoD6.probabilities.at(6));
    // Lowercase "d6" is not parsed and gives an empty distribution.
    EXPECT_TRUE(MathhammerEngine::parseDamageDistribution(QStringLiteral("d6")).probabilities.empty());

    MathhammerConfig config = test::rangedConfig();
    config.damageModifier = -2;
    config.withinRange = 6;
    const MathhammerEngine halving(config, std::make_shared<DiceRandom>(1));
    const auto plain = test::weapon(
        QStringLiteral("w"), QStringLiteral("1"), QStringLiteral("3+"), QStringLiteral("4"), QStringLiteral("0"), QStringLiteral("D6"));
    // The config halves once and the -2 argument halves again, rounding up each time: D6 gives
    // 1,1,2,2,3,3 and then 1,1,1,1,2,2, so 1 has 4/6 and 2 has 2/6.
    const auto twice = halving.applyAllDamageModifiersToDistribution(QStringLiteral("D6"), *plain, -2);
    ASSERT_EQ(twice.probabilities.size(), 2u);
    EXPECT_NEAR(twice.probabilities.at(1), 4.0 / 6, kEps);
    EXPECT_NEAR(twice.probabilities.at(2), 2.0 / 6, kEps);
    const auto melta = test::weapon(QStringLiteral("w"), QStringLiteral("1"), QStringLiteral("3+"), QStringLiteral("9"),
        QStringLiteral("0"), QStringLiteral("D6"), QStringLiteral("Melta 2"), QStringLiteral("12\""));
    // 6" is within half of the 12" Melta 2 range; the D6 is halved to 1..3 before +2 is added,
    // giving 3 to 5.
    const auto halfMelta = halving.applyAllDamageModifiersToDistribution(QStringLiteral("D6"), *melta, 0);
    EXPECT_EQ(halfMelta.min, 3);
    EXPECT_EQ(halfMelta.max, 5);

    const MathhammerEngine engine(test::rangedConfig(), std::make_shared<DiceRandom>(1));
    // -1 on a D3 keeps a floor of 1: 1 and 2 become 1, and 3 becomes 2.
    const auto minusOne = engine.applyAllDamageModifiersToDistribution(QStringLiteral("D3"), *plain, -1);
    EXPECT_NEAR(minusOne.probabilities.at(1), 2.0 / 3, kEps);
    EXPECT_NEAR(minusOne.probabilities.at(2), 1.0 / 3, kEps);
}

TEST(EngineDamageTest, ModelsKilledPaths)
{
    const MathhammerEngine engine(test::rangedConfig(), std::make_shared<DiceRandom>(7));
    const auto w = test::weapon(
        QStringLiteral("w"), QStringLiteral("1"), QStringLiteral("3+"), QStringLiteral("4"), QStringLiteral("0"), QStringLiteral("2"));
    // Three damage-2 wounds on two-wound models kill 3; damage 3 on the same models also kills 3,
    // as the extra point is lost.
    EXPECT_NEAR(engine.calculateAccurateDamage(QStringLiteral("2"), 2, 5, 0, 0, 3.0, *w).modelsKilled, 3.0, kEps);
    EXPECT_NEAR(engine.calculateAccurateDamage(QStringLiteral("3"), 2, 5, 0, 0, 3.0, *w).modelsKilled, 3.0, kEps);
    // Damage 2 on three-wound models: two wounds kill the first model, one point lost, and the
    // third puts 2 of 3 on the next, counting 5/3 kills.
    EXPECT_NEAR(engine.calculateAccurateDamage(QStringLiteral("2"), 3, 5, 0, 0, 3.0, *w).modelsKilled, 5.0 / 3, kEps);
    // A 5+ feel-no-pain keeps 2/3 of the 3 damage, which is 2, and that kills 2 one-wound models.
    const DamageResult fnp = engine.calculateAccurateDamage(QStringLiteral("1"), 1, 5, 5, 0, 3.0, *w);
    EXPECT_NEAR(fnp.damage, 2.0, kEps);
    EXPECT_NEAR(fnp.modelsKilled, 2.0, kEps);
    // Feel-no-pain that rounds the damage per wound to zero still walks, never divides by zero.
    EXPECT_TRUE(std::isfinite(MathhammerEngine::calculateModelsKilledFromFixedDamage(3, 4.0, 1.0 / 6)));

    MathhammerConfig config = test::rangedConfig();
    config.damageReroll = true;
    const MathhammerEngine reroll(config, std::make_shared<DiceRandom>(1));
    // D6 against one W6 model: 1, 2 and 3 count as 3.5.
    EXPECT_NEAR(reroll.calculateAccurateDamage(QStringLiteral("D6"), 6, 1, 0, 0, 1.0, *w).damage,
        (3 * 3.5 + 4 + 5 + 6) / 6.0, kEps);
}

TEST(EngineDamageTest, SimulationIsRepeatableWithASeed)
{
    const auto w = test::weapon(
        QStringLiteral("w"), QStringLiteral("1"), QStringLiteral("3+"), QStringLiteral("4"), QStringLiteral("0"), QStringLiteral("D3"));
    const auto run = [&](std::uint64_t seed) {
        const MathhammerEngine engine(test::rangedConfig(), std::make_shared<DiceRandom>(seed));
        return engine.calculateAccurateDamage(QStringLiteral("D3"), 2, 5, 0, 0, 4.0, *w);
    };
    const DamageResult first = run(42);
    const DamageResult second = run(42);
    EXPECT_EQ(first.damage, second.damage);
    EXPECT_EQ(first.modelsKilled, second.modelsKilled);
    // Each wound deals min(D3, remaining); four wounds deal about 4 x 5/3 minus overkill.
    EXPECT_GT(first.damage, 5.0);
    EXPECT_LT(first.damage, 4.0 * 5 / 3 + 0.1);
}

TEST(SingleUseHeuristicTest, SpreadsConfigUsesToTheBestRowOnly)
{
    MathhammerConfig config = test::rangedConfig();
    const auto a = test::weapon(
        QStringLiteral("a"), QStringLiteral("10"), QStringLiteral("3+"), QStringLiteral("4"), QStringLiteral("-1"), QStringLiteral("1"));
    const auto b = test::weapon(
        QStringLiteral("b"), QStringLiteral("10"), QStringLiteral("3+"), QStringLiteral("4"), QStringLiteral("-1"), QStringLiteral("1"));
    BreakdownTarget target;
    target.models = 10;
    {
        const MathhammerEngine engine(config, std::make_shared<DiceRandom>(1));
        std::vector<WeaponBreakdown> rows{engine.calculateWeaponBreakdown(*a, 4, 3, 0, 1, target),
            engine.calculateWeaponBreakdown(*b, 4, 3, 0, 1, target)};
        const auto before = rows;
        // With singleRerollStage at its default, the heuristic changes nothing.
        engine.applySingleUseHeuristic(rows, {a.get(), b.get()}, {}, 0);
        EXPECT_EQ(rows[0].damage, before[0].damage);
        EXPECT_EQ(rows[1].damage, before[1].damage);
    }
    config.singleRerollStage = 1;
    const MathhammerEngine engine(config, std::make_shared<DiceRandom>(1));
    std::vector<WeaponBreakdown> rows{engine.calculateWeaponBreakdown(*a, 4, 3, 0, 1, target),
        engine.calculateWeaponBreakdown(*b, 4, 3, 0, 1, target)};
    const auto before = rows;
    // The single reroll goes to the first row even though both rows are identical; the second row
    // is left as it was.
    engine.applySingleUseHeuristic(rows, {a.get(), b.get()}, {}, 0);
    // One hit reroll: min(1, 10/3 failed) x 2/3 hits, each wounding 1/2 and failing the save 1/2.
    EXPECT_NEAR(rows[0].hits - before[0].hits, 2.0 / 3, kEps);
    EXPECT_NEAR(rows[0].damage - before[0].damage, 2.0 / 3 * 0.5 * 0.5, kEps);
    EXPECT_EQ(rows[1].damage, before[1].damage);
    // Rows built without target groups carry no group kills.
    EXPECT_FALSE(rows[0].groupKills.has_value());
}

} // namespace
} // namespace kestrine
