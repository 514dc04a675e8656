/*
 * Benchmarks the Monte Carlo simulation service three ways on one set of parameters: every batch
 * run in turn on the calling thread and then summarised, the summary alone over runs made
 * beforehand, and the service's own runSimulation awaited to the end. squadAgainstLedUnit builds
 * the weapons, target and modifiers with a fixed seed, and withCounts adds how many models carry
 * each weapon. All three are registered with UseRealTime, so wall-clock time is reported rather
 * than the main thread's CPU time, which counts work done on other threads.
 */
#include "dice/simulation_service.h"
#include "rules/engine/profile_key.h"

#include <QCoreApplication>

#include <qcoro/qcorotask.h>

#include <benchmark/benchmark.h>

namespace kestrine {
namespace {

// Range and BS are the same for every weapon; the other characteristics are passed in as text, as
// the data files hold them, so "D6" stays a dice expression.
Profile weapon(const char *name, const char *attacks, const char *strength, const char *ap,
               const char *damage, const char *keywords)
{
    Profile profile;
    profile.name = QLatin1String(name);
    profile.characteristics = {
        Characteristic(QStringLiteral("Range"), {}, QStringLiteral("24\"")),
        Characteristic(QStringLiteral("A"), {}, QLatin1String(attacks)),
        Characteristic(QStringLiteral("BS"), {}, QStringLiteral("3+")),
        Characteristic(QStringLiteral("S"), {}, QLatin1String(strength)),
        Characteristic(QStringLiteral("AP"), {}, QLatin1String(ap)),
        Characteristic(QStringLiteral("D"), {}, QLatin1String(damage)),
        Characteristic(QStringLiteral("Keywords"), {}, QLatin1String(keywords))};
    return profile;
}

// A ten-model squad with three weapon profiles against four bodyguards and their leader.
MonteCarloParameters squadAgainstLedUnit()
{
    MonteCarloParameters parameters;
    const Profile rifle = weapon("Bolt rifle", "2", "4", "-1", "1", "Rapid Fire 1, Assault");
    const Profile plasma =
        weapon("Plasma gun", "1", "8", "-3", "2", "Rapid Fire 1, Sustained Hits 1");
    const Profile melta = weapon("Multi-melta", "2", "9", "-4", "D6", "Melta 2, Heavy");
    parameters.weaponProfiles = {rifle, plasma, melta};
    // Each group carries its own model count and stats; the leader group adds an invulnerable save
    // and the character flag.
    const Json guard{{"name", "Bodyguard"}, {"models", 4}, {"toughness", 4},
                     {"wounds", 2},         {"save", 3},   {"feelNoPain", 6}};
    const Json leader{{"name", "Captain"}, {"models", 1}, {"toughness", 4},   {"wounds", 5},
                      {"save", 2},         {"invul", 4},  {"character", true}};
    parameters.target =
        Json{{"name", "Led unit"}, {"toughness", 4}, {"number", 5},
             {"wounds", 2},        {"save", 3},      {"groups", Json::array({guard, leader})}};
    parameters.modifiers = Json{{"withinRange", 12},
                                {"stationary", true},
                                {"singleRerollStage", 4},
                                {"rerollOneDamage", 1},
                                {"hitRerollLevel", 1}};
    parameters.seed = 42;
    return parameters;
}

MonteCarloParameters withCounts()
{
    MonteCarloParameters parameters = squadAgainstLedUnit();
    const std::vector<Profile> &w = parameters.weaponProfiles;
    // Counts are keyed by profileKey of each weapon: 8 bolt rifles, 1 plasma gun and 1
    // multi-melta, ten models in all.
    parameters.profileCounts = {
        {profileKey(w[0]), 8}, {profileKey(w[1]), 1}, {profileKey(w[2]), 1}};
    return parameters;
}

void singleThread(benchmark::State &state)
{
    const MonteCarloParameters parameters = withCounts();
    for (auto _ : state) {
        // prepareModifiers changes its argument, so each iteration prepares a fresh copy;
        // preparation is timed and no iteration sees parameters that are already prepared.
        MonteCarloParameters prepared = parameters;
        MonteCarloSimulationService::prepareModifiers(prepared);
        std::vector<MonteCarloRun> runs;
        // Batch indices run from 0 to kBatches - 1, and the runs of every batch are moved into one
        // vector before the statistics are taken.
        for (int b = 0; b < MonteCarloSimulationService::kBatches; ++b) {
            MonteCarloBatchOutcome outcome = MonteCarloSimulationService::runBatch(prepared, b);
            std::move(outcome.runs.begin(), outcome.runs.end(), std::back_inserter(runs));
        }
        benchmark::DoNotOptimize(MonteCarloSimulationService::calculateStatistics(runs, prepared));
    }
}
BENCHMARK(singleThread)->Unit(benchmark::kMillisecond)->UseRealTime();

void statisticsOnly(benchmark::State &state)
{
    // The batches are run once, before the loop, so only calculateStatistics is timed.
    MonteCarloParameters prepared = withCounts();
    MonteCarloSimulationService::prepareModifiers(prepared);
    std::vector<MonteCarloRun> runs;
    for (int b = 0; b < MonteCarloSimulationService::kBatches; ++b) {
        MonteCarloBatchOutcome outcome = MonteCarloSimulationService::runBatch(prepared, b);
        std::move(outcome.runs.begin(), outcome.runs.end(), std::back_inserter(runs));
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(MonteCarloSimulationService::calculateStatistics(runs, prepared));
}
BENCHMARK(statisticsOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

void tenWorkers(benchmark::State &state)
{
    // QCoro::waitFor runs an event loop, which needs an application object; the static one is made
    // on the first call and kept for the rest of the process.
    static int argc = 1;
    static char name[] = "simulation_bench";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    const MonteCarloParameters parameters = withCounts();
    for (auto _ : state) {
        const MonteCarloResults results =
            QCoro::waitFor(MonteCarloSimulationService::runSimulation(parameters));
        benchmark::DoNotOptimize(results.runCount);
    }
}
BENCHMARK(tenWorkers)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace kestrine
