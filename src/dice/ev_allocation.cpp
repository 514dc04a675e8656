/*
 * Computes the expected outcome of one weapon's attacks against a defender held as a weighted set
 * of wound states. For each state it fixes the order in which groups will be hit and turns each
 * group into a budget of failed saves that destroys it (Plan, from rollsPerModel). It then gets a
 * distribution of total failed saves from a face-by-face walk of the dice against those budgets,
 * and splits each total across the groups before adding mortal wounds. The resulting states are
 * merged by wound key and replace the defender's set.
 */
#include "dice/ev_allocation.h"

#include "dice/dice_limits.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kestrine {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
// Dice counts whose exact table would exceed this size use the expected-value walk instead.
constexpr int kExactLimit = 400;

bool unusable(double value)
{
    // Also catches NaN, since isfinite is false for it.
    return !std::isfinite(value) || value <= 0.0;
}

// budget is the expected number of failed saves that destroys what is left of the group. It stays
// infinite when a model cannot be destroyed. finish is the number of failed saves needed for the
// partly wounded model, and fraction is how much of a model that is.
struct Plan
{
    double budget = kInfinity;
    double left = 0.0;
    double fraction = 0.0;
    double finish = 0.0;
    double perModel = 0.0;

    // Maps x failed saves to models destroyed: linear up to finish, then one model per perModel,
    // capped at left. Example: left 2.5, fraction 0.5, finish 1.5 and perModel 3 give a budget of
    // 7.5. models(4.5) = 0.5 + 3 / 3 = 1.5, and models(7.5) = 2.5.
    [[nodiscard]] double models(double x) const
    {
        if (unusable(perModel))
            return 0.0;
        double value = 0.0;
        if (x > finish)
            value = fraction + (x - finish) / perModel;
        else if (finish > 0.0)
            value = x / finish * fraction;
        return std::min(left, value);
    }
};

Plan makePlan(const EvState &state, int group, bool mortal, const EvAllocation::RollsCallback &rolls)
{
    const int w = state.order()[group].wounds;
    Plan plan;
    plan.left = state.left(group);
    double whole = std::floor(plan.left);
    double r = plan.left - whole;
    // Snaps floating noise, so 2.9999999 models count as 3 whole models rather than 2 plus a
    // near-complete one.
    if (r > 0.999999) {
        r = 0.0;
        whole += 1.0;
    } else if (r < 1e-6) {
        r = 0.0;
    }
    plan.fraction = r;
    plan.perModel = rolls(group, w, mortal);
    if (unusable(plan.perModel)) {
        plan.perModel = kInfinity;
        return plan;
    }
    // The partial model's remaining wounds are r × w rounded, at least 1. Example: r = 0.5 and w =
    // 2 need rolls for 1 wound.
    plan.finish = r == 0.0 ? 0.0 : rolls(group, std::max(1, static_cast<int>(std::lround(r * w))), mortal);
    plan.budget = plan.finish + whole * plan.perModel;
    return plan;
}

} // namespace

// Builds the binomial coefficient as a running product in doubles. Example: choose(5, 2) = (4/1) ×
// (5/2) = 10.
double EvAllocation::choose(int n, int k)
{
    double result = 1.0;
    for (int j = 1; j <= k; ++j)
        result *= static_cast<double>(n - k + j) / j;
    return result;
}

// Expected failed saves to destroy one fresh model of count wounds. Excess damage on a roll is
// lost. fnp is the chance that each damage point is ignored.
double EvAllocation::rollsPerModel(int count, const Distribution &distribution, double fnp)
{
    if (count < 1)
        return 0.0;
    const int wounds = std::min(count, dice::kMaxWoundsPerModel);
    Distribution q;
    for (const auto &[d, p] : distribution) {
        if (p <= 0.0)
            continue;
        if (fnp > 0.0 && d > 0) {
            const int points = std::min(d, dice::kMaxDamagePerRoll);
            // Each point is ignored with chance fnp, so a roll of d keeps i points with binomial
            // probability. Example: d = 1 and fnp = 0.5 give 0 and 1 point, each with 0.5.
            for (int i = 0; i <= points; ++i)
                q[i] += choose(points, i) * std::pow(1.0 - fnp, i) * std::pow(fnp, points - i) * p;
        } else {
            q[std::max(d, 0)] += p;
        }
    }
    // q0 is the chance a failed save does nothing. When it is essentially 1, the model can never
    // be destroyed.
    const double q0 = q.count(0) ? q[0] : 0.0;
    if (q0 >= 0.999999999999)
        return kInfinity;
    std::vector<double> expected(wounds + 1, 0.0);
    for (int c = 1; c <= wounds; ++c) {
        double sum = 1.0;
        for (const auto &[d, p] : q) {
            if (d >= 1 && d < c)
                sum += p * expected[c - d];
        }
        // Solves E[c] = 1 + q0·E[c] + Σ over 1 ≤ d < c of p_d·E[c−d]; rolls of c or more finish
        // the model. Example: q0 = 0.5 and q1 = 0.5 give E[1] = 2 and E[2] = 4.
        expected[c] = sum / (1.0 - q0);
    }
    return expected[wounds];
}

