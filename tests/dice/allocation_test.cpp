/*
 * Checks the allocation parts of the dice code: which target group takes the next failed save, the
 * expected-value walk over group states, and the Monte Carlo resolution of sorted dice. The EV
 * tests trace small cases by hand, such as three unsaved damage-1 wounds running through two
 * models of one group and into the next. The last test runs the seeded simulation on ten threads
 * and expects exactly the results of sequential runs with the same seeds.
 */
#include "dice/allocation_order.h"
#include "dice/dice_random.h"
#include "dice/ev_allocation.h"
#include "dice/mc_allocation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace kestrine {
namespace {

// Builds a test group with toughness fixed at 4 and no invulnerable save unless invul is given.
TargetGroup group(const char *name, int models, int wounds, int save, bool character = false, int invul = 0)
{
    TargetGroup g;
    g.name = QLatin1String(name);
    g.models = models;
    g.wounds = wounds;
    g.save = save;
    g.character = character;
    g.invul = invul;
    g.toughness = 4;
    return g;
}

// A damage profile that always deals exactly 1.
const EvAllocation::Distribution kOne{{1, 1.0}};

TEST(AllocationOrderTest, WoundedFirstCharactersLastAndPrecisionPreference)
{
    const std::vector<TargetGroup> order{group("a", 2, 1, 4), group("b", 2, 1, 4), group("c", 1, 3, 3, true),
        group("d", 1, 2, 3, true), group("e", 1, 2, 3, true, 4)};
    const auto all = [](int) { return true; };
    const auto none = [](int) { return false; };
    EXPECT_EQ(AllocationOrder::current(order, all, none), 0);
    // With groups 1 and 2 marked by the second predicate, the first of them, 1, is chosen over
    // group 0.
    EXPECT_EQ(AllocationOrder::current(order, all, [](int i) { return i == 1 || i == 2; }), 1);
    EXPECT_EQ(AllocationOrder::current(order, [](int i) { return i >= 2; }, [](int i) { return i == 3; }), 3);
    // When the first predicate rejects every group, -1 comes back.
    EXPECT_EQ(AllocationOrder::current(order, [](int) { return false; }, none), -1);
    // Fewer wounds first; then equal saves, and no invulnerable save (rank 7) before a 4++.
    EXPECT_EQ(AllocationOrder::precisionTarget(order, all, none), 3);
    EXPECT_EQ(AllocationOrder::precisionTarget(order, all, [](int i) { return i == 2; }), 2);
    const std::vector<TargetGroup> bodyguards{group("a", 2, 1, 4)};
    // A unit with no character gives no precision target.
    EXPECT_EQ(AllocationOrder::precisionTarget(bodyguards, all, none), -1);
}

TEST(AllocationMathTest, RollsPerModelAndDamageReroll)
{
    EXPECT_DOUBLE_EQ(EvAllocation::rollsPerModel(2, kOne), 2.0);
    // The third argument acts as a chance to lose each roll: one wound needs 1 / (1 - 1/3) = 1.5
    // rolls, two wounds need 3.
    EXPECT_DOUBLE_EQ(EvAllocation::rollsPerModel(1, kOne, 1.0 / 3), 1.5);
    EXPECT_DOUBLE_EQ(EvAllocation::rollsPerModel(2, kOne, 1.0 / 3), 3.0);
    const EvAllocation::Distribution d3{{1, 1.0 / 3}, {2, 1.0 / 3}, {3, 1.0 / 3}};
    EXPECT_NEAR(EvAllocation::rollsPerModel(3, d3), 16.0 / 9, 1e-12);
    // Zero wounds need no rolls, and damage that is always 0 never finishes a model, giving
    // infinity.
    EXPECT_EQ(EvAllocation::rollsPerModel(0, d3), 0.0);
    EXPECT_TRUE(std::isinf(EvAllocation::rollsPerModel(2, {{0, 1.0}})));
    // The numbers show only a 1 is rerolled: P(1) = 1/3 x 1/3 = 1/9, and 2 and 3 each gain 1/3 x
    // 1/3 to reach 4/9.
    const auto rerolled = EvAllocation::withDamageReroll(d3, 3);
    EXPECT_NEAR(rerolled.at(1), 1.0 / 9, 1e-12);
    EXPECT_NEAR(rerolled.at(2), 4.0 / 9, 1e-12);
    EXPECT_NEAR(rerolled.at(3), 4.0 / 9, 1e-12);
    // Fixed damage is returned unchanged.
    EXPECT_EQ(EvAllocation::withDamageReroll(kOne, 3), kOne);
}

TEST(EvDefenderTest, WholeWoundSplitAndCap)
{
    EvDefender defender({group("a", 3, 3, 4), group("b", 3, 2, 4)});
    EXPECT_EQ(defender.wholeWounds().size(), 1u);
    EvMergeTable table;
    table.add("x", 1.0, {0.5, 0.5});
    defender.replace(table);
    // 1.5 wounds lost on 3-wound models split into 1 and 2; 0.5 x 2 = 1 wound is already whole.
    const auto split = defender.wholeWounds();
    ASSERT_EQ(split.size(), 2u);
    EXPECT_DOUBLE_EQ(split[0].first, 0.5);
    EXPECT_DOUBLE_EQ(split[1].first, 0.5);

    EvMergeTable many;
    for (int i = 0; i < 40; ++i)
        many.add("k" + std::to_string(i), 1.0 / 40, {i / 40.0 * 3, 0.0});
    defender.replace(many);
    double total = 0.0;
    for (const auto &[p, state] : defender.states())
        total += p;
    EXPECT_LE(defender.states().size(), EvDefender::kMaxStates);
    EXPECT_NEAR(total, 1.0, 1e-12);
}

TEST(EvAllocationTest, FailuresFlowFromGroupToGroup)
{
    const auto rolls = [](int, int wounds, bool) { return EvAllocation::rollsPerModel(wounds, kOne); };
    const auto noSave = [](int) { return 7; };
    EvDefender defender({group("a", 2, 1, 7), group("b", 5, 1, 7)});
    // With no save (7) and damage 1, three failures kill both models of a and then one of b.
    const EvWeaponOutcome outcome = EvAllocation::walkWeapon(defender, false, rolls, noSave, 3.0, 0.0, 3.0);
    EXPECT_NEAR(outcome.failedSaves, 3.0, 1e-9);
    EXPECT_NEAR(outcome.damage, 3.0, 1e-9);
    ASSERT_EQ(outcome.groupKills.size(), 2u);
    EXPECT_NEAR(outcome.groupKills[0], 2.0, 1e-9);
    EXPECT_NEAR(outcome.groupKills[1], 1.0, 1e-9);
    EXPECT_NEAR(defender.destroyed()[1], 1.0, 1e-9);
}

TEST(EvAllocationTest, PrecisionTakesTheLeaderFirstThenDevastatingWounds)
{
    const auto rolls = [](int, int wounds, bool) { return EvAllocation::rollsPerModel(wounds, kOne); };
    const auto noSave = [](int) { return 7; };
    EvDefender defender({group("bodyguard", 5, 1, 7), group("leader", 1, 2, 7, true)});
    // Precision sends the first two failures to the two-wound leader and the third to a bodyguard,
    // and the one mortal wound kills a second bodyguard, for 4 damage.
    const EvWeaponOutcome outcome = EvAllocation::walkWeapon(defender, true, rolls, noSave, 3.0, 1.0, 3.0);
    EXPECT_NEAR(outcome.groupKills[1], 1.0, 1e-9);
    EXPECT_NEAR(outcome.groupKills[0], 2.0, 1e-9);
    EXPECT_NEAR(outcome.mortalWounds, 1.0, 1e-9);
    EXPECT_NEAR(outcome.mortalDamage, 1.0, 1e-9);
    EXPECT_NEAR(outcome.damage, 4.0, 1e-9);
}

TEST(EvAllocationTest, UnhurtableGroupAbsorbsEverything)
{
    // Group 0 needs infinitely many rolls per model, so it soaks every failure and mortal wound:
    // they are still counted but deal no damage and never reach group b.
    const auto rolls = [](int g, int wounds, bool) {
        return g == 0 ? std::numeric_limits<double>::infinity() : EvAllocation::rollsPerModel(wounds, kOne);
    };
    EvDefender defender({group("a", 2, 1, 7), group("b", 5, 1, 7)});
    const EvWeaponOutcome outcome = EvAllocation::walkWeapon(defender, false, rolls, [](int) { return 7; }, 4.0, 2.0, 4.0);
    EXPECT_NEAR(outcome.failedSaves, 4.0, 1e-9);
    EXPECT_NEAR(outcome.mortalWounds, 2.0, 1e-9);
    EXPECT_NEAR(outcome.damage, 0.0, 1e-12);
    EXPECT_NEAR(outcome.groupKills[1], 0.0, 1e-12);
}

TEST(EvAllocationTest, FaceWalkMatchesBinomialAndSwitchesToEvenWalk)
{
    // Ten dice, every one faces a save of 4: failures ~ Binomial(10, 1/2) with mean 5.
    const auto walk = EvAllocation::faceWalk({100.0}, {4}, 10.0, 10.0);
    double mean = 0.0;
    double total = 0.0;
    for (const auto &[p, k] : walk) {
        mean += p * k;
        total += p;
    }
    EXPECT_NEAR(total, 1.0, 1e-9);
    EXPECT_NEAR(mean, 5.0, 1e-9);
    // With 600 dice the walk gives one outcome at the mean, 600 x 1/2 = 300, instead of a full
    // distribution.
    const auto even = EvAllocation::faceWalk({1000.0}, {4}, 600.0, 600.0);
    ASSERT_EQ(even.size(), 1u);
    EXPECT_NEAR(even[0].second, 300.0, 1e-9);
    // Fractional dice: 0.5 dice face a save of 7: half the time one failure.
    const auto fraction = EvAllocation::faceWalk({10.0}, {7}, 0.5, 0.0);
    ASSERT_EQ(fraction.size(), 2u);
    EXPECT_NEAR(fraction[1].first, 0.5, 1e-12);
}

TEST(McAllocationTest, SortedDiceMeetGroupsInOrder)
{
    const std::vector<TargetGroup> groups{group("A", 2, 2, 3), group("B", 1, 4, 2, true)};
    const auto saves = [&](int g) { return groups[g].save; };
    const auto noFnp = [](int, bool) { return 0; };
    const auto one = [](int) { return 1; };
    const auto never = [] { return 6; };
    McDefender defender(groups);
    const McWeaponOutcome outcome =
        McAllocation::resolveWeapon(never, defender, 0, noFnp, false, one, saves, {5, 1, 2});
    EXPECT_EQ(outcome.failedSaves, 2);
    EXPECT_EQ(outcome.damage, 2);
    EXPECT_EQ(outcome.groupKills, (std::vector<int>{1, 0}));

    McDefender precise(groups);
    const McWeaponOutcome precision =
        McAllocation::resolveWeapon(never, precise, 0, noFnp, true, one, saves, {5, 1, 2});
    EXPECT_EQ(precision.failedSaves, 1);
    EXPECT_EQ(precision.damage, 1);
    EXPECT_EQ(precise.woundsLeft()[1], 3);
}

TEST(McAllocationTest, DestroyedUnitStillCountsFailuresAndMortals)
{
    const std::vector<TargetGroup> groups{group("A", 1, 1, 4)};
    McDefender defender(groups);
    // Against one one-wound model, the dice 1 and 2 fail a 4+ save, but only 1 damage lands, the
    // model's single wound; both mortal wounds are still counted.
    const McWeaponOutcome outcome = McAllocation::resolveWeapon([] { return 1; }, defender, 2,
        [](int, bool) { return 0; }, false, [](int) { return 3; }, [](int) { return 4; }, {1, 2, 6});
    EXPECT_EQ(outcome.failedSaves, 2);
    EXPECT_EQ(outcome.damage, 1);
    EXPECT_EQ(outcome.mortalWounds, 2);
    EXPECT_EQ(outcome.kills(), 1);
}

// One simulated attack: seeded dice, ten save dice, devastating wounds and a feel-no-pain roll.
std::vector<int> simulate(std::uint64_t seed, int runs)
{
    const std::vector<TargetGroup> groups{group("A", 5, 2, 4), group("B", 1, 4, 3, true)};
    DiceRandom random(seed);
    const auto roll = [&] { return random.d6(); };
    std::vector<int> kills;
    for (int run = 0; run < runs; ++run) {
        McDefender defender(groups);
        std::vector<int> dice;
        for (int i = 0; i < 10; ++i)
            dice.push_back(roll());
        const auto outcome = McAllocation::resolveWeapon(roll, defender, 1, [](int, bool mortal) { return mortal ? 5 : 6; },
            run % 2 == 0, [&](int) { return 1 + random.d6() % 2; }, [&](int g) { return groups[g].save; }, dice);
        kills.push_back(outcome.kills() * 1000 + outcome.damage);
    }
    return kills;
}

TEST(McAllocationTest, TenWorkerThreadsAgreeWithSequentialRuns)
{
    constexpr int kThreads = 10;
    std::vector<std::vector<int>> expected;
    for (int t = 0; t < kThreads; ++t)
        expected.push_back(simulate(1000 + t, 2000));
    std::vector<std::vector<int>> actual(kThreads);
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t)
        workers.emplace_back([t, &actual] { actual[t] = simulate(1000 + t, 2000); });
    for (std::thread &worker : workers)
        worker.join();
    EXPECT_EQ(actual, expected);
}

} // namespace
} // namespace kestrine
