/*
 * Runs Monte Carlo damage simulations of a list of weapon profiles against a target and turns the
 * runs into statistics. runSimulation validates the parameters, and prepareModifiers picks the
 * weapon that gets single-use rerolls and flips and writes their per-stage counts into the
 * modifiers. It then starts kBatches batches on a dedicated pool, each with its own copy of the
 * parameters, and each rolls up to kRunsPerBatch runs until a shared cancel flag is set. Runs are
 * gathered in batch order and calculateStatistics derives mean, median, mode and standard
 * deviation per step and per weapon, plus kill probability and group losses.
 * MonteCarloSimulationRunner keeps one cancel flag per call to run, and starting a new run sets
 * the previous flag so the older run yields an empty result.
 */
#include "dice/simulation_service.h"

#include "dice/mathhammer_target.h"
#include "dice/simulation_sequence.h"
#include "foundation/clock.h"
#include "foundation/errors.h"
#include "foundation/logging_service.h"
#include "rules/engine/profile_key.h"

#include <QFuture>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <cmath>

namespace kestrine {
namespace {

// One batch per thread. Never destroyed, so a batch still running at exit finds its pool.
QThreadPool &simulationPool()
{
    // Built once by a function-local static initializer; the thread limit equals kBatches, so all
    // batches of one simulation can run at the same time.
    static QThreadPool *pool = [] {
        auto *created = new QThreadPool();
        created->setMaxThreadCount(MonteCarloSimulationService::kBatches);
        return created;
    }();
    return *pool;
}

// What a worker gets of a profile: its name and characteristics, nothing shared with game data.
Profile detachedProfile(const Profile &profile)
{
    // Every other Profile field keeps its default value in the copy.
    Profile copy;
    copy.name = profile.name;
    copy.characteristics = profile.characteristics;
    return copy;
}

// Only positives get a sign added, since QString::number already writes the minus: 3 gives "+3", 0
// gives "0", -1 gives "-1".
QString signedText(int value)
{
    return value > 0 ? QStringLiteral("+%1").arg(value) : QString::number(value);
}

// The value -2 is shown as the text "-2D"; every other value goes through signedText.
QString damageModifierText(int value)
{
    return value == -2 ? QStringLiteral("-2D") : signedText(value);
}

// A null flag means the run cannot be cancelled. A relaxed load is enough because the flag is only
// a stop request, polled between runs.
bool cancelled(const std::shared_ptr<const std::atomic_bool> &cancel)
{
    return cancel && cancel->load(std::memory_order_relaxed);
}

// Builds the debug text: one target line, then four lines per weapon. Each weapon is built with
// one firing model only for display, and skill, base wound roll and save are worked out again here
// rather than taken from the plan.
QString setupLines(const std::vector<Profile> &weapons, const Json &target, const Json &modifiers)
{
    const std::vector<TargetGroup> groups = MathhammerTarget::groupsOf(target);
    const int toughness = sim_mod::intOf(target, "toughness");
    const int invul = sim_mod::intOf(target, "invul");
    const int targetDamage = sim_mod::intOf(target, "damageModifier");
    QStringList lines{QStringLiteral("=== MONTE CARLO SIMULATION SETUP ===")};
    lines << QStringLiteral(
                 "Target: T%1, %2+ Save, %3, Wounds: %4, Models: %5, Damage Modifier: %6")
                 .arg(toughness)
                 .arg(sim_mod::intOf(target, "save"))
                 .arg(invul > 0 ? QStringLiteral("%1+ Invul").arg(invul)
                                : QStringLiteral("No Invul"))
                 .arg(sim_mod::intOf(target, "wounds"))
                 .arg(sim_mod::intOf(target, "number"))
                 .arg(targetDamage);
    const bool isRanged = sim_mod::flagOf(modifiers, "isRanged", true);
    for (const Profile &profile : weapons) {
        const SimulatedWeapon w = SimulatedWeapon::build(profile, 1, target, modifiers, groups);
        const int skill = SimulationReaders::getWeaponSkill(profile, isRanged, modifiers);
        const int targetHit = sim_mod::intOf(target, "hitModifier");
        const int targetWound = sim_mod::intOf(target, "woundModifier");
        const int targetAp = sim_mod::intOf(target, "apModifier");
        lines << QStringLiteral("Weapon: %1").arg(profile.name);
        lines << QStringLiteral("  Keywords: [%1]").arg(w.keywords.join(QStringLiteral(", ")));
        QString hit =
            QStringLiteral("  Hit: Skill %1, Modified roll: %2+, Critical: %3+, Reroll: %4")
                .arg(skill)
                .arg(w.hitNeeded)
                .arg(w.hitCritical)
                .arg(sim_mod::intOf(modifiers, "hitRerollLevel"));
        if (targetHit != 0)
            hit += QStringLiteral(" (Target hit mod: %1)").arg(signedText(targetHit));
        lines << hit;
        const int s = w.strength;
        // Base wound roll from strength against toughness before modifiers: S8 vs T4 gives 2, S5
        // gives 3, S4 gives 4, S3 gives 5 (6 > 4), and S2 gives 6 (4 is not > 4).
        const int base = s >= 2 * toughness  ? 2
                         : s > toughness     ? 3
                         : s == toughness    ? 4
                         : 2 * s > toughness ? 5
                                             : 6;
        QString wound =
            QStringLiteral(
                "  Wound: Strength %1 vs T%2, Base: %3+, Modified: %4+, Critical: %5+, Reroll: %6")
                .arg(s)
                .arg(toughness)
                .arg(base)
                .arg(w.woundNeeded(toughness))
                .arg(w.woundCritical)
                .arg(sim_mod::intOf(modifiers, "woundRerollLevel"));
        if (targetWound != 0)
            wound += QStringLiteral(" (Target wound mod: %1)").arg(signedText(targetWound));
        lines << wound;
        const int ap = SimulationReaders::parseAPValue(
            SimulationReaders::getCharacteristicValue(profile, QStringLiteral("AP")));
        // Weapon AP minus the target's and the attacker's AP modifiers, capped at 0 so it can
        // never improve a save: AP -1 with a target modifier of 1 gives -2, and AP 0 with a target
        // modifier of -1 gives 1, capped to 0.
        const int modifiedAp = std::min(ap - targetAp - sim_mod::intOf(modifiers, "apModifier"), 0);
        // Save defaults to 6 when missing; a 3+ save with modified AP -2 becomes 5+. The
        // invulnerable save replaces it only when it is lower, and the displayed final save is
        // clamped to at least 2+.
        const int afterAp = sim_mod::intOf(target, "save", 6) - modifiedAp;
        const int finalSave = invul > 0 && invul < afterAp ? invul : afterAp;
        QString save =
            QStringLiteral("  Save: AP %1, Modified AP: %2, Save after AP: %3+, Final save: %4+")
                .arg(ap)
                .arg(modifiedAp)
                .arg(afterAp)
                .arg(std::max(finalSave, 2));
        if (targetAp != 0)
            save += QStringLiteral(" (Target AP mod: %1)").arg(signedText(targetAp));
        lines << save;
        const int attackerDamage = sim_mod::intOf(modifiers, "damageModifier");
        QString damage =
            QStringLiteral("  Damage: %1")
                .arg(SimulationReaders::getCharacteristicValue(profile, QStringLiteral("D")));
        if (attackerDamage != 0)
            damage += QStringLiteral(" (Global: %1)").arg(damageModifierText(attackerDamage));
        if (targetDamage != 0)
            damage += QStringLiteral(" (Target: %1)").arg(damageModifierText(targetDamage));
        const int fnp = sim_mod::intOf(target, "feelNoPain");
        damage += QStringLiteral(" -> Final range: %1-%2, Average: %3, FNP: %4, Damage reroll: %5")
                      .arg(w.damage.min)
                      .arg(w.damage.max)
                      .arg(w.averageDamage, 0, 'f', 2)
                      .arg(fnp > 0 ? QStringLiteral("%1+").arg(fnp) : QStringLiteral("None"))
                      .arg(w.damageReroll ? QStringLiteral("true") : QStringLiteral("false"));
        lines << damage;
    }
    lines << QStringLiteral("=== MONTE CARLO SIMULATION SETUP END ===");
    return lines.join(QLatin1Char('\n'));
}

// Each batch gets its own copy of the parameters with profiles reduced to name and
// characteristics, and the copy is moved into the pool task. The batch index is passed on so that
// runBatch can offset the seed.
QFuture<MonteCarloBatchOutcome> startBatch(const MonteCarloParameters &parameters, int batch,
                                           const std::shared_ptr<const std::atomic_bool> &cancel)
{
    MonteCarloParameters copy = parameters;
    for (Profile &profile : copy.weaponProfiles)
        profile = detachedProfile(profile);
    return QtConcurrent::run(&simulationPool(), &MonteCarloSimulationService::runBatch,
                             std::move(copy), batch, cancel);
}

// Maps a stage selector to the uses one step receives. 0 or 5 and above give none, 1 gives hit
// only, and 2 gives wound only. 3 gives the full count to both, so stage 3 with count 2 gives two
// hit and two wound uses. 4 lets autoStage choose by toughness, and whether the uses are flips.
int stepOfStage(int stage, bool forHit, const SimulatedWeapon &weapon, int toughness, bool forFlip,
                int count)
{
    if (stage <= 0 || stage >= 5)
        return 0;
    if (stage == 1)
        return forHit ? count : 0;
    if (stage == 2)
        return forHit ? 0 : count;
    if (stage == 3)
        return count;
    const SimulationStage chosen = weapon.autoStage(toughness, forFlip);
    return (chosen == SimulationStage::hit) == forHit ? count : 0;
}

// Median and mode of a list; the mode on ties is the value seen first in run order. Counts the
// values when their range is small (every step's is), and sorts otherwise.
std::pair<double, int> medianAndMode(const std::vector<int> &values)
{
    // Callers must pass a non-empty list, which calculateStepStats ensures. The range is computed
    // in 64 bits so that highest minus lowest cannot overflow int.
    const auto [lowest, highest] = std::minmax_element(values.begin(), values.end());
    const std::int64_t range = static_cast<std::int64_t>(*highest) - *lowest + 1;
    const std::size_t n = values.size();
    std::vector<int> counts;
    std::vector<int> sorted;
    // Value at a given position in sorted order, read either from the sorted copy or by walking
    // cumulative counts. For {2,0,2}, counts are [1,0,2], and position 1 reaches seen 3 > 1 at
    // i=2, giving 2.
    const auto nth = [&](std::size_t index) {
        if (!sorted.empty())
            return sorted[index];
        std::size_t seen = 0;
        for (std::size_t i = 0; i < counts.size(); ++i) {
            seen += static_cast<std::size_t>(counts[i]);
            if (seen > index)
                return *lowest + static_cast<int>(i);
        }
        return *highest;
    };
    // Frequency of v, read from the counts array or by an equal_range over the sorted copy.
    const auto countOf = [&](int v) {
        if (!counts.empty())
            return counts[static_cast<std::size_t>(v - *lowest)];
        const auto [low, high] = std::equal_range(sorted.begin(), sorted.end(), v);
        return static_cast<int>(high - low);
    };
    int best = 0;
    // Counting is used while the range is at most 4n+1024; 1000 values spanning 0..3000 give range
    // 3001 ≤ 5024. A wider spread falls back to sorting and scanning runs of equal values.
    if (range <= static_cast<std::int64_t>(4 * n + 1024)) {
        counts.assign(static_cast<std::size_t>(range), 0);
        for (const int v : values)
            best = std::max(best, ++counts[static_cast<std::size_t>(v - *lowest)]);
    } else {
        sorted = values;
        std::sort(sorted.begin(), sorted.end());
        for (std::size_t i = 0; i < n;) {
            std::size_t j = i;
            while (j < n && sorted[j] == sorted[i])
                ++j;
            best = std::max(best, static_cast<int>(j - i));
            i = j;
        }
    }
    // An even count averages the two middle values: {1,2,3,4} gives (2+3)/2 = 2.5.
    const double median =
        n % 2 == 1 ? nth(n / 2) : (static_cast<double>(nth(n / 2 - 1)) + nth(n / 2)) / 2.0;
    // The first value in run order that reaches the best count wins: in {3,1,1,3} both values
    // occur twice, so the mode is 3.
    int mode = values.front();
    for (const int v : values) {
        if (countOf(v) == best) {
            mode = v;
            break;
        }
    }
    return {median, mode};
}

} // namespace

// A string singleUseWeaponKey in the modifiers is used as given; otherwise the key is picked by
// score. rerollWeaponKey is always written, as null when there is no key. If the key matches no
// profile, counts are resolved against the first profile.
void MonteCarloSimulationService::prepareModifiers(MonteCarloParameters &parameters)
{
    Json &modifiers = parameters.modifiers;
    std::optional<QString> key;
    const auto given = modifiers.find("singleUseWeaponKey");
    if (given != modifiers.end() && given->is_string())
        key = given->get<QString>();
    else
        key = pickRerollWeaponKey(parameters.weaponProfiles, parameters.profileCounts,
                                  parameters.originalProfileKeys, modifiers);
    modifiers["rerollWeaponKey"] = key ? Json(*key) : Json(nullptr);
    if (!key || parameters.weaponProfiles.empty())
        return;
    const Profile *chosen = &parameters.weaponProfiles.front();
    for (const Profile &profile : parameters.weaponProfiles) {
        if (profileKey(profile) == *key) {
            chosen = &profile;
            break;
        }
    }
    resolveGlobalSingleUseCounts(*chosen, parameters.target, modifiers);
}

std::optional<QString> MonteCarloSimulationService::pickRerollWeaponKey(
    const std::vector<Profile> &weapons, const QHash<QString, int> &profileCounts,
    const QHash<int, QString> &originalProfileKeys, const Json &modifiers)
{
    // When no single reroll stage, flip stage or damage reroll is set, no weapon is chosen.
    if (sim_mod::intOf(modifiers, "singleRerollStage") == 0 &&
        sim_mod::intOf(modifiers, "flipStage") == 0 &&
        sim_mod::intOf(modifiers, "rerollOneDamage") < 1)
        return std::nullopt;
    std::optional<QString> best;
    double bestScore = -1.0;
    for (int i = 0; i < static_cast<int>(weapons.size()); ++i) {
        const Profile &weapon = weapons[i];
        const QString key = profileKey(weapon);
        // The model count is looked up under the original key for this index when one exists, else
        // under the profile's own key, and defaults to 1.
        const int count = profileCounts.value(originalProfileKeys.value(i, key), 1);
        const double attacks = SimulationReaders::avgDiceNotation(
            SimulationReaders::getCharacteristicValue(weapon, QStringLiteral("A")));
        double damage = SimulationReaders::avgDiceNotation(
            SimulationReaders::getCharacteristicValue(weapon, QStringLiteral("D")));
        if (damage <= 0)
            damage = 1.0;
        // Score is count × average attacks × average damage, with damage ≤ 0 treated as 1; 2
        // models with 3 attacks and damage 2 score 12. Because the comparison is strict, ties keep
        // the earlier weapon.
        const double score = count * attacks * damage;
        if (score > bestScore) {
            bestScore = score;
            best = key;
        }
    }
    return best;
}

void MonteCarloSimulationService::resolveGlobalSingleUseCounts(const Profile &weapon,
                                                               const Json &target, Json &modifiers)
{
    // The plan is built with one firing model only so autoStage can be asked which step stage 4
    // resolves to; toughness defaults to 1.
    const SimulatedWeapon plan =
        SimulatedWeapon::build(weapon, 1, target, modifiers, MathhammerTarget::groupsOf(target));
    const int toughness = sim_mod::intOf(target, "toughness", 1);
    const int rerollStage = sim_mod::intOf(modifiers, "singleRerollStage");
    const int rerolls = sim_mod::intOf(modifiers, "singleRerollCount", 1);
    const int flipStage = sim_mod::intOf(modifiers, "flipStage");
    const int flips = sim_mod::intOf(modifiers, "flipCount", 1);
    // The four resolved counts are written into the modifiers, which every batch later copies.
    modifiers["_globalSingleRerollHit"] =
        stepOfStage(rerollStage, true, plan, toughness, false, rerolls);
    modifiers["_globalSingleRerollWound"] =
        stepOfStage(rerollStage, false, plan, toughness, false, rerolls);
    modifiers["_globalFlipHit"] = stepOfStage(flipStage, true, plan, toughness, true, flips);
    modifiers["_globalFlipWound"] = stepOfStage(flipStage, false, plan, toughness, true, flips);
}

void MonteCarloSimulationService::logSimulationSetup(const std::vector<Profile> &weapons,
                                                     const Json &target, const Json &modifiers)
{
    // The setup text is produced by a callable handed to the debug logger rather than built here.
    LoggingService::debug([&] { return setupLines(weapons, target, modifiers); });
}

MonteCarloBatchOutcome
MonteCarloSimulationService::runBatch(MonteCarloParameters parameters, int batch,
                                      std::shared_ptr<const std::atomic_bool> cancel)
{
    MonteCarloBatchOutcome outcome;
    try {
        // A given seed is offset by the batch index, so batches roll different yet repeatable
        // sequences; without a seed each batch is unseeded.
        DiceRandom random = parameters.seed
                                ? DiceRandom(*parameters.seed + static_cast<std::uint64_t>(batch))
                                : DiceRandom::unseeded();
        // Built inside the try block, so a FormatError from a bad target becomes this batch's
        // error instead of escaping the worker.
        const SimulationBatch plan = SimulationBatch::build(parameters);
        outcome.runs.reserve(kRunsPerBatch);
        // Cancellation is checked before every run, so a cancelled batch returns the runs it has
        // already finished.
        for (int i = 0; i < kRunsPerBatch && !cancelled(cancel); ++i)
            outcome.runs.push_back(SimulationSequence::simulateSingleRun(random, plan));
    } catch (const std::exception &error) {
        // Any exception discards the runs already made, so the batch contributes only its error
        // text.
        outcome.runs.clear();
        outcome.error = errorText(error);
    }
    return outcome;
}

QCoro::Task<MonteCarloResults>
MonteCarloSimulationService::runSimulation(MonteCarloParameters parameters,
                                           std::shared_ptr<const std::atomic_bool> cancel)
{
    const std::int64_t started = clock().nowMillis();
    // These checks throw before any batch starts, and the exceptions reach whoever awaits the
    // task.
    if (!parameters.target.is_object())
        throw FormatError(QStringLiteral("Simulation target is not a map"));
    if (!parameters.modifiers.is_object())
        throw FormatError(QStringLiteral("Simulation modifiers are not a map"));
    if (parameters.weaponProfiles.size() > static_cast<std::size_t>(kMaxWeapons))
        throw FormatError(QStringLiteral("Too many weapons to simulate: %1")
                              .arg(parameters.weaponProfiles.size()));
    // Must come before startBatch, because batches copy the modifiers that this step fills in.
    prepareModifiers(parameters);
    LoggingService::info(QStringLiteral("Starting Monte Carlo simulation with %1 weapons")
                             .arg(parameters.weaponProfiles.size()));
    logSimulationSetup(parameters.weaponProfiles, parameters.target, parameters.modifiers);

    std::vector<QFuture<MonteCarloBatchOutcome>> batches;
    for (int b = 0; b < kBatches; ++b)
        batches.push_back(startBatch(parameters, b, cancel));
    std::vector<MonteCarloRun> runs;
    runs.reserve(static_cast<std::size_t>(kBatches) * kRunsPerBatch);
    std::optional<QString> firstError;
    // Batches are awaited in start order. Only the first error is kept, and failed batches add no
    // runs.
    for (QFuture<MonteCarloBatchOutcome> &batch : batches) {
        MonteCarloBatchOutcome outcome = co_await batch;
        if (outcome.error && !firstError)
            firstError = outcome.error;
        std::move(outcome.runs.begin(), outcome.runs.end(), std::back_inserter(runs));
    }
    // A set cancel flag overrides any runs collected.
    if (cancelled(cancel))
        throw StateError(QStringLiteral("Simulation superseded"));
    // Fails only when no batch produced a run; a partial total is just logged as a warning.
    if (runs.empty())
        throw FormatError(firstError.value_or(QStringLiteral("No simulation batch produced runs")));
    if (runs.size() < static_cast<std::size_t>(kBatches) * kRunsPerBatch)
        LoggingService::warning(QStringLiteral("Simulation used %1 runs").arg(runs.size()));
    MonteCarloResults results = calculateStatistics(runs, parameters);
    LoggingService::info(QStringLiteral("Monte Carlo simulation completed in %1ms")
                             .arg(clock().nowMillis() - started));
    co_return results;
}

MonteCarloStatistics MonteCarloSimulationService::calculateStepStats(const std::vector<int> &values)
{
    MonteCarloStatistics stats{{QStringLiteral("mean"), 0.0},
                               {QStringLiteral("median"), 0.0},
                               {QStringLiteral("mode"), 0.0},
                               {QStringLiteral("stdDev"), 0.0}};
    if (values.empty())
        return stats;
    // Population standard deviation, dividing by n: {2,4} has mean 3, squared deviations 2, and
    // stdDev 1.
    const double n = static_cast<double>(values.size());
    double sum = 0.0;
    for (const int v : values)
        sum += v;
    const double mean = sum / n;
    double squares = 0.0;
    for (const int v : values)
        squares += (v - mean) * (v - mean);
    const auto [median, mode] = medianAndMode(values);
    stats[QStringLiteral("mean")] = mean;
    stats[QStringLiteral("median")] = median;
    stats[QStringLiteral("mode")] = mode;
    stats[QStringLiteral("stdDev")] = std::sqrt(squares / n);
    return stats;
}

MonteCarloResults
MonteCarloSimulationService::calculateStatistics(const std::vector<MonteCarloRun> &runs,
                                                 const MonteCarloParameters &parameters)
{
    const Json &target = parameters.target;
    // Checked here as well because calculateStatistics reads the number of models directly.
    if (!target.is_object() || !target.contains("number") || !target["number"].is_number_integer())
        throw FormatError(QStringLiteral("Target has no integer number of models"));
    MonteCarloResults results;
    results.runCount = static_cast<int>(runs.size());
    const QStringList &steps = monte_carlo_step::all();
    for (int s = 0; s < steps.size(); ++s) {
        std::vector<int> values;
        values.reserve(runs.size());
        for (const MonteCarloRun &run : runs)
            values.push_back(run.valueAt(s));
        results.statistics.insert(steps[s], calculateStepStats(values));
        results.distributions.insert(steps[s], std::move(values));
    }
    for (const Profile &weapon : parameters.weaponProfiles) {
        const QString key = profileKey(weapon);
        results.weaponKeys.append(key);
        results.weaponNames.insert(key, weapon.name);
        const QStringList &steps = monte_carlo_step::all();
        std::vector<std::vector<int>> columns(steps.size());
        for (std::vector<int> &column : columns)
            column.reserve(runs.size());
        // A run with no entry for this weapon adds zeros for it through the default result.
        const MonteCarloWeaponResult none;
        for (const MonteCarloRun &run : runs) {
            const MonteCarloWeaponResult *entry = run.perWeapon.find(key);
            const MonteCarloWeaponResult &result = entry ? *entry : none;
            for (int s = 0; s < steps.size(); ++s)
                columns[s].push_back(result.valueAt(s));
        }
        QHash<QString, std::vector<int>> distributions;
        QHash<QString, MonteCarloStatistics> statistics;
        for (int s = 0; s < steps.size(); ++s) {
            statistics.insert(steps[s], calculateStepStats(columns[s]));
            distributions.insert(steps[s], std::move(columns[s]));
        }
        results.weaponDistributions.insert(key, std::move(distributions));
        results.weaponStatistics.insert(key, std::move(statistics));
    }
    const std::int64_t number = jsonToInt64(target["number"]);
    if (!runs.empty()) {
        // A run counts as a kill when modelsKilled reaches the target's number; 3 such runs out of
        // 10 give 0.3.
        const auto destroyed =
            std::count_if(runs.begin(), runs.end(), [number](const MonteCarloRun &run) {
                return run.modelsKilled >= number;
            });
        results.killProbability = static_cast<double>(destroyed) / static_cast<double>(runs.size());
    }
    const std::vector<TargetGroup> groups = MathhammerTarget::groupsOf(target);
    // The group breakdown is built only for two or more groups. A run without groupKills, or with
    // a shorter list, counts 0 losses for that group. Each group reports average losses and the
    // fraction of runs that wiped it.
    if (groups.size() >= 2 && !runs.empty()) {
        for (std::size_t g = 0; g < groups.size(); ++g) {
            double losses = 0.0;
            int wiped = 0;
            for (const MonteCarloRun &run : runs) {
                const int lost =
                    run.groupKills && g < run.groupKills->size() ? (*run.groupKills)[g] : 0;
                losses += lost;
                if (lost >= groups[g].models)
                    ++wiped;
            }
            const double n = static_cast<double>(runs.size());
            results.groupResults.push_back(
                {groups[g].name, groups[g].models, groups[g].character, losses / n, wiped / n});
        }
    }
    return results;
}

MonteCarloSimulationRunner::~MonteCarloSimulationRunner()
{
    cancel();
}

// Sets the flag and then drops this reference; the running simulation holds its own shared
// pointer, so the flag outlives the reset.
void MonteCarloSimulationRunner::cancel()
{
    if (_current)
        _current->store(true);
    _current.reset();
}

namespace {

// A StateError is swallowed only when this run's flag is set, meaning it was superseded; otherwise
// it is rethrown. A flag set after the last batch finished still discards the results, so the
// caller gets nullopt.
QCoro::Task<std::optional<MonteCarloResults>> runGuarded(MonteCarloParameters parameters,
                                                         std::shared_ptr<std::atomic_bool> flag)
{
    std::optional<MonteCarloResults> results;
    try {
        results = co_await MonteCarloSimulationService::runSimulation(std::move(parameters), flag);
    } catch (const StateError &) {
        if (!flag->load())
            throw;
    }
    if (flag->load())
        results.reset();
    co_return results;
}

} // namespace

QCoro::Task<std::optional<MonteCarloResults>>
MonteCarloSimulationRunner::run(MonteCarloParameters parameters)
{
    // The previous run is flagged before the new flag replaces it, so at most one run's results
    // are ever delivered.
    cancel();
    _current = std::make_shared<std::atomic_bool>(false);
    return runGuarded(std::move(parameters), _current);
}

} // namespace kestrine