// Rerolls every result below the mean (or the given mean) that would not already destroy a model
// of `wounds`. The rerolled mass is spread by the original distribution. Example: with D3, a mean
// of 2 and 3 wounds, the 1s are rerolled, giving 1: 1/9, 2: 4/9, 3: 4/9.
EvAllocation::Distribution EvAllocation::withDamageReroll(
    const Distribution &distribution, int wounds, std::optional<double> mean)
{
    double mu = 0.0;
    if (mean) {
        mu = *mean;
    } else {
        for (const auto &[d, p] : distribution)
            mu += d * p;
    }
    double rerolled = 0.0;
    for (const auto &[d, p] : distribution) {
        if (d < mu && d < wounds)
            rerolled += p;
    }
    // Also returns the input when the sum is NaN.
    if (!(rerolled > 0.0))
        return distribution;
    Distribution result;
    for (const auto &[d, p] : distribution)
        result[d] = rerolled * p + ((d < mu && d < wounds) ? 0.0 : p);
    return result;
}

// Returns (probability, total failed saves) pairs. When facing fits within the rounded attacks n,
// each of n attacks reaches a save with chance facing/n, which keeps the mean at facing.
EvAllocation::FaceWalk EvAllocation::faceWalk(
    const std::vector<double> &budgets, const std::vector<int> &saves, double facing, double attacks)
{
    const double boundedAttacks = std::min(std::max(attacks, 0.0), dice::kMaxExpectedDice);
    const long n = std::lround(boundedAttacks);
    if (n >= 1 && facing <= n) {
        if (n > kExactLimit)
            return evenFaceWalk(budgets, saves, facing);
        const double p = std::clamp(facing / n, 0.0, 1.0);
        std::vector<double> counts(n + 1, 0.0);
        if (p >= 0.999999999999) {
            counts[n] = 1.0;
        } else if (p <= 0.0) {
            counts[0] = 1.0;
        } else {
            // Log space keeps the binomial from underflowing for long weapons.
            const double logP = std::log(p);
            const double logQ = std::log1p(-p);
            for (long i = 0; i <= n; ++i) {
                const double logChoose = std::lgamma(n + 1.0) - std::lgamma(i + 1.0) - std::lgamma(n - i + 1.0);
                counts[i] = std::exp(logChoose + i * logP + (n - i) * logQ);
            }
        }
        // Walks down from n until the top tail reaches 1e-7. The counts above e, together below
        // that level, are dropped and the rest renormalised, which shortens the quadratic table.
        long e = n;
        double tail = 0.0;
        while (e > 0) {
            tail += counts[e];
            if (tail >= 1e-7)
                break;
            --e;
        }
        if (e == n)
            return exactFaceWalk(counts, budgets, saves);
        counts.resize(e + 1);
        double sum = 0.0;
        for (double c : counts)
            sum += c;
        for (double &c : counts)
            c /= sum;
        return exactFaceWalk(counts, budgets, saves);
    }
    // Facing is not binomial here. It is split between its two neighbouring integers; example: 2.3
    // gives 2 dice with 0.7 and 3 dice with 0.3.
    const double boundedFacing = std::min(facing, dice::kMaxExpectedDice);
    const long low = static_cast<long>(std::floor(boundedFacing));
    if (low + 1 > kExactLimit)
        return evenFaceWalk(budgets, saves, boundedFacing);
    std::vector<double> counts(low + 2, 0.0);
    counts[low] = 1.0 - (boundedFacing - low);
    counts[low + 1] = boundedFacing - low;
    return exactFaceWalk(counts, budgets, saves);
}

