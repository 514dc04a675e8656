/*
 * Builds a damage-per-wound distribution from a weapon's D text as a list of value and probability
 * pairs, and draws values from it. parse applies halvings and flat changes from both the
 * attacker's and the target's maps, and parseWithMelta shifts that result by a Melta bonus.
 * takeBounds runs after every change so that min and max follow the list. roll compares one
 * uniform draw against the running total of probabilities, and rollWithReroll may draw a second
 * time.
 */
#include "dice/simulation_damage.h"

#include "dice/dice_limits.h"
#include "dice/mathhammer_keywords.h"
#include "dice/simulation_readers.h"
#include "foundation/errors.h"

#include <algorithm>
#include <cmath>

namespace kestrine {
namespace {

// Rounds half up, so 5 gives 3, 4 gives 2 and 1 stays 1.
int halvedUp(int value)
{
    return static_cast<int>(std::ceil(value / 2.0));
}

// A repeated value is merged into its existing entry, so the list keeps one entry per value in the
// order the values first appear.
void addValue(std::vector<std::pair<int, double>> &values, int value, double probability)
{
    for (auto &entry : values) {
        if (entry.first == value) {
            entry.second += probability;
            return;
        }
    }
    values.emplace_back(value, probability);
}

void takeBounds(SimulationDamage &damage)
{
    // An empty distribution comes from dice text with no sides. Its bounds are reported as 1 and
    // 1, but roll on it still throws.
    if (damage.probabilities.empty()) {
        damage.min = damage.max = 1;
        return;
    }
    damage.min = damage.max = damage.probabilities.front().first;
    for (const auto &[value, p] : damage.probabilities) {
        damage.min = std::min(damage.min, value);
        damage.max = std::max(damage.max, value);
    }
}

} // namespace

double SimulationDamage::average() const
{
    double sum = 0.0;
    for (const auto &[value, p] : probabilities)
        sum += value * p;
    return sum;
}

SimulationDamage SimulationDamage::parse(const QString &text, const Json &modifiers,
                                         const Json &target)
{
    int halvings = 0;
    int extra = 0;
    for (const int modifier :
         {sim_mod::intOf(modifiers, "damageModifier"), sim_mod::intOf(target, "damageModifier")}) {
        // A modifier of exactly -2 means halve, not subtract, and each map can add one halving.
        // Any other value is clamped to the flat limit and summed.
        if (modifier == -2)
            ++halvings;
        else
            extra += std::clamp(modifier, -dice::kMaxFlatValue, dice::kMaxFlatValue);
    }
    // Halvings come before the flat change, and the result is held to 1 or more. For example, D3+1
    // with one halving turns 2, 3 and 4 into 1, 2 and 2, each at 1/3, so addValue leaves 1 at 1/3
    // and 2 at 2/3.
    const auto finish = [&](int value) {
        for (int i = 0; i < halvings; ++i)
            value = halvedUp(value);
        return std::clamp(value + extra, 1, dice::kMaxFlatValue);
    };
    SimulationDamage damage;
    if (const auto dice = DiceExpression::parse(text)) {
        if (dice->sides >= 1) {
            // Every whole value from low to high gets the same probability. For one die the range
            // starts at the addend plus 1; for more dice it starts at the count plus the addend,
            // so 2D6 gives 1/11 to each value from 2 to 12.
            const int low = dice->count == 1 ? dice->add + 1 : dice->count + dice->add;
            const int high = dice->count * dice->sides + dice->add;
            const double p = 1.0 / (high - low + 1);
            for (int value = low; value <= high; ++value)
                addValue(damage.probabilities, finish(value), p);
        }
    } else {
        // Text that is neither dice nor an integer, such as "-", counts as flat damage 1.
        bool ok = false;
        const qlonglong value = text.toLongLong(&ok);
        const int flat = ok ? static_cast<int>(std::clamp<qlonglong>(value, -dice::kMaxFlatValue,
                                                                     dice::kMaxFlatValue))
                            : 1;
        addValue(damage.probabilities, finish(flat), 1.0);
    }
    takeBounds(damage);
    return damage;
}

SimulationDamage SimulationDamage::parseWithMelta(const QString &text, const Profile &profile,
                                                  const Json &modifiers, const Json &target)
{
    SimulationDamage damage = parse(text, modifiers, target);
    const auto melta = MathhammerKeywords::strongestValuedKeyword(
        SimulationReaders::getWeaponKeywords(profile), QStringLiteral("melta"));
    if (!melta || !SimulationReaders::isWithinHalfRange(profile, modifiers))
        return damage;
    // Skips the five characters of "melta". The rest is read as a dice expression, whose rounded
    // average is the bonus, or as an integer, giving 0 when it is neither.
    const QString rest = melta->mid(5).trimmed();
    int bonus = 0;
    if (const auto dice = DiceExpression::parse(rest))
        bonus = static_cast<int>(std::lround(dice->average()));
    else
        bonus = static_cast<int>(
            std::clamp<qlonglong>(rest.toLongLong(), -dice::kMaxFlatValue, dice::kMaxFlatValue));
    // The bonus is added after finish has clamped each value, so the values are not clamped again.
    // The same shift for every entry keeps distinct values distinct.
    for (auto &entry : damage.probabilities)
        entry.first += bonus;
    takeBounds(damage);
    return damage;
}

int SimulationDamage::roll(DiceRandom &random) const
{
    if (probabilities.empty())
        throw FormatError(QStringLiteral("Damage dice with no sides"));
    const double u = random.uniform();
    double sum = 0.0;
    for (const auto &[value, p] : probabilities) {
        sum += p;
        // Returns the first value whose running total reaches u. If rounding leaves the total just
        // below u, the first value is returned instead.
        if (u <= sum)
            return value;
    }
    return probabilities.front().first;
}

int SimulationDamage::rollWithReroll(DiceRandom &random, int wounds, bool reroll,
                                     double average) const
{
    const int value = roll(random);
    // There is only one re-roll, and the second value stands whatever it is. A value at or above
    // either the average or the wounds is kept.
    if (reroll && value < average && value < wounds)
        return roll(random);
    return value;
}

} // namespace kestrine
