/*
 * Tracks a multi-group defender as a few weighted states, each holding the models destroyed per
 * group as a fraction, with every state sharing one immutable group order through a shared
 * pointer. EvState answers per-group questions (models left, alive, partly wounded) and hands the
 * choice of current or precision group to AllocationOrder. EvMergeTable gathers weighted vectors
 * under string keys and averages those that share a key. EvDefender uses it twice: wholeWounds
 * splits fractional wound counts into whole-wound branches, and replace takes a filled table as
 * the new states, coarsening and pooling until at most kMaxStates remain.
 */
#include "dice/ev_defender.h"

#include "dice/allocation_order.h"
#include "dice/mathhammer_target.h"

#include <algorithm>
#include <cmath>

namespace kestrine {

EvState::EvState(std::shared_ptr<const std::vector<TargetGroup>> order, std::vector<double> destroyed)
    : _order(std::move(order))
    , _destroyed(std::move(destroyed))
{
}

double EvState::left(int group) const
{
    // Clamped at zero so that destroying more than the group holds never gives a negative count.
    return std::max((*_order)[group].models - _destroyed[group], 0.0);
}

bool EvState::alive(int group) const
{
    // The 1e-9 tolerance keeps rounding residue left by merging and pooling from counting as a
    // living model.
    return left(group) > 1e-9;
}

bool EvState::wounded(int group) const
{
    if (!alive(group))
        return false;
    // The fractional part is the share of one model's wounds already lost; for example 1.5
    // destroyed leaves .5, so the group is wounded. Values within 1e-6 of a whole number count as
    // unwounded.
    const double fraction = _destroyed[group] - std::floor(_destroyed[group]);
    return fraction > 1e-6 && fraction < 0.999999;
}

int EvState::current() const
{
    // The lambdas let AllocationOrder judge this state's own alive and wounded status.
    return AllocationOrder::current(
        *_order, [this](int i) { return alive(i); }, [this](int i) { return wounded(i); });
}

int EvState::precisionTarget() const
{
    return AllocationOrder::precisionTarget(
        *_order, [this](int i) { return alive(i); }, [this](int i) { return wounded(i); });
}

void EvMergeTable::add(const std::string &key, double probability, const std::vector<double> &vector)
{
    const auto it = _index.find(key);
    if (it == _index.end()) {
        put(key, probability, vector);
        return;
    }
    Entry &entry = _entries[it->second];
    const double total = entry.probability + probability;
    // Weighted mean by probability: an entry at p 0.2 holding 1.0, merged with p 0.3 holding 2.0,
    // gives (0.2 + 0.6) / 0.5 = 1.6 at p 0.5. At zero total only the probability is summed, and
    // only indices present in both vectors are merged.
    if (total > 0.0) {
        for (std::size_t i = 0; i < entry.vector.size() && i < vector.size(); ++i)
            entry.vector[i] = (entry.vector[i] * entry.probability + vector[i] * probability) / total;
    }
    entry.probability = total;
}

void EvMergeTable::put(const std::string &key, double probability, std::vector<double> vector)
{
    // The index is taken before push_back, so it equals the new entry's position; emplace leaves
    // an existing key mapped to its earlier entry.
    _index.emplace(key, _entries.size());
    _entries.push_back(Entry{key, probability, std::move(vector)});
}

EvDefender::EvDefender(std::vector<TargetGroup> groups)
    : _order(std::make_shared<const std::vector<TargetGroup>>(std::move(groups)))
{
    // Starts from one certain state with nothing destroyed.
    _states.emplace_back(1.0, EvState(_order, std::vector<double>(_order->size(), 0.0)));
}

std::vector<double> EvDefender::destroyed() const
{
    // Probability-weighted sum of every state's destroyed vector.
    std::vector<double> sum(_order->size(), 0.0);
    for (const auto &[p, state] : _states) {
        for (std::size_t i = 0; i < sum.size(); ++i)
            sum[i] += p * state.destroyed()[i];
    }
    return sum;
}

EvState EvDefender::expected() const
{
    return EvState(_order, destroyed());
}

int EvDefender::toughness() const
{
    const std::vector<double> gone = destroyed();
    std::vector<double> alive(_order->size(), 0.0);
    for (std::size_t i = 0; i < alive.size(); ++i)
        alive[i] = std::max((*_order)[i].models - gone[i], 0.0) >= 0.5 ? 1.0 : 0.0;
    return MathhammerTarget::unitToughness(*_order, alive);
}

std::string EvDefender::woundKey(const std::vector<TargetGroup> &order, const std::vector<double> &destroyed)
{
    std::string key;
    for (std::size_t i = 0; i < destroyed.size(); ++i) {
        if (i > 0)
            key += ',';
        // Keys on whole wounds lost: 1.5 models of a 2-wound group gives 3.
        key += std::to_string(std::lround(destroyed[i] * order[i].wounds));
    }
    return key;
}

std::string EvDefender::modelKey(const std::vector<double> &destroyed)
{
    std::string key;
    for (std::size_t i = 0; i < destroyed.size(); ++i) {
        if (i > 0)
            key += ',';
        // Rounds to whole models, so states that differ only in partial wounds share a key.
        key += std::to_string(std::lround(destroyed[i]));
    }
    return key;
}

std::vector<std::pair<double, EvState>> EvDefender::wholeWounds() const
{
    std::vector<std::pair<double, EvState>> sorted = _states;
    // Most probable states come first, so they get split before the cap runs out.
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    const std::vector<TargetGroup> &order = *_order;
    EvMergeTable table;
    for (std::size_t index = 0; index < sorted.size(); ++index) {
        const double p = sorted[index].first;
        const std::vector<double> &v = sorted[index].second.destroyed();
        std::vector<std::pair<double, std::vector<double>>> split{{p, v}};
        for (std::size_t j = 0; j < order.size(); ++j) {
            // At least one wound, so the division below never divides by zero.
            const double w = std::max(order[j].wounds, 1);
            const double x = v[j] * w;
            const double f = std::floor(x);
            const double r = x - f;
            // A fractional wound count splits into floor and floor + 1 weighted to keep the mean:
            // 2.3 wounds lost gives 0.7 at 2 and 0.3 at 3. Every fractional group doubles the
            // branches.
            if (r >= 1e-6 && r <= 0.999999) {
                std::vector<std::pair<double, std::vector<double>>> doubled;
                doubled.reserve(split.size() * 2);
                for (auto &[h, u] : split) {
                    std::vector<double> low = u;
                    low[j] = f / w;
                    std::vector<double> high = u;
                    high[j] = (f + 1) / w;
                    doubled.emplace_back(h * (1.0 - r), std::move(low));
                    doubled.emplace_back(h * r, std::move(high));
                }
                split = std::move(doubled);
            } else {
                // Near-whole values are snapped to the nearest whole wound.
                for (auto &[h, u] : split)
                    u[j] = (r > 0.5 ? f + 1 : f) / w;
            }
        }
        std::vector<std::string> keys;
        std::size_t fresh = 0;
        // fresh counts keys that neither the table nor an earlier branch of this split already
        // holds, i.e. the entries this split would add.
        for (const auto &[h, u] : split) {
            keys.push_back(woundKey(order, u));
            if (!table.contains(keys.back())
                && std::count(keys.begin(), keys.end() - 1, keys.back()) == 0)
                ++fresh;
        }
        // Leaves one slot for each state still to come, so every later state can at least be kept
        // whole.
        const std::size_t remaining = sorted.size() - index - 1;
        if (split.size() <= 1 || table.size() + fresh + remaining <= kMaxStates) {
            for (std::size_t k = 0; k < split.size(); ++k)
                table.add(keys[k], split[k].first, split[k].second);
        } else {
            // A state that would overflow the cap is kept unsplit under a key unique to its index,
            // so nothing merges into it.
            table.put("as is " + std::to_string(index), p, v);
        }
    }
    std::vector<std::pair<double, EvState>> result;
    for (const auto &entry : table.entries()) {
        if (entry.probability > 0.0)
            result.emplace_back(entry.probability, EvState(_order, entry.vector));
    }
    return result;
}

void EvDefender::replace(const EvMergeTable &table)
{
    const EvMergeTable *source = &table;
    EvMergeTable coarse;
    // Over the cap, entries are first merged by whole models destroyed.
    if (table.size() > kMaxStates) {
        for (const auto &entry : table.entries())
            coarse.add(modelKey(entry.vector), entry.probability, entry.vector);
        source = &coarse;
    }
    std::vector<std::pair<double, std::vector<double>>> kept;
    for (const auto &entry : source->entries()) {
        if (entry.probability > 0.0)
            kept.emplace_back(entry.probability, entry.vector);
    }
    std::stable_sort(kept.begin(), kept.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    if (kept.size() > kMaxStates) {
        double pooled = 0.0;
        std::vector<double> mean(_order->size(), 0.0);
        // If still over the cap, the kMaxStates - 1 most probable entries stay and the rest pool
        // into one weighted-mean state; 40 entries give 31 kept plus one pooled. pooled is
        // positive because only positive probabilities were kept.
        for (std::size_t i = kMaxStates - 1; i < kept.size(); ++i) {
            pooled += kept[i].first;
            for (std::size_t g = 0; g < mean.size(); ++g)
                mean[g] += kept[i].first * kept[i].second[g];
        }
        for (double &value : mean)
            value /= pooled;
        kept.resize(kMaxStates - 1);
        kept.emplace_back(pooled, std::move(mean));
    }
    _states.clear();
    for (auto &[p, v] : kept)
        _states.emplace_back(p, EvState(_order, std::move(v)));
}

} // namespace kestrine
