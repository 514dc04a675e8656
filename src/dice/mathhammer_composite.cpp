/*
 * Computes per-weapon expected results against a target made of several model groups. Each
 * weapon's attack, hit and wound numbers come from the engine through preSave. One EvDefender is
 * then handed to EvAllocation::walkWeapon for every weapon in turn, and its toughness is re-read
 * before each weapon. order sorts the weapons before firing, using one-shot chance, wound
 * efficiency and mean damage, optionally puts precision weapons first, and honours a manual order
 * keyed by occurrenceKeys. Single-use rerolls and flips go to the weapon bestSingleUse picks, and
 * their effect is added to every row as per-weapon deltas.
 */
#include "dice/mathhammer_composite.h"

#include "dice/allocation_order.h"
#include "dice/ev_allocation.h"
#include "dice/mathhammer_target.h"
#include "dice/roll_thresholds.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

namespace kestrine {
namespace {

// Passes a null pointer to TargetGroup::readInt, together with the fallback, when the target is
// not an object or lacks the key.
int intOf(const Json &target, const char *key, int fallback)
{
    const auto it = target.is_object() ? target.find(key) : target.end();
    return TargetGroup::readInt(target.is_object() && it != target.end() ? &*it : nullptr, fallback);
}

QString textOf(const Json &target, const char *key, const QString &fallback)
{
    return jsonString(target, key, fallback);
}

// Returns an empty list when the target is not an object or "keywords" is missing or not an array.
// Non-string entries are kept as their JSON text, so the number 5 becomes "5".
QStringList keywordsOf(const Json &target)
{
    QStringList keywords;
    if (!target.is_object())
        return keywords;
    const auto it = target.find("keywords");
    if (it == target.end() || !it->is_array())
        return keywords;
    for (const Json &keyword : *it)
        keywords.append(keyword.is_string() ? QString::fromStdString(keyword.get<std::string>())
                                            : QString::fromStdString(keyword.dump()));
    return keywords;
}

// Chance that a save roll fails for the needed value. A value of 7 or more means no save is
// possible, giving 1.0. A 3+ save gives 2/6.
double failChance(int save)
{
    return save >= 7 ? 1.0 : (save - 1) / 6.0;
}

// Sum of d times p over the map, which is the mean when the probabilities add up to 1. An empty
// map gives 0.
double meanOf(const std::map<int, double> &distribution)
{
    double mean = 0.0;
    for (const auto &[d, p] : distribution)
        mean += d * p;
    return mean;
}

// A NaN on either side counts as no difference, so the sort comparator falls through to its next
// key instead of ordering on NaN.
bool differ(double a, double b)
{
    return !(std::isnan(a) || std::isnan(b)) && std::abs(a - b) > 1e-9;
}

} // namespace

MathhammerComposite::MathhammerComposite(const MathhammerEngine &engine)
    : _engine(engine)
{
}

// An unparsable D value yields an empty map, and that is replaced by a fixed 1 damage so that
// later mean and rolls-per-model maths always has a value.
std::map<int, double> MathhammerComposite::damageDistribution(const Profile &profile, int targetDamageModifier) const
{
    auto distribution = _engine
                            .applyAllDamageModifiersToDistribution(
                                _engine.getCharacteristicValue(profile, QStringLiteral("D")), profile, targetDamageModifier)
                            .probabilities;
    if (distribution.empty())
        distribution[1] = 1.0;
    return distribution;
}

// The model count feeds the per-five-models attack bonuses. An explicit "number" wins, with a
// fallback of 1 if it cannot be read. Otherwise the models of all target groups are summed.
PreSaveRecord MathhammerComposite::preSave(const Profile &profile, int count, int toughness, const Json &target) const
{
    int models = 0;
    if (target.is_object() && target.contains("number")) {
        models = intOf(target, "number", 1);
    } else {
        for (const TargetGroup &group : MathhammerTarget::groupsOf(target))
            models += group.models;
    }
    return _engine.preSaveStage(profile, toughness, count, keywordsOf(target), intOf(target, "hitModifier", 0),
        textOf(target, "hitModifierType", QStringLiteral("all")), models, intOf(target, "woundModifier", 0),
        textOf(target, "woundModifierCondition", QStringLiteral("always")),
        textOf(target, "woundModifierType", QStringLiteral("all")));
}

// The invulnerable save used is the better of the group's general value and its ranged or melee
// value, chosen by the config's isRanged. The engine then applies AP and the target's typed AP
// modifier.
int MathhammerComposite::saveNeeded(
    const Profile &profile, const TargetGroup &group, const QStringList &keywords, const Json &target) const
{
    const bool ranged = _engine.config().isRanged;
    const int invul = dice::betterThreshold(group.invul, ranged ? group.invulRanged : group.invulMelee);
    return _engine.finalSaveThreshold(profile, group.save, invul, keywords, ranged, intOf(target, "apModifier", 0),
        textOf(target, "apModifierType", QStringLiteral("all")));
}

// Precision setting 0 never aims and 2 always aims when a character group exists. Any other value
// estimates expected character kills from precision weapons only, and aims when they reach half a
// model.
bool MathhammerComposite::aimsPrecision(
    const std::vector<FiringWeapon> &weapons, const Json &target, int globalFeelNoPain) const
{
    const int setting = _engine.config().precision;
    if (setting == 0)
        return false;
    const std::vector<TargetGroup> groups = MathhammerTarget::groupsOf(target);
    // precisionTarget returns a negative index when no group can be singled out, and then there is
    // nothing to aim at.
    const int c = AllocationOrder::precisionTarget(groups, [](int) { return true; }, [](int) { return false; });
    if (c < 0)
        return false;
    if (setting == 2)
        return true;
    const TargetGroup &character = groups[c];
    const int toughness = MathhammerTarget::unitToughness(groups);
    const int damageModifier = intOf(target, "damageModifier", 0);
    double kills = 0.0;
    for (const auto &[profile, count] : weapons) {
        if (count <= 0 || !profile
            || !MathhammerEngine::hasKeyword(_engine.getWeaponKeywords(*profile), QStringLiteral("precision")))
            continue;
        const PreSaveRecord record = preSave(*profile, count, toughness, target);
        const int save = saveNeeded(*profile, character, record.keywords, target);
        const double fail = save >= 7 ? 1.0 : std::max(save - 1, 1) / 6.0;
        const auto distribution = damageDistribution(*profile, damageModifier);
        int fnp = dice::betterThreshold(character.feelNoPain, globalFeelNoPain);
        if (MathhammerEngine::hasKeyword(record.keywords, QStringLiteral("psychic")))
            fnp = dice::betterThreshold(fnp, character.fnpPsychic);
        // rollsPerModel is the number of damage rolls needed to remove one character model with
        // this FNP. Wounds facing saves times fail chance, divided by that, gives expected kills.
        // For example, 4 wounds facing saves with a 0.5 fail chance and 2 rolls per model give 1
        // kill.
        const double rolls = EvAllocation::rollsPerModel(character.wounds, distribution, dice::fnpChance(fnp));
        if (std::isfinite(rolls) && rolls > 0.0)
            kills += record.woundsFacingSaves * fail / rolls;
        // Devastating wounds skip the save but may meet the character's mortal-wound FNP, so they
        // get their own rolls-per-model.
        if (record.devWounds > 0.0) {
            const double mortal =
                EvAllocation::rollsPerModel(character.wounds, distribution, dice::fnpChance(dice::betterThreshold(fnp, character.fnpMortal)));
            if (std::isfinite(mortal) && mortal > 0.0)
                kills += record.devWounds / mortal;
        }
    }
    // The tolerance lets an estimate of exactly half a kill, with floating error, still count.
    return kills >= 0.499999999;
}

// Returns nullopt when no single-use reroll, flip or damage reroll is configured. Otherwise it
// returns the weapon with the most wounds facing saves plus devastating wounds. Weapons with no
// models are skipped, the first eligible weapon is taken even at value 0, and ties keep the
// earlier index.
std::optional<int> MathhammerComposite::bestSingleUse(
    const std::vector<FiringWeapon> &weapons, const std::vector<PreSaveRecord> &records) const
{
    const MathhammerConfig &config = _engine.config();
    if ((config.singleRerollStage == 0 && config.flipStage == 0 && config.rerollOneDamage < 1) || weapons.empty())
        return std::nullopt;
    std::optional<int> best;
    double bestValue = 0.0;
    for (std::size_t i = 0; i < weapons.size() && i < records.size(); ++i) {
        if (weapons[i].second <= 0)
            continue;
        const double value = records[i].woundsFacingSaves + records[i].devWounds;
        if (!best || value > bestValue) {
            best = static_cast<int>(i);
            bestValue = value;
        }
    }
    return best;
}

std::optional<int> MathhammerComposite::singleUseWeapon(const std::vector<FiringWeapon> &weapons, const Json &target) const
{
    const int toughness = MathhammerTarget::unitToughness(MathhammerTarget::groupsOf(target));
    std::vector<PreSaveRecord> records;
    // A null or zero-count weapon gets an empty record so that record indices stay aligned with
    // weapon indices.
    for (const auto &[profile, count] : weapons)
        records.push_back(count > 0 && profile ? preSave(*profile, count, toughness, target) : PreSaveRecord{});
    return bestSingleUse(weapons, records);
}

// Builds one single-model row per record and runs the engine's single-use heuristic on a copy of
// them. The difference between the copy and the original rows, field by field, becomes each
// weapon's delta. The chosen index is -1 when no weapon qualifies.
std::pair<int, std::vector<SingleUseDelta>> MathhammerComposite::singleUseDeltas(const std::vector<FiringWeapon> &weapons,
    const std::vector<PreSaveRecord> &records, const QStringList &targetKeywords, int targetDamageModifier) const
{
    const int chosen = bestSingleUse(weapons, records).value_or(-1);
    std::vector<WeaponBreakdown> plain;
    std::vector<const Profile *> profiles;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const PreSaveRecord &record = records[i];
        WeaponBreakdown row;
        row.count = 1;
        row.attacks = record.attacks;
        row.hits = record.hits.totalHits;
        row.wounds = record.wounds.totalWounds;
        row.failedSaves = record.woundsFacingSaves;
        row.devWounds = record.devWounds;
        row.devDamage = record.devWounds;
        // Damage is wounds facing saves plus devastating wounds, floored at 0.000001, so no row
        // carries zero damage.
        row.damage = std::max(record.woundsFacingSaves + record.devWounds, 0.000001);
        plain.push_back(row);
        profiles.push_back(i < weapons.size() ? weapons[i].first.get() : nullptr);
    }
    std::vector<WeaponBreakdown> spread = plain;
    SingleUseOptions options;
    // bestIndex is only set when bestSingleUse found a weapon, so the heuristic keeps its own
    // default otherwise.
    if (chosen >= 0)
        options.bestIndex = chosen;
    _engine.applySingleUseHeuristic(spread, profiles, targetKeywords, targetDamageModifier, options);
    std::vector<SingleUseDelta> deltas(records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        deltas[i] = SingleUseDelta{spread[i].devWounds - plain[i].devWounds, spread[i].failedSaves - plain[i].failedSaves,
            spread[i].hits - plain[i].hits, spread[i].wounds - plain[i].wounds};
    }
    return {chosen, deltas};
}

