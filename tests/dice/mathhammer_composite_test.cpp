/*
 * Checks MathhammerComposite, which turns weapons and their counts into per-weapon rows against a
 * target with bodyguard and leader groups, along with its precision choice and firing order.
 * Expected group kills come from binomial sums: with K failed saves, the first group takes
 * failures up to its total wounds and the rest go on. The squad used throughout is five one-wound
 * bodyguards and a three-wound character leader, all on a 3+ save.
 */
#include "dice/mathhammer_composite.h"

#include "dice/mathhammer_target.h"
#include "dice_test_support.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kestrine {
namespace {

TargetGroup make(const char *name, int models, int wounds, int save, bool character = false)
{
    TargetGroup g;
    g.name = QLatin1String(name);
    g.models = models;
    g.toughness = 4;
    g.wounds = wounds;
    g.save = save;
    g.character = character;
    return g;
}

Json squad()
{
    return MathhammerTarget::resolve(
        MathhammerTarget::withGroups(Json{{"name", "Squad"}}, {make("Bodyguard", 5, 1, 3), make("Leader", 1, 3, 3, true)}),
        QStringLiteral("Unit"));
}

// Binomial probability through tgamma, used here only for n of 6 and 10.
double binomial(int n, int k, double p)
{
    return std::tgamma(n + 1.0) / (std::tgamma(k + 1.0) * std::tgamma(n - k + 1.0)) * std::pow(p, k)
        * std::pow(1 - p, n - k);
}

// Six Torrent attacks at S8 (wounds on 2+) and AP-6 (no save): K ~ Binomial(6, 5/6) failed saves.
class CompositeWalkTest : public ::testing::TestWithParam<bool>
{
};

TEST_P(CompositeWalkTest, BodyguardsAndLeaderMatchTheBinomialWalk)
{
    const bool precision = GetParam();
    MathhammerConfig config = test::rangedConfig();
    // Precision 2 aims at the leader whenever one is present, as PrecisionDecision shows.
    config.precision = precision ? 2 : 0;
    const MathhammerEngine engine(config, std::make_shared<DiceRandom>(3));
    const MathhammerComposite composite(engine);
    const auto sniper = test::weapon(QStringLiteral("Sniper"), QStringLiteral("6"), QStringLiteral("3+"),
        QStringLiteral("8"), QStringLiteral("-6"), QStringLiteral("1"), QStringLiteral("Torrent, Precision"));
    const auto rows = composite.breakdowns({{sniper, 1}}, squad(), 0);
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_TRUE(rows[0].groupKills.has_value());
    double firstThree = 0.0;
    double firstFive = 0.0;
    for (int k = 0; k <= 6; ++k) {
        // E[min(K,3)] is the expected damage the leader absorbs first under precision; E[min(K,5)]
        // is what five bodyguards absorb without it.
        firstThree += binomial(6, k, 5.0 / 6) * std::min(k, 3);
        firstFive += binomial(6, k, 5.0 / 6) * std::min(k, 5);
    }
    const std::vector<double> kills = *rows[0].groupKills;
    if (precision) {
        // Leader kills are a fraction, since three damage fill one model, so its share is divided
        // by 3; the bodyguards get E[K] - E[min(K,3)] = 5 - firstThree.
        EXPECT_NEAR(kills[1], firstThree / 3, 1e-9);
        EXPECT_NEAR(kills[0], 5.0 - firstThree, 1e-9);
    } else {
        EXPECT_NEAR(kills[0], firstFive, 1e-9);
        EXPECT_NEAR(kills[1], (5.0 - firstFive) / 3, 1e-9);
    }
    // Mean failures are 6 x 5/6 = 5, and each deals 1 damage.
    EXPECT_NEAR(rows[0].failedSaves, 5.0, 1e-9);
    EXPECT_NEAR(rows[0].damage, 5.0, 1e-9);
    EXPECT_NEAR(rows[0].modelsKilled, kills[0] + kills[1], 1e-12);
}

INSTANTIATE_TEST_SUITE_P(Precision, CompositeWalkTest, ::testing::Bool());

TEST(MathhammerCompositeTest, PlainWeaponAgreesWithTheOneGroupBreakdown)
{
    const MathhammerEngine engine(test::rangedConfig(), std::make_shared<DiceRandom>(3));
    const MathhammerComposite composite(engine);
    const auto bolter = test::weapon(QStringLiteral("Bolt rifle"), QStringLiteral("10"), QStringLiteral("3+"),
        QStringLiteral("4"), QStringLiteral("-1"), QStringLiteral("1"));
    const auto idle = test::weapon(QStringLiteral("Idle"), QStringLiteral("10"), QStringLiteral("3+"),
        QStringLiteral("4"), QStringLiteral("-1"), QStringLiteral("1"));
    // The weapon with count 0 yields no row.
    const auto rows = composite.breakdowns({{idle, 0}, {bolter, 1}}, squad(), 0);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].name, QStringLiteral("Bolt rifle"));
    // Every failure lands on a living model unless more than eight of ten dice fail.
    EXPECT_NEAR(rows[0].failedSaves, 5.0 / 3, 1e-5);
    EXPECT_NEAR(rows[0].hits, 20.0 / 3, 1e-12);
    // Each of ten dice fails with 2/3 x 1/2 x 1/2: F ~ Binomial(10, 1/6), five bodyguards first.
    double bodyguards = 0.0;
    double leader = 0.0;
    for (int k = 0; k <= 10; ++k) {
        bodyguards += binomial(10, k, 1.0 / 6) * std::min(k, 5);
        leader += binomial(10, k, 1.0 / 6) * std::clamp(k - 5, 0, 3) / 3.0;
    }
    EXPECT_NEAR((*rows[0].groupKills)[0], bodyguards, 1e-9);
    EXPECT_NEAR((*rows[0].groupKills)[1], leader, 1e-9);
    // Repeating the call gives the same damage.
    const auto again = composite.breakdowns({{idle, 0}, {bolter, 1}}, squad(), 0);
    EXPECT_EQ(again[0].damage, rows[0].damage);
}