// counts[j] is the chance that j dice face saves. Dice are taken in ascending face order. Failures
// so far fix the current group, and a die fails on a 1 or when it shows below that group's save.
// The first die that passes ends the walk, because all later dice show at least that face against
// the same group.
EvAllocation::FaceWalk EvAllocation::exactFaceWalk(
    const std::vector<double> &counts, const std::vector<double> &budgets, const std::vector<int> &saves)
{
    const int n = static_cast<int>(counts.size()) - 1;
    if (n < 0)
        return {};
    const std::size_t positions = budgets.size();
    std::vector<double> start(positions, 0.0);
    // start[l] is the failures already absorbed before position l.
    for (std::size_t l = 1; l < positions; ++l)
        start[l] = start[l - 1] + budgets[l - 1];
    const int width = n + 1;
    // run[i][j]: dice of face i failing in a row after j failures.
    std::vector<std::vector<int>> run(7, std::vector<int>(width, 0));
    // run is capped at n + 1; past all budgets it is n + 1, so failures there go unchecked.
    for (int i = 1; i <= 6; ++i) {
        for (int j = n; j >= 0; --j) {
            int k = -1;
            for (std::size_t l = 0; l < positions; ++l) {
                if (start[l] + budgets[l] > j + 1e-9) {
                    k = static_cast<int>(l);
                    break;
                }
            }
            if (k < 0)
                run[i][j] = n + 1;
            else if (i == 1 || i < saves[k])
                run[i][j] = j == n ? 1 : std::min(n + 1, run[i][j + 1] + 1);
            else
                run[i][j] = 0;
        }
    }
    // m[j][c] is the chance that j dice are still unplaced with c failures so far.
    std::vector<double> m(static_cast<std::size_t>(width) * width, 0.0);
    const auto at = [width](std::vector<double> &table, int j, int c) -> double & { return table[j * width + c]; };
    for (int j = 0; j <= n; ++j)
        at(m, j, 0) = counts[j];
    std::vector<double> final(width, 0.0);
    std::vector<double> next(m.size(), 0.0);
    for (int i = 1; i <= 6; ++i) {
        std::fill(next.begin(), next.end(), 0.0);
        // A die not yet placed shows face i with chance 1/(7 − i) given it is at least i: 1/6 at
        // face 1, 1/2 at face 5.
        const double g = 1.0 / (7 - i);
        for (int j = 0; j <= n; ++j) {
            for (int c = 0; c + j <= n; ++c) {
                const double v = at(m, j, c);
                if (v == 0.0)
                    continue;
                if (j == 0) {
                    final[c] += v;
                    continue;
                }
                const int r = run[i][c];
                // Every remaining die shows 6, so no binomial split is needed.
                if (i == 6) {
                    final[c + std::min(j, r)] += v;
                    continue;
                }
                double o = std::pow(1.0 - g, j);
                for (int l = 0; l <= j; ++l) {
                    // Moves from P(l−1) to P(l) using the binomial ratio (j − l + 1)/l × g/(1 −
                    // g), starting from (1 − g)^j.
                    if (l > 0)
                        o = o * (j - l + 1) / l * g / (1.0 - g);
                    if (o == 0.0)
                        continue;
                    // More dice of this face than the run allows means one passes, so the walk
                    // ends with c + r failures.
                    if (l > r) {
                        final[c + r] += v * o;
                        continue;
                    }
                    at(next, j - l, c + l) += v * o;
                }
            }
        }
        std::swap(m, next);
    }
    FaceWalk result;
    for (int c = 0; c <= n; ++c) {
        if (final[c] > 0.0)
            result.emplace_back(final[c], c);
    }
    return result;
}

// Expected-value version: facing/6 dice per face fill the budgets in order. It stops at the first
// face that passes at the current position or when every budget is full, and returns a single
// outcome of probability 1.
EvAllocation::FaceWalk EvAllocation::evenFaceWalk(
    const std::vector<double> &budgets, const std::vector<int> &saves, double facing)
{
    std::vector<double> failures(budgets.size(), 0.0);
    std::size_t position = 0;
    const auto total = [&] {
        double sum = 0.0;
        for (double f : failures)
            sum += f;
        return FaceWalk{{1.0, sum}};
    };
    for (int i = 1; i <= 6; ++i) {
        double x = facing / 6.0;
        while (x > 1e-9) {
            while (position < budgets.size() && failures[position] >= budgets[position] - 1e-12)
                ++position;
            if (position >= budgets.size() || (i != 1 && i >= saves[position]))
                return total();
            const double t = std::min(x, budgets[position] - failures[position]);
            failures[position] += t;
            x -= t;
        }
    }
    return total();
}