// For each weapon in the given order, the record is recomputed only when the shared defender's
// toughness has moved. Single-use deltas are folded in, and walkWeapon spreads the weapon's damage
// over the groups, producing failed saves, damage and kills per group.
std::vector<WeaponBreakdown> MathhammerComposite::breakdowns(
    const std::vector<FiringWeapon> &weapons, const Json &target, int globalFeelNoPain) const
{
    const MathhammerConfig &config = _engine.config();
    const std::vector<TargetGroup> groups = MathhammerTarget::groupsOf(target);
    EvDefender defender(groups);
    const QStringList targetKeywords = keywordsOf(target);
    const int damageModifier = intOf(target, "damageModifier", 0);
    // Precision is decided once for the whole volley against the full target, not per weapon.
    const bool precisionAimed = aimsPrecision(weapons, target, globalFeelNoPain);
    const int initialToughness = defender.toughness();
    std::vector<PreSaveRecord> initial;
    // Records are built for every entry, including zero-count ones, because singleUseDeltas pairs
    // records and weapons by index.
    for (const auto &[profile, count] : weapons)
        initial.push_back(profile ? preSave(*profile, count, initialToughness, target) : PreSaveRecord{});
    const auto [chosen, deltas] = singleUseDeltas(weapons, initial, targetKeywords, damageModifier);

    std::vector<WeaponBreakdown> rows;
    for (std::size_t i = 0; i < weapons.size(); ++i) {
        const auto &[profilePtr, count] = weapons[i];
        if (count <= 0 || !profilePtr)
            continue;
        const Profile &profile = *profilePtr;
        const int toughness = defender.toughness();
        // Reusing the initial record keeps the single-use deltas consistent with the numbers they
        // were computed from, as long as the toughness has not changed.
        const PreSaveRecord record = toughness == initialToughness ? initial[i] : preSave(profile, count, toughness, target);
        const bool psychic = MathhammerEngine::hasKeyword(record.keywords, QStringLiteral("psychic"));
        const bool precision =
            precisionAimed && MathhammerEngine::hasKeyword(record.keywords, QStringLiteral("precision"));
        const auto distribution = damageDistribution(profile, damageModifier);
        const double mean = meanOf(distribution);
        const bool random = MathhammerEngine::isVariableDamage(_engine.getCharacteristicValue(profile, QStringLiteral("D")));
        // Deltas can be negative, so both wound pools are clamped at zero.
        const double facing = std::max(record.woundsFacingSaves + deltas[i].facing, 0.0);
        const double devastating = std::max(record.devWounds + deltas[i].dev, 0.0);

        double share = 0.0;
        // A one-damage reroll only helps the single-use weapon when its damage is random. A roll
        // is worth rerolling when it is below the mean and below the group's wounds. share is the
        // fraction of those rolls the reroll budget covers. For example, a budget of 1 over 4
        // candidate rolls gives 0.25, capped at 1.
        if (static_cast<int>(i) == chosen && config.rerollOneDamage > 0 && random) {
            const int g = defender.expected().current();
            // With no current group, a save of 7 means every wound gets through, and wounds are
            // taken as 1.
            const int save = g >= 0 ? saveNeeded(profile, groups[g], record.keywords, target) : 7;
            const int wounds = g >= 0 ? groups[g].wounds : 1;
            double low = 0.0;
            for (const auto &[d, p] : distribution) {
                if (d < mean && d < wounds)
                    low += p;
            }
            const double rolls = (failChance(save) * facing + devastating) * low;
            share = rolls > 0.0 ? std::min(config.rerollOneDamage / rolls, 1.0) : 0.0;
        }

        // The cache is rebuilt per weapon because the distribution, share and keywords differ
        // between weapons. Within a weapon, walkWeapon may ask for the same group, wounds and
        // mortal combination many times.
        std::map<std::tuple<int, int, bool>, double> cache;
        const auto rollsPerModel = [&](int group, int wounds, bool mortal) {
            const auto key = std::make_tuple(group, wounds, mortal);
            if (const auto it = cache.find(key); it != cache.end())
                return it->second;
            const TargetGroup &g = groups[group];
            // A full damage reroll, when configured, applies first. The one-off reroll is then
            // blended in by share, so share 0.25 takes a quarter of the rerolled distribution.
            auto effective = config.damageReroll ? EvAllocation::withDamageReroll(distribution, g.wounds) : distribution;
            if (share > 0.0) {
                const auto rerolled = EvAllocation::withDamageReroll(effective, g.wounds, mean);
                for (auto &[d, p] : effective)
                    p = (1.0 - share) * p + share * rerolled.at(d);
            }
            // The best of the group's FNP and the global FNP applies, improved further by
            // psychic-only and mortal-only thresholds when they apply.
            int fnp = dice::betterThreshold(g.feelNoPain, globalFeelNoPain);
            if (psychic)
                fnp = dice::betterThreshold(fnp, g.fnpPsychic);
            if (mortal)
                fnp = dice::betterThreshold(fnp, g.fnpMortal);
            const double value = EvAllocation::rollsPerModel(wounds, effective, dice::fnpChance(fnp));
            cache.emplace(key, value);
            return value;
        };
        const auto save = [&](int group) { return saveNeeded(profile, groups[group], record.keywords, target); };
        const EvWeaponOutcome outcome =
            EvAllocation::walkWeapon(defender, precision, rollsPerModel, save, record.attacks, devastating, facing);

        WeaponBreakdown row;
        row.name = profile.name;
        row.count = count;
        row.attacks = record.attacks;
        row.hits = record.hits.totalHits + deltas[i].hits;
        row.wounds = record.wounds.totalWounds + deltas[i].wounds;
        row.failedSaves = outcome.failedSaves;
        row.devWounds = outcome.mortalWounds;
        row.devDamage = outcome.mortalDamage;
        row.damage = outcome.damage;
        // Models killed is the sum of per-group kills, and the per-group list is kept as well.
        for (double kills : outcome.groupKills)
            row.modelsKilled += kills;
        row.groupKills = outcome.groupKills;
        rows.push_back(std::move(row));
    }
    return rows;
}

