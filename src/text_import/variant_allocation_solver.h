#pragma once

#include <QtGlobal>

#include <optional>
#include <vector>

namespace kestrine {

// One linear equation: the sum of coefficients[i] times variable i equals rhs.
struct IntegerEquation
{
    std::vector<qint64> coefficients;
    qint64 rhs = 0;
};

// Finds a non-negative integer solution of a small linear system by propagation, fraction-free
// elimination and at most four guesses of a zero, within a budget of 32 attempts per run. Gives
// nothing when no solution is found; never throws.
class VariantAllocationSolver final
{
public:
    VariantAllocationSolver() = delete;

    // A solution within the bounds (inclusive upper limits) wins; when none is found there, a
    // solution that breaks them is accepted.
    [[nodiscard]] static std::optional<std::vector<qint64>>
    solveIntegerSystem(const std::vector<IntegerEquation> &equations, int n,
                       const std::vector<std::optional<qint64>> &bounds = {});

    [[nodiscard]] static qint64 gcd(qint64 a, qint64 b);
};

} // namespace kestrine