// Adds weighted damage, failed saves, mortal wounds and per-group kills over every wound state,
// then replaces the defender's states with the merged results.
EvWeaponOutcome EvAllocation::walkWeapon(EvDefender &defender, bool precision, const RollsCallback &rolls,
    const SaveCallback &saveNeeded, double attacks, double devastating, double facing)
{
    const std::vector<TargetGroup> &order = defender.order();
    const int groups = static_cast<int>(order.size());
    EvWeaponOutcome outcome;
    outcome.groupKills.assign(groups, 0.0);
    EvMergeTable table;
    for (const auto &[f, state] : defender.wholeWounds()) {
        std::vector<int> sequence;
        {
            std::vector<double> scratch = state.destroyed();
            const auto next = [&](bool byPrecision) {
                const EvState view(state.sharedOrder(), scratch);
                return byPrecision ? view.precisionTarget() : view.current();
            };
            // Marks each chosen group destroyed in scratch to find the next one, so the sequence
            // is the full order of hits. Precision characters come first, then the usual order.
            if (precision) {
                for (int g = next(true); g >= 0; g = next(true)) {
                    sequence.push_back(g);
                    scratch[g] = order[g].models;
                }
            }
            for (int g = next(false); g >= 0; g = next(false)) {
                sequence.push_back(g);
                scratch[g] = order[g].models;
            }
        }
        std::vector<Plan> plans;
        std::vector<double> budgets;
        std::vector<int> saves;
        std::vector<double> start;
        for (const int g : sequence) {
            plans.push_back(makePlan(state, g, false, rolls));
            budgets.push_back(plans.back().budget);
            saves.push_back(saveNeeded(g));
            // budgets[size − 2] is the previous group's budget after the push. An infinite budget
            // makes every later start infinite, so later groups get nothing.
            start.push_back(start.empty() ? 0.0 : start.back() + budgets[budgets.size() - 2]);
        }
        const FaceWalk outcomes = !sequence.empty() && facing > 1e-9 ? faceWalk(budgets, saves, facing, attacks)
                                                                     : FaceWalk{{1.0, 0.0}};
        for (const auto &[p, h] : outcomes) {
            const double m = f * p;
            if (!(m > 0.0))
                continue;
            std::vector<double> v = state.destroyed();
            for (std::size_t l = 0; l < sequence.size(); ++l) {
                const int g = sequence[l];
                const double budget = std::isnan(budgets[l]) ? kInfinity : budgets[l];
                // The failed saves that reach this group, from zero up to its budget.
                const double x = std::clamp(h - start[l], 0.0, budget);
                if (x > 0.0) {
                    const double k = plans[l].models(x);
                    v[g] += k;
                    outcome.damage += m * k * order[g].wounds;
                    outcome.failedSaves += m * x;
                }
            }
            // Devastating wounds are spent group by group with mortal plans after the failed
            // saves, preferring a Precision target. The loop stops when nothing is alive or no
            // progress is made.
            double o = devastating;
            while (o > 1e-9) {
                const EvState now(state.sharedOrder(), v);
                int target = precision ? now.precisionTarget() : -1;
                if (target < 0)
                    target = now.current();
                if (target < 0)
                    break;
                const Plan plan = makePlan(now, target, true, rolls);
                const double u = std::isfinite(plan.budget) ? std::min(o, plan.budget) : o;
                const double k = plan.models(u);
                v[target] += k;
                outcome.mortalWounds += m * u;
                outcome.mortalDamage += m * k * order[target].wounds;
                outcome.damage += m * k * order[target].wounds;
                if (u > 1e-9)
                    o -= u;
                else
                    break;
            }
            for (int i = 0; i < groups; ++i)
                outcome.groupKills[i] += (v[i] - state.destroyed()[i]) * m;
            // States with the same wound key are merged with their weights added.
            table.add(EvDefender::woundKey(order, v), m, v);
        }
    }
    defender.replace(table);
    return outcome;
}

} // namespace kestrine
