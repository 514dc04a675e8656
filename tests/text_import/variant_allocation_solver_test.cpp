/*
 * Checks the integer solver used for variant allocation against a table of systems. Each system is
 * a list of equations (one coefficient per variable plus a right side), a variable count and
 * optional per-variable bounds. Each case names either the expected non-negative integer
 * assignment or nullopt for no answer, and one loop runs every case through a small wrapper. A
 * separate test pins how the gcd helper treats zero and negative inputs.
 */
#include "text_import/variant_allocation_solver.h"

#include <gtest/gtest.h>

#include <limits>

namespace kestrine {
namespace {

using Solution = std::optional<std::vector<qint64>>;
using Bounds = std::vector<std::optional<qint64>>;

// Lets a case leave out bounds; an empty Bounds vector gives no variable a bound.
Solution solve(std::vector<IntegerEquation> equations, int n, Bounds bounds = {})
{
    return VariantAllocationSolver::solveIntegerSystem(equations, n, bounds);
}

TEST(VariantAllocationSolver, AnswersEveryKindOfSystem)
{
    // One row per system. The expected value is nullopt where the solver must give up: an
    // inconsistent system, a fraction, a negative value, overflow, or the cases with five or eight
    // unconstrained variables.
    const struct
    {
        const char *name;
        std::vector<IntegerEquation> equations;
        int n;
        Bounds bounds;
        Solution expected;
    } cases[] = {
        {"no variables, zero right side", {{{}, 0}}, 0, {}, std::vector<qint64>{}},
        {"no variables, non-zero right side", {{{}, 3}}, 0, {}, std::nullopt},
        {"no equations, four variables", {}, 4, {}, std::vector<qint64>{0, 0, 0, 0}},
        {"no equations, five variables need five guesses", {}, 5, {}, std::nullopt},
        {"not divisible", {{{2}, 3}}, 1, {}, std::nullopt},
        {"negative value", {{{1}, -1}}, 1, {}, std::nullopt},
        {"propagation alone", {{{1, -1}, 2}, {{0, 1}, 0}}, 2, {}, std::vector<qint64>{2, 0}},
        {"elimination alone", {{{1, 1}, 2}, {{1, -1}, 0}}, 2, {}, std::vector<qint64>{1, 1}},
        {"under-determined: last variable zero first",
         {{{1, 1}, 1}},
         2,
         {},
         std::vector<qint64>{1, 0}},
        {"bound is preferred", {{{1, 1}, 2}}, 2, {0, std::nullopt}, std::vector<qint64>{0, 2}},
        {"unsatisfiable bounds fall back", {{{1, 1}, 2}}, 2, {0, 0}, std::vector<qint64>{2, 0}},
        {"inconsistent", {{{1, 1}, 1}, {{1, 1}, 2}}, 2, {}, std::nullopt},
        {"non-integer after elimination", {{{1, 1}, 1}, {{1, -1}, 0}}, 2, {}, std::nullopt},
        // Ten models in three variants; 4 of variant 0 carry the item counted by the second row.
        {"models and gear",
         {{{1, 1, 1}, 10}, {{1, 0, 0}, 4}, {{0, 1, 0}, 6}},
         3,
         {},
         std::vector<qint64>{4, 6, 0}},
        {"mixed signs with zero rest",
         {{{1, -1, 0}, 0}, {{0, 0, 1}, 3}},
         3,
         {},
         std::vector<qint64>{0, 0, 3}},
        // The bounded run spends its 32 attempts below x4 = 0 and never reaches x4 = 1; the
        // unbounded run then accepts the first solution it meets.
        {"budget runs out",
         {{{1, 1, 1, 1, 1}, 1}},
         5,
         {0, 0, 0, 0, std::nullopt},
         std::vector<qint64>{1, 0, 0, 0, 0}},
        {"eight open variables", {{std::vector<qint64>(8, 1), 3}}, 8, {}, std::nullopt},
        {"overflowing coefficients",
         {{{std::numeric_limits<qint64>::max(), 2}, 1},
          {{std::numeric_limits<qint64>::max(), 3}, 1}},
         2,
         {},
         std::nullopt},
    };
    // Worked cases. "elimination alone" has x0 + x1 = 2 and x0 − x1 = 0, so x0 = x1 = 1.
    // "non-integer after elimination" lowers the first right side to 1, which gives one half each
    // and so nullopt. In "unsatisfiable bounds fall back", both variables held at 0 cannot sum to
    // 2, so the unbounded answer {2, 0} is expected.
    for (const auto &c : cases) {
        // Tags a failure with its case name, since all cases share one assertion.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(solve(c.equations, c.n, c.bounds), c.expected);
    }
}

// Expects a non-negative divisor: gcd(x, 0) and gcd(0, x) are both x, and a negative argument
// loses its sign, so −4 and 6 give 2.
TEST(VariantAllocationSolver, GcdIsEuclid)
{
    EXPECT_EQ(VariantAllocationSolver::gcd(12, 18), 6);
    EXPECT_EQ(VariantAllocationSolver::gcd(7, 0), 7);
    EXPECT_EQ(VariantAllocationSolver::gcd(0, 5), 5);
    EXPECT_EQ(VariantAllocationSolver::gcd(-4, 6), 2);
}

} // namespace
} // namespace kestrine
