/*
 * Solves small systems of linear integer equations for non-negative integer values, using
 * propagation plus a shallow search. Each SearchRun alternates between solving single-unknown
 * equations and fraction-free elimination. When unknowns remain, it sets them to zero one at a
 * time, at most four levels deep and 32 attempts in all, and accepts an assignment only after
 * verify() checks every equation and bound. solveIntegerSystem searches with bounds first and then
 * without, so bounds steer the choice but never rule out an answer.
 */
#include "text_import/variant_allocation_solver.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace kestrine {

namespace {

using Assignment = std::vector<std::optional<qint64>>;

// Coefficient of variable i, reading a short list as zeros.
qint64 coefficient(const IntegerEquation &e, int i)
{
    return i < int(e.coefficients.size()) ? e.coefficients[size_t(i)] : 0;
}

// Checked 64-bit steps: an overflow counts as no solution rather than a wrapped value.
bool subtractProduct(qint64 &value, qint64 c, qint64 x)
{
    qint64 product = 0;
    return !__builtin_mul_overflow(c, x, &product) &&
           !__builtin_sub_overflow(value, product, &value);
}

// Only an exact, non-negative quotient is accepted: 6/2 gives 3, while 7/2 and 6/-2 fail. The
// first check stops the one division that overflows, and callers only pass nonzero divisors.
bool exactQuotient(qint64 s, qint64 c, qint64 &quotient)
{
    if (c == -1 && s == std::numeric_limits<qint64>::min())
        return false;
    if (s % c != 0 || s / c < 0)
        return false;
    quotient = s / c;
    return true;
}

class SearchRun final
{
public:
    SearchRun(const std::vector<IntegerEquation> &equations, int n,
              const std::vector<std::optional<qint64>> *bounds)
        : _equations(equations)
        , _n(n)
        , _bounds(bounds)
    {}

    std::optional<std::vector<qint64>> run() { return attempt(Assignment(size_t(_n)), 4); }

private:
    // The assignment is taken by value so each branch changes its own copy; branches set one open
    // variable to zero, last open index first, and the first one that verifies wins.
    std::optional<std::vector<qint64>> attempt(Assignment assignment, int depth)
    {
        if (_budget-- <= 0)
            return std::nullopt;
        if (!propagate(assignment))
            return std::nullopt;
        std::vector<int> open;
        for (int i = 0; i < _n; ++i)
            if (!assignment[size_t(i)])
                open.push_back(i);
        if (open.empty())
            return verify(assignment);
        if (depth <= 0)
            return std::nullopt;
        for (auto it = open.rbegin(); it != open.rend(); ++it) {
            Assignment copy = assignment;
            copy[size_t(*it)] = 0;
            if (auto result = attempt(std::move(copy), depth - 1))
                return result;
        }
        return std::nullopt;
    }

    int openCount(const Assignment &assignment) const
    {
        return int(std::count(assignment.begin(), assignment.end(), std::nullopt));
    }

    // Stops when elimination settles nothing new, or when at most one unknown is left, which
    // propagateSingles has handled as far as it can.
    bool propagate(Assignment &assignment) const
    {
        for (;;) {
            if (!propagateSingles(assignment))
                return false;
            const int before = openCount(assignment);
            if (before <= 1)
                return true;
            if (!eliminate(assignment))
                return false;
            if (openCount(assignment) == before)
                return true;
        }
    }

    // Known values are subtracted from each right side. A zero remainder whose unknowns all share
    // one sign forces them all to zero because values are non-negative, as x + 2y = 0 gives x = y
    // = 0; a single unknown must divide its remainder exactly.
    bool propagateSingles(Assignment &assignment) const
    {
        bool changed = true;
        while (changed) {
            changed = false;
            for (const IntegerEquation &e : _equations) {
                std::vector<int> unknown;
                qint64 rest = e.rhs;
                for (int i = 0; i < _n; ++i) {
                    const qint64 c = coefficient(e, i);
                    if (c == 0)
                        continue;
                    if (!assignment[size_t(i)])
                        unknown.push_back(i);
                    else if (!subtractProduct(rest, c, *assignment[size_t(i)]))
                        return false;
                }
                // A fully known equation must balance exactly.
                if (unknown.empty()) {
                    if (rest != 0)
                        return false;
                    continue;
                }
                if (rest == 0) {
                    const bool allPositive =
                        std::all_of(unknown.begin(), unknown.end(),
                                    [&](int i) { return coefficient(e, i) > 0; });
                    const bool allNegative =
                        std::all_of(unknown.begin(), unknown.end(),
                                    [&](int i) { return coefficient(e, i) < 0; });
                    if (allPositive || allNegative) {
                        for (const int i : unknown)
                            assignment[size_t(i)] = 0;
                        changed = true;
                    }
                    continue;
                }
                if (unknown.size() >= 2)
                    continue;
                qint64 value = 0;
                if (!exactQuotient(rest, coefficient(e, unknown.front()), value))
                    return false;
                assignment[size_t(unknown.front())] = value;
                changed = true;
            }
        }
        return true;
    }