// Adds "#n" to each name, where n counts earlier entries with the same name. For example, [Bolter,
// Bolter, Melta] becomes Bolter#0, Bolter#1, Melta#0, which lets a manual order tell duplicate
// weapons apart.
QStringList MathhammerComposite::occurrenceKeys(const QStringList &names)
{
    QHash<QString, int> seen;
    QStringList keys;
    for (const QString &name : names)
        keys.append(name + QLatin1Char('#') + QString::number(seen[name]++));
    return keys;
}

std::vector<FiringWeapon> MathhammerComposite::order(
    const std::vector<FiringWeapon> &weapons, const Json &target, const std::optional<QStringList> &manualOrder) const
{
    // With fewer than two weapons there is nothing to sort.
    if (weapons.size() < 2)
        return weapons;
    const std::vector<TargetGroup> groups = MathhammerTarget::groupsOf(target);
    const int damageModifier = intOf(target, "damageModifier", 0);
    std::vector<std::map<int, double>> distributions;
    std::vector<bool> flags;
    QStringList names;
    for (const auto &[profile, count] : weapons) {
        // A null profile gets an empty distribution, so its mean, one-shot chance and score are
        // all 0 and it sorts late.
        distributions.push_back(profile ? damageDistribution(*profile, damageModifier) : std::map<int, double>{});
        flags.push_back(profile
            && MathhammerEngine::hasKeyword(_engine.getWeaponKeywords(*profile), QStringLiteral("precision")));
        names.append(profile ? profile->name : QString());
    }
    // Precision is judged here without a global FNP, unlike in breakdowns.
    const bool aims = aimsPrecision(weapons, target, 0);
    std::vector<int> indices = FiringOrder::automatic(distributions, groups, flags, aims);
    // A manual order is only applied when the target has at least two groups. With one group, the
    // automatic order is returned as is.
    if (groups.size() >= 2)
        indices = FiringOrder::withManual(occurrenceKeys(names), indices, manualOrder);
    std::vector<FiringWeapon> ordered;
    for (const int i : indices)
        ordered.push_back(weapons[i]);
    return ordered;
}

