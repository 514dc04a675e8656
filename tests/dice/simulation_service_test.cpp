/*
 * Exercises the Monte Carlo simulation service at several layers. It checks per-step statistics,
 * and the folding of individual runs into distributions, per-weapon results, per-group results and
 * a kill probability. It also checks reroll-weapon choice and modifier preparation, seeded
 * repeatability, error propagation from failing batches, and a runner whose newer run cancels the
 * older one. Last, it compares simulated means and spreads with the closed-form MathhammerEngine.
 * Every weapon is built with a 3+ skill and every parameter set with seed 1234, so results repeat
 * between runs.
 */
#include "dice/mathhammer_engine.h"
#include "dice/simulation_readers.h"
#include "dice/simulation_service.h"
#include "dice_test_support.h"
#include "foundation/errors.h"
#include "rules/engine/profile_key.h"
#include "support/task_runner.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kestrine {
namespace {

// The skill is always "3+" and keywords default to "-"; the helper returns a copy of the profile
// test::weapon points to.
Profile gun(const char *name, const char *attacks, const char *strength, const char *ap,
            const char *damage, const char *keywords = "-")
{
    return *test::weapon(QLatin1String(name), QLatin1String(attacks), QStringLiteral("3+"),
                         QLatin1String(strength), QLatin1String(ap), QLatin1String(damage),
                         QLatin1String(keywords));
}

// The fixed seed makes every simulation built here give the same distributions each time it runs.
MonteCarloParameters parametersFor(std::vector<Profile> weapons, Json target,
                                   Json modifiers = Json::object())
{
    MonteCarloParameters parameters;
    parameters.weaponProfiles = std::move(weapons);
    parameters.target = std::move(target);
    parameters.modifiers = std::move(modifiers);
    parameters.seed = 1234;
    return parameters;
}

// Ten one-wound T4 models on a 4+ save, with no "groups" key, so statistics built for it carry no
// group results.
const Json kInfantry{{"toughness", 4}, {"number", 10}, {"wounds", 1}, {"save", 4}};

TEST(SimulationStatistics, StepStatistics)
{
    // For {1, 3, 3, 5} the mean is 12 / 4 = 3, and the median averages the two middle values 3 and
    // 3. The deviations squared are 4, 0, 0, 4, giving 8 / 4 = 2 and a spread of sqrt(2), so the
    // spread divides by the count, not the count minus one.
    const auto s = MonteCarloSimulationService::calculateStepStats({1, 3, 3, 5});
    EXPECT_DOUBLE_EQ(s.value(QStringLiteral("mean")), 3.0);
    EXPECT_DOUBLE_EQ(s.value(QStringLiteral("median")), 3.0);
    EXPECT_DOUBLE_EQ(s.value(QStringLiteral("mode")), 3.0);
    EXPECT_NEAR(s.value(QStringLiteral("stdDev")), std::sqrt(2.0), 1e-12);
    // 1 and 3 appear twice each, and this tie resolves to 3.
    EXPECT_DOUBLE_EQ(
        MonteCarloSimulationService::calculateStepStats({3, 1, 1, 3}).value(QStringLiteral("mode")),
        3.0);
    // An even count averages the middle pair, (2 + 4) / 2 = 3. Both deviations are 1, so the
    // spread is exactly 1.
    const auto pair = MonteCarloSimulationService::calculateStepStats({2, 4});
    EXPECT_DOUBLE_EQ(pair.value(QStringLiteral("median")), 3.0);
    EXPECT_DOUBLE_EQ(pair.value(QStringLiteral("stdDev")), 1.0);
    // An empty sample still yields all four keys, with a mean of 0 rather than a division by zero.
    const auto empty = MonteCarloSimulationService::calculateStepStats({});
    EXPECT_EQ(empty.size(), 4);
    EXPECT_DOUBLE_EQ(empty.value(QStringLiteral("mean")), 0.0);
}

TEST(SimulationStatistics, ResultsPerWeaponGroupAndKill)
{
    const Profile a = gun("A", "1", "4", "0", "1");
    const Profile b = gun("B", "2", "4", "0", "1");
    const Json guard{
        {"name", "Guard"}, {"models", 2}, {"toughness", 4}, {"wounds", 1}, {"save", 4}};
    const Json boss{{"name", "Boss"}, {"models", 1}, {"toughness", 4},
                    {"wounds", 3},    {"save", 3},   {"character", true}};
    // Weapon a appears twice and b once. The target has a Guard group of 2 one-wound models and a
    // Boss group of 1 character model.
    MonteCarloParameters parameters =
        parametersFor({a, a, b}, Json{{"toughness", 4}, {"number", 3}, {"groups", {guard, boss}}});
    MonteCarloRun first;
    first.modelsKilled = 3;
    first.damage = 2.5;
    first.groupKills = std::vector<int>{2, 1};
    first.perWeapon.insert(profileKey(a), MonteCarloWeaponResult{1, 1, 1, 1, 2.5, 1});
    MonteCarloRun second;
    second.modelsKilled = 1;
    second.groupKills = std::vector<int>{1, 0};
    const MonteCarloResults results =
        MonteCarloSimulationService::calculateStatistics({first, second}, parameters);

    EXPECT_EQ(results.getDistributionForStep(QStringLiteral("damage")), (std::vector<int>{3, 0}));
    // Weapon keys keep the profile order, duplicates included.
    EXPECT_EQ(results.weaponKeys, (QStringList{profileKey(a), profileKey(a), profileKey(b)}));
    EXPECT_EQ(results.getWeaponDistributionForStep(profileKey(a), QStringLiteral("damage")),
              (std::vector<int>{3, 0}));
    // Neither run records b, so its distributions are all zero and its mean is 0.
    EXPECT_EQ(results.getWeaponDistributionForStep(profileKey(b), QStringLiteral("hits")),
              (std::vector<int>{0, 0}));
    EXPECT_DOUBLE_EQ(results.getWeaponStatisticsForStep(profileKey(b), QStringLiteral("mean"))
                         .value(QStringLiteral("mean")),
                     0.0);
    // Unknown weapon keys and step names give empty results rather than failing.
    EXPECT_TRUE(results.getWeaponDistributionForStep(QStringLiteral("none"), QStringLiteral("hits"))
                    .empty());
    EXPECT_TRUE(results.getStatisticsForStep(QStringLiteral("none")).isEmpty());
    // The unit has 3 models. The first run kills 3 of them and the second kills 1, so one run in
    // two wipes it.
    EXPECT_DOUBLE_EQ(results.killProbability, 0.5);
    ASSERT_EQ(results.groupResults.size(), 2u);
    EXPECT_EQ(results.groupResults[0].name, QStringLiteral("Guard"));
    // Guard kills are 2 and 1, giving a mean of 1.5. Only the first run kills both models, so the
    // wipe chance is 0.5.
    EXPECT_DOUBLE_EQ(results.groupResults[0].meanKills, 1.5);
    EXPECT_DOUBLE_EQ(results.groupResults[0].wipeProbability, 0.5);
    EXPECT_TRUE(results.groupResults[1].character);
    // The Boss's single model dies in the first run only, and its character flag comes from the
    // group JSON.
    EXPECT_DOUBLE_EQ(results.groupResults[1].wipeProbability, 0.5);

    // A target without "groups" gives no group results.
    parameters.target = kInfantry;
    EXPECT_TRUE(
        MonteCarloSimulationService::calculateStatistics({first}, parameters).groupResults.empty());
    // Once the model count "number" is removed, the target is rejected with a FormatError.
    parameters.target.erase("number");
    EXPECT_THROW((void)MonteCarloSimulationService::calculateStatistics({first}, parameters),
                 FormatError);
}

TEST(SimulationService, SingleUseWeaponChoice)
{
    const Profile small = gun("Small", "2", "4", "0", "1");
    const Profile big = gun("Big", "D6", "4", "0", "D3");
    const Json stage{{"singleRerollStage", 1}};
    // Without a singleRerollStage modifier no weapon is picked.
    EXPECT_FALSE(
        MonteCarloSimulationService::pickRerollWeaponKey({small, big}, {}, {}, Json::object()));
    // With no counts, Big (D6 attacks, D3 damage) is preferred to Small (2 attacks, 1 damage).
    EXPECT_EQ(MonteCarloSimulationService::pickRerollWeaponKey({small, big}, {}, {}, stage),
              profileKey(big));
    // Equal scores: the earlier weapon wins.
    EXPECT_EQ(MonteCarloSimulationService::pickRerollWeaponKey({small, small}, {}, {}, stage),
              profileKey(small));
    // Counts are read under the original key of an edited profile.
    const QHash<QString, int> counts{{QStringLiteral("orig"), 10}};
    // Index 0 maps to the key "orig", whose count of 10 lifts Small above Big.
    EXPECT_EQ(MonteCarloSimulationService::pickRerollWeaponKey(
                  {small, big}, counts, {{0, QStringLiteral("orig")}}, stage),
              profileKey(small));
    // With no weapons there is nothing to pick.
    EXPECT_FALSE(MonteCarloSimulationService::pickRerollWeaponKey({}, {}, {}, stage));

    MonteCarloParameters none = parametersFor({small}, kInfantry);
    // With no modifiers set, the reroll key stays null and no flip flags are added.
    MonteCarloSimulationService::prepareModifiers(none);
    EXPECT_TRUE(none.modifiers["rerollWeaponKey"].is_null());
    EXPECT_FALSE(none.modifiers.contains("_globalFlipHit"));

    MonteCarloParameters named = parametersFor({small, big}, kInfantry,
                                               Json{{"singleUseWeaponKey", "nothing"},
                                                    {"singleRerollStage", 3},
                                                    {"singleRerollCount", 2},
                                                    {"flipStage", 2}});
    // The named key is copied as given even though it matches no weapon. Stage 3 with a count of 2
    // sets both the hit and wound single-reroll values to 2. Flip stage 2 sets the wound flag and
    // clears the hit flag.
    MonteCarloSimulationService::prepareModifiers(named);
    EXPECT_EQ(named.modifiers["rerollWeaponKey"], "nothing");
    EXPECT_EQ(named.modifiers["_globalSingleRerollHit"], 2);
    EXPECT_EQ(named.modifiers["_globalSingleRerollWound"], 2);
    EXPECT_EQ(named.modifiers["_globalFlipHit"], 0);
    EXPECT_EQ(named.modifiers["_globalFlipWound"], 1);
}

TEST(SimulationService, SeededRunsRepeatAndEmptyAttacksGiveZeros)
{
    const MonteCarloParameters parameters =
        parametersFor({gun("Rifle", "2", "4", "-1", "D3")}, kInfantry);
    const MonteCarloResults once =
        test::runTask(MonteCarloSimulationService::runSimulation(parameters));
    const MonteCarloResults twice =
        test::runTask(MonteCarloSimulationService::runSimulation(parameters));
    // A simulation always does 10000 runs.
    EXPECT_EQ(once.runCount, 10000);
    // The same seed reproduces every step's distribution exactly.
    for (const QString &step : monte_carlo_step::all())
        EXPECT_EQ(once.getDistributionForStep(step), twice.getDistributionForStep(step))
            << step.toStdString();
    MonteCarloParameters other = parameters;
    // A different seed must change at least the hit distribution.
    other.seed = 99;
    EXPECT_NE(test::runTask(MonteCarloSimulationService::runSimulation(other))
                  .getDistributionForStep(QStringLiteral("hits")),
              once.getDistributionForStep(QStringLiteral("hits")));

    // With no weapons the 10000 runs still complete, with zero damage and no kills.
    const MonteCarloResults empty =
        test::runTask(MonteCarloSimulationService::runSimulation(parametersFor({}, kInfantry)));
    EXPECT_EQ(empty.runCount, 10000);
    EXPECT_DOUBLE_EQ(
        empty.getStatisticsForStep(QStringLiteral("damage")).value(QStringLiteral("mean")), 0.0);
    EXPECT_DOUBLE_EQ(empty.killProbability, 0.0);
}

TEST(SimulationService, FailuresAreErrorsNotEmptyStatistics)
{
    // Every batch fails on the target: the run fails with that error.
    Json noToughness = kInfantry;
    noToughness.erase("toughness");
    EXPECT_THROW(test::runTask(MonteCarloSimulationService::runSimulation(
                     parametersFor({gun("R", "1", "4", "0", "1")}, noToughness))),
                 FormatError);
    // A "D0" attack count is rejected as a format error.
    EXPECT_THROW(test::runTask(MonteCarloSimulationService::runSimulation(
                     parametersFor({gun("R", "D0", "4", "0", "1")}, kInfantry))),
                 FormatError);
    MonteCarloParameters badModifiers = parametersFor({}, kInfantry);
    // Modifiers must be a JSON object; an array is rejected.
    badModifiers.modifiers = Json::array();
    EXPECT_THROW(test::runTask(MonteCarloSimulationService::runSimulation(badModifiers)),
                 FormatError);

    // A single batch reports its failure in the outcome instead of throwing, leaving no runs
    // behind; runSimulation turns such errors into the exception seen above.
    const MonteCarloBatchOutcome failed = MonteCarloSimulationService::runBatch(
        parametersFor({gun("R", "D0", "4", "0", "1")}, kInfantry), 0);
    EXPECT_TRUE(failed.runs.empty());
    ASSERT_TRUE(failed.error.has_value());
}

TEST(SimulationService, NewerRunSupersedesTheOlderOne)
{
    MonteCarloSimulationRunner runner;
    // The older run is long enough that it cannot end before the newer one starts.
    const std::vector<Profile> volley(10, gun("Rifle", "200", "4", "0", "1"));
    const MonteCarloParameters heavy = parametersFor(volley, kInfantry);
    const MonteCarloParameters parameters =
        parametersFor({gun("Rifle", "20", "4", "0", "1")}, kInfantry);
    // Both runs start before either is awaited. The older one then yields no value because the
    // newer one superseded it.
    auto older = runner.run(heavy);
    auto newer = runner.run(parameters);
    EXPECT_FALSE(test::runTask(std::move(older)).has_value());
    const std::optional<MonteCarloResults> latest = test::runTask(std::move(newer));
    ASSERT_TRUE(latest.has_value());
    // The superseding run completes normally with all its runs.
    EXPECT_EQ(latest->runCount, 10000);
}

// The simulated mean and spread of simple weapons agree with the closed form within sampling
// error (five standard errors of the mean; the spread within 3%).
struct AgreementCase
{
    const char *name;
    const char *attacks;
    const char *strength;
    const char *ap;
    const char *damage;
    const char *keywords;
    // Passed to the simulation as given; only hitRerollLevel is also copied into the engine
    // config.
    Json modifiers;
};

TEST(SimulationService, AgreesWithTheClosedFormEngine)
{
    const std::vector<AgreementCase> cases{
        {"tenPlainShots", "10", "4", "0", "1", "-", Json::object()},
        {"rerollMisses", "10", "5", "-1", "1", "-", Json{{"hitRerollLevel", 3}}},
        {"lethalSustained", "10", "4", "-1", "1", "Lethal Hits, Sustained Hits 1", Json::object()},
        {"twinLinkedAp2", "10", "3", "-2", "1", "Twin-linked", Json::object()},
    };
    // A hundred one-wound models, which is more than ten shots can kill even with Sustained Hits 1
    // doubling hits, so kills stay uncapped as in the engine breakdown.
    const Json target{{"toughness", 4}, {"number", 100}, {"wounds", 1}, {"save", 4}};
    for (const AgreementCase &c : cases) {
        SCOPED_TRACE(c.name);
        const Profile weapon = gun(c.name, c.attacks, c.strength, c.ap, c.damage, c.keywords);
        MathhammerConfig config = test::rangedConfig();
        config.hitRerollLevel = sim_mod::intOf(c.modifiers, "hitRerollLevel");
        const MathhammerEngine engine(config);
        BreakdownTarget breakdownTarget;
        breakdownTarget.models = 100;
        const WeaponBreakdown expected =
            engine.calculateWeaponBreakdown(weapon, 4, 4, 0, 1, breakdownTarget);

        const MonteCarloResults results = test::runTask(MonteCarloSimulationService::runSimulation(
            parametersFor({weapon}, target, c.modifiers)));
        const auto check = [&](const char *step, double mean) {
            const MonteCarloStatistics stats = results.getStatisticsForStep(QLatin1String(step));
            // The tolerance is five standard errors over 10000 runs. The spread is floored at 0.05
            // so fixed steps still get some slack: a constant 10 attacks has a spread of 0, giving
            // 0.05 / 100 = 0.0005 and a tolerance of 0.0025.
            const double error =
                std::max(stats.value(QStringLiteral("stdDev")), 0.05) / std::sqrt(10000.0);
            EXPECT_NEAR(stats.value(QStringLiteral("mean")), mean, 5 * error) << step;
        };
        check("attacks", expected.attacks);
        check("hits", expected.hits);
        check("wounds", expected.wounds);
        check("failedSaves", expected.failedSaves);
        check("damage", expected.damage);
        check("modelsKilled", expected.modelsKilled);
    }

    // Ten shots at 3+ against T4 with a 4+ save: hits are binomial(10, 2/3) and each shot
    // becomes a kill with chance 2/3 * 1/2 * 1/2 = 1/6.
    const MonteCarloResults plain = test::runTask(MonteCarloSimulationService::runSimulation(
        parametersFor({gun("Plain", "10", "4", "0", "1")}, target)));
    const MonteCarloStatistics hits = plain.getStatisticsForStep(QStringLiteral("hits"));
    // A binomial(10, 2/3) has variance 10 × 2/3 × 1/3 = 20/9, so its spread is about 1.49, allowed
    // within 3%.
    EXPECT_NEAR(hits.value(QStringLiteral("stdDev")), std::sqrt(10 * 2 / 3.0 / 3.0),
                0.03 * std::sqrt(20 / 9.0));
    const MonteCarloStatistics kills = plain.getStatisticsForStep(QStringLiteral("modelsKilled"));
    // The kill mean is 10 / 6 ≈ 1.667 and the kill variance is 10 × 1/6 × 5/6 = 50/36. Five
    // standard errors over 10000 runs come to about 0.059.
    EXPECT_NEAR(kills.value(QStringLiteral("mean")), 10 / 6.0, 5 * std::sqrt(50 / 36.0) / 100);
    EXPECT_NEAR(kills.value(QStringLiteral("stdDev")), std::sqrt(10 / 6.0 * 5 / 6.0),
                0.03 * std::sqrt(50 / 36.0));
    // The hit mean is 20/3 ≈ 6.67, and the median of that binomial is 7.
    EXPECT_DOUBLE_EQ(hits.value(QStringLiteral("median")), 7.0);
}

} // namespace
} // namespace kestrine