    // Fills in what fraction-free Gauss-Jordan elimination determines; false on a contradiction
    // or a value that is no non-negative integer.
    bool eliminate(Assignment &assignment) const
    {
        std::vector<int> free;
        for (int i = 0; i < _n; ++i)
            if (!assignment[size_t(i)])
                free.push_back(i);
        const size_t m = free.size();
        std::vector<std::vector<qint64>> rows;
        for (const IntegerEquation &e : _equations) {
            std::vector<qint64> row(m + 1);
            bool any = false;
            for (size_t j = 0; j < m; ++j) {
                row[j] = coefficient(e, free[j]);
                any = any || row[j] != 0;
            }
            qint64 rest = e.rhs;
            for (int i = 0; i < _n; ++i)
                if (assignment[size_t(i)] &&
                    !subtractProduct(rest, coefficient(e, i), *assignment[size_t(i)]))
                    return false;
            row[m] = rest;
            // Rows without free unknowns are skipped here; propagateSingles has already checked
            // them.
            if (any)
                rows.push_back(std::move(row));
        }
        size_t pivot = 0;
        for (size_t col = 0; col < m && pivot < rows.size(); ++col) {
            size_t found = pivot;
            while (found < rows.size() && rows[found][col] == 0)
                ++found;
            if (found == rows.size())
                continue;
            std::swap(rows[pivot], rows[found]);
            const std::vector<qint64> &p = rows[pivot];
            // Every other row becomes row·pivot − d·pivotRow, which clears the column without
            // fractions, and is then divided by the gcd of its entries; rows (2,3|7) and (4,1|9)
            // with pivot 2 give (0,−10|−10), reduced to (0,−1|−1).
            for (size_t r = 0; r < rows.size(); ++r) {
                if (r == pivot || rows[r][col] == 0)
                    continue;
                const qint64 d = rows[r][col];
                qint64 g = 0;
                for (size_t j = 0; j <= m; ++j) {
                    qint64 scaled = 0;
                    if (__builtin_mul_overflow(rows[r][j], p[col], &scaled) ||
                        !subtractProduct(scaled, d, p[j]) ||
                        scaled == std::numeric_limits<qint64>::min())
                        return false;
                    rows[r][j] = scaled;
                    g = VariantAllocationSolver::gcd(g, std::abs(scaled));
                }
                if (g >= 2)
                    for (qint64 &entry : rows[r])
                        entry /= g;
            }
            ++pivot;
        }
        // Only rows reduced to one unknown set a value; rows with several are left to the search.
        for (const std::vector<qint64> &row : rows) {
            std::vector<size_t> nonZero;
            for (size_t j = 0; j < m; ++j)
                if (row[j] != 0)
                    nonZero.push_back(j);
            const qint64 s = row[m];
            if (nonZero.empty()) {
                if (s != 0)
                    return false;
            } else if (nonZero.size() == 1) {
                qint64 value = 0;
                if (!exactQuotient(s, row[nonZero.front()], value))
                    return false;
                assignment[size_t(free[nonZero.front()])] = value;
            }
        }
        return true;
    }

    // Rechecks every equation with full values, since propagation can stop early, and rejects any
    // value above its bound.
    std::optional<std::vector<qint64>> verify(const Assignment &assignment) const
    {
        for (const IntegerEquation &e : _equations) {
            qint64 rest = e.rhs;
            for (int i = 0; i < _n; ++i)
                if (!subtractProduct(rest, coefficient(e, i), *assignment[size_t(i)]))
                    return std::nullopt;
            if (rest != 0)
                return std::nullopt;
        }
        std::vector<qint64> values;
        for (int i = 0; i < _n; ++i) {
            const qint64 v = *assignment[size_t(i)];
            if (_bounds && size_t(i) < _bounds->size() && (*_bounds)[size_t(i)] &&
                v > *(*_bounds)[size_t(i)])
                return std::nullopt;
            values.push_back(v);
        }
        return values;
    }

    const std::vector<IntegerEquation> &_equations;
    const int _n;
    const std::vector<std::optional<qint64>> *_bounds;
    // Counts attempt calls across the whole search.
    int _budget = 32;
};

} // namespace

// Euclid's algorithm with the remainder kept non-negative; gcd(0, x) returns x, so eliminate can
// start its fold from 0, and gcd(12, 18) gives 6.
qint64 VariantAllocationSolver::gcd(qint64 a, qint64 b)
{
    while (b != 0) {
        qint64 r = a % b;
        if (r < 0)
            r += std::abs(b);
        a = b;
        b = r;
    }
    return a;
}

// A negative n gives no solution; the unbounded run is used when no bound is set or the bounded
// run fails.
std::optional<std::vector<qint64>>
VariantAllocationSolver::solveIntegerSystem(const std::vector<IntegerEquation> &equations, int n,
                                            const std::vector<std::optional<qint64>> &bounds)
{
    if (n < 0)
        return std::nullopt;
    const bool anyBound = std::any_of(bounds.begin(), bounds.end(),
                                      [](const std::optional<qint64> &b) { return b.has_value(); });
    if (anyBound) {
        if (auto bounded = SearchRun(equations, n, &bounds).run())
            return bounded;
    }
    return SearchRun(equations, n, nullptr).run();
}

} // namespace kestrine