// Ranks weapons against the current allocation group, using w as its wounds (1 when there is no
// group), and the next group, using wn, when one exists.
std::vector<int> FiringOrder::automatic(const std::vector<std::map<int, double>> &distributions,
    const std::vector<TargetGroup> &groups, const std::vector<bool> &precisionFlags, bool aimsPrecision)
{
    const int current = AllocationOrder::current(groups, [](int) { return true; }, [](int) { return false; });
    const int next = AllocationOrder::current(groups, [current](int i) { return i != current; }, [](int) { return false; });
    const int w = current >= 0 ? groups[current].wounds : 1;
    const std::optional<int> wn = next >= 0 ? std::optional<int>(groups[next].wounds) : std::nullopt;
    const bool precisionFirst =
        aimsPrecision && std::any_of(groups.begin(), groups.end(), [](const TargetGroup &g) { return g.character; });

    const std::size_t n = distributions.size();
    std::vector<double> means(n), oneShot(n), scores(n);
    for (std::size_t i = 0; i < n; ++i) {
        const auto &distribution = distributions[i];
        means[i] = meanOf(distribution);
        for (const auto &[d, p] : distribution) {
            // oneShot is the chance that a single damage roll removes a current-group model
            // outright, meaning damage of at least w.
            if (d >= w)
                oneShot[i] += p;
        }
        // Efficiency is wounds divided by the expected damage spent per kill. For example, if two
        // rolls of 2 damage are needed for a 3-wound model, efficiency is 3 / (2 × 2) = 0.75. A
        // zero mean or unusable roll count gives 0.
        const auto efficiency = [&](int wounds) {
            const double rolls = EvAllocation::rollsPerModel(wounds, distribution);
            if (!(means[i] > 0.0) || !(rolls > 0.0) || !std::isfinite(rolls))
                return 0.0;
            return wounds / (rolls * means[i]);
        };
        // With a next group, the score is the ratio of efficiency on the current group to
        // efficiency on the next. Weapons that are relatively better now go first. The 1e-9 floor
        // avoids dividing by zero.
        scores[i] = wn ? efficiency(w) / std::max(efficiency(*wn), 1e-9) : efficiency(w);
    }
    std::vector<int> indices(n);
    for (std::size_t i = 0; i < n; ++i)
        indices[i] = static_cast<int>(i);
    const auto flag = [&](int i) { return i < static_cast<int>(precisionFlags.size()) && precisionFlags[i]; };
    // Sort keys in order: precision weapons first when precisionFirst holds, then higher one-shot
    // chance, higher score, higher mean, and finally the original index. The last key, together
    // with stable_sort, keeps ties deterministic.
    std::stable_sort(indices.begin(), indices.end(), [&](int a, int b) {
        if (precisionFirst && flag(a) != flag(b))
            return flag(a);
        if (differ(oneShot[a], oneShot[b]))
            return oneShot[a] > oneShot[b];
        if (differ(scores[a], scores[b]))
            return scores[a] > scores[b];
        if (differ(means[a], means[b]))
            return means[a] > means[b];
        return a < b;
    });
    return indices;
}

// An absent or empty manual order returns the automatic order. Otherwise the manual keys come
// first, in their given sequence, and every weapon not named follows in automatic order. Unknown
// keys and repeated keys are ignored.
std::vector<int> FiringOrder::withManual(
    const QStringList &keys, const std::vector<int> &automaticOrder, const std::optional<QStringList> &manualOrder)
{
    if (!manualOrder || manualOrder->isEmpty())
        return automaticOrder;
    std::vector<int> result;
    std::vector<bool> taken(keys.size(), false);
    for (const QString &key : *manualOrder) {
        const qsizetype index = keys.indexOf(key);
        if (index >= 0 && !taken[index]) {
            taken[index] = true;
            result.push_back(static_cast<int>(index));
        }
    }
    for (const int i : automaticOrder) {
        if (i >= 0 && i < static_cast<int>(taken.size()) && !taken[i])
            result.push_back(i);
    }
    return result;
}

} // namespace kestrine
