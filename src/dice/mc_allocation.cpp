/*
 * Simulates damage allocation on one defender for a single Monte Carlo run. `McDefender` keeps,
 * per group, the models still standing and the wounds left on the model taking damage, and asks
 * `AllocationOrder` which group takes the next attack. `resolveWeapon` feeds each rolled save die
 * to that group, applies damage and feel-no-pain through `inflict`, then the devastating wounds,
 * and reports the models this weapon removed by comparing counts before and after.
 */
#include "dice/mc_allocation.h"

#include "dice/allocation_order.h"
#include "dice/dice_limits.h"

#include <algorithm>

namespace kestrine {

McDefender::McDefender(std::vector<TargetGroup> groups)
    : _order(std::move(groups))
{
    // Negative model counts become 0 and wound values below 1 become 1, so every alive model has
    // at least one wound.
    for (const TargetGroup &group : _order) {
        _modelsLeft.push_back(std::max(group.models, 0));
        _woundsLeft.push_back(std::max(group.wounds, 1));
    }
}

bool McDefender::alive(int group) const
{
    return _modelsLeft[group] > 0;
}

bool McDefender::wounded(int group) const
{
    return alive(group) && _woundsLeft[group] < _order[group].wounds;
}

int McDefender::current() const
{
    return AllocationOrder::current(
        _order, [this](int i) { return alive(i); }, [this](int i) { return wounded(i); });
}

int McDefender::precisionTarget() const
{
    return AllocationOrder::precisionTarget(
        _order, [this](int i) { return alive(i); }, [this](int i) { return wounded(i); });
}

// Models removed over the whole run, across all weapons resolved so far.
int McDefender::kills() const
{
    int sum = 0;
    for (std::size_t i = 0; i < _order.size(); ++i)
        sum += std::max(_order[i].models, 0) - _modelsLeft[i];
    return sum;
}

// Damage never spills to the next model: with 3 wounds, 2 left and 5 damage, the model dies, 2 is
// returned and the next model starts at full wounds.
int McDefender::inflict(int group, int damage)
{
    if (_modelsLeft[group] <= 0 || damage <= 0)
        return 0;
    const int removed = std::min(damage, _woundsLeft[group]);
    _woundsLeft[group] -= removed;
    if (_woundsLeft[group] < 1) {
        _modelsLeft[group] -= 1;
        _woundsLeft[group] = std::max(_order[group].wounds, 1);
    }
    return removed;
}

int McWeaponOutcome::kills() const
{
    int sum = 0;
    for (int k : groupKills)
        sum += k;
    return sum;
}

McWeaponOutcome McAllocation::resolveWeapon(const DieRoller &roll, McDefender &defender, int devastatingWounds,
    const FeelNoPain &feelNoPain, bool precision, const GroupValue &damage, const GroupValue &saveNeeded,
    const std::vector<int> &saveDice)
{
    const int groups = static_cast<int>(defender.order().size());
    // Kills already made by earlier weapons, subtracted at the end so `groupKills` counts only
    // this weapon.
    std::vector<int> before(groups);
    for (int i = 0; i < groups; ++i)
        before[i] = std::max(defender.order()[i].models, 0) - defender.modelsLeft()[i];
    const auto dealt = [&](int group, int fnp) {
        // Damage is clamped to 0 through `kMaxDamagePerRoll`; with a 1 to 6 feel-no-pain each
        // point is rolled for, so 3 damage against 5+ with rolls 6, 2, 5 leaves 1.
        int points = std::clamp(damage(group), 0, dice::kMaxDamagePerRoll);
        if (fnp >= 1 && fnp <= 6) {
            const int rolls = points;
            for (int i = 0; i < rolls; ++i) {
                if (roll() >= fnp)
                    --points;
            }
        }
        // The returned value is the wounds actually removed, so overkill is not counted in
        // `outcome.damage`.
        return defender.inflict(group, points);
    };
    const auto target = [&] {
        // Precision uses its chosen group when it reports one (≥ 0), otherwise the normal
        // allocation group.
        const int chosen = precision ? defender.precisionTarget() : -1;
        return chosen >= 0 ? chosen : defender.current();
    };
    McWeaponOutcome outcome;
    std::vector<int> dice = saveDice;
    // Dice are handled lowest first.
    std::sort(dice.begin(), dice.end());
    int last = defender.current();
    for (const int die : dice) {
        const int t = target();
        if (t >= 0) {
            last = t;
            // A 1 always fails; otherwise the die fails below the target group's save value.
            if (die == 1 || die < saveNeeded(t)) {
                ++outcome.failedSaves;
                outcome.damage += dealt(t, feelNoPain(t, false));
            }
        } else if (last >= 0 && (die == 1 || die < saveNeeded(last))) {
            ++outcome.failedSaves;
        }
    }
    // Devastating wounds are allocated after all saves and use the mortal-wound feel-no-pain.
    for (int i = 0; i < devastatingWounds; ++i) {
        const int t = target();
        if (t >= 0)
            outcome.damage += dealt(t, feelNoPain(t, true));
    }
    // Counts every devastating wound, including those that found no model left.
    outcome.mortalWounds = std::max(devastatingWounds, 0);
    outcome.groupKills.resize(groups);
    for (int i = 0; i < groups; ++i)
        outcome.groupKills[i] = std::max(defender.order()[i].models, 0) - defender.modelsLeft()[i] - before[i];
    return outcome;
}

} // namespace kestrine