TEST(MathhammerCompositeTest, PrecisionDecision)
{
    MathhammerConfig config = test::rangedConfig();
    config.precision = 2;
    const MathhammerEngine always(config, std::make_shared<DiceRandom>(3));
    const auto sniper = test::weapon(QStringLiteral("Sniper"), QStringLiteral("1"), QStringLiteral("3+"),
        QStringLiteral("4"), QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("Precision"));
    const Json noCharacter = MathhammerTarget::resolve(
        MathhammerTarget::withGroups(Json::object(), {make("a", 5, 1, 3), make("b", 2, 2, 3)}), QStringLiteral("Unit"));
    // Even with precision set to always, a target without a character gives no precision aim.
    EXPECT_FALSE(MathhammerComposite(always).aimsPrecision({{sniper, 1}}, noCharacter));
    EXPECT_TRUE(MathhammerComposite(always).aimsPrecision({{sniper, 1}}, squad()));
    config.precision = 1;
    const MathhammerEngine automatic(config, std::make_shared<DiceRandom>(3));
    // One attack deals far less than half a three-wound leader.
    EXPECT_FALSE(MathhammerComposite(automatic).aimsPrecision({{sniper, 1}}, squad()));
}

TEST(FiringOrderTest, OccurrenceKeysAndManualOrder)
{
    EXPECT_EQ(MathhammerComposite::occurrenceKeys(
                  {QStringLiteral("Bolt rifle"), QStringLiteral("Plasma gun"), QStringLiteral("Bolt rifle")}),
        (QStringList{QStringLiteral("Bolt rifle#0"), QStringLiteral("Plasma gun#0"), QStringLiteral("Bolt rifle#1")}));
    const QStringList keys{QStringLiteral("a#0"), QStringLiteral("b#0"), QStringLiteral("c#0"), QStringLiteral("d#0")};
    // Manual keys come first in their given order, d then b; the unknown gone#0 is skipped and the
    // rest follow the automatic order, giving 3, 1, 0, 2.
    EXPECT_EQ(FiringOrder::withManual(keys, {0, 1, 2, 3}, QStringList{QStringLiteral("d#0"), QStringLiteral("gone#0"), QStringLiteral("b#0")}),
        (std::vector<int>{3, 1, 0, 2}));
    // With no manual list, the automatic order is returned as is.
    EXPECT_EQ(FiringOrder::withManual(keys, {2, 1, 0, 3}, std::nullopt), (std::vector<int>{2, 1, 0, 3}));
}

TEST(FiringOrderTest, AutomaticOrderByOneShotScoreAndMean)
{
    const std::vector<TargetGroup> oneWound{make("a", 5, 1, 3), make("b", 5, 1, 3)};
    const std::map<int, double> one{{1, 1.0}}, two{{2, 1.0}}, none{{0, 1.0}};
    // Damage 2 ranks first, the two damage-1 profiles keep their input order, and the zero-damage
    // profile goes last.
    EXPECT_EQ(FiringOrder::automatic({one, none, two, one}, oneWound, {false, false, false, false}, false),
        (std::vector<int>{2, 0, 3, 1}));
    const std::vector<TargetGroup> led{make("a", 5, 1, 3), make("leader", 1, 4, 3, true)};
    // Precision first; then damage 1 (score 1) before damage 2, which wastes half its damage on both groups.
    EXPECT_EQ(FiringOrder::automatic({two, none, one}, led, {false, true, false}, true), (std::vector<int>{1, 2, 0}));
}

TEST(FiringOrderTest, OneStatlineIgnoresTheManualOrder)
{
    const MathhammerEngine engine(test::rangedConfig(), std::make_shared<DiceRandom>(3));
    const MathhammerComposite composite(engine);
    const auto light = test::weapon(QStringLiteral("Light"), QStringLiteral("1"), QStringLiteral("3+"),
        QStringLiteral("4"), QStringLiteral("0"), QStringLiteral("1"));
    const auto heavy = test::weapon(QStringLiteral("Heavy"), QStringLiteral("1"), QStringLiteral("3+"),
        QStringLiteral("4"), QStringLiteral("0"), QStringLiteral("3"));
    const Json flat{{"number", 5}, {"wounds", 3}, {"toughness", 4}, {"save", 3}, {"damageModifier", 0}};
    // The flat target has no groups, so the manual key is ignored and Heavy comes first; against
    // the two-group squad, Light#0 is honoured.
    const auto ordered = composite.order({{light, 1}, {heavy, 1}}, flat, QStringList{QStringLiteral("Light#0")});
    EXPECT_EQ(ordered[0].first->name, QStringLiteral("Heavy"));
    const auto manual = composite.order({{light, 1}, {heavy, 1}}, squad(), QStringList{QStringLiteral("Light#0")});
    EXPECT_EQ(manual[0].first->name, QStringLiteral("Light"));
}

} // namespace
} // namespace kestrine
