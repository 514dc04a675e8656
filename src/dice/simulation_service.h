#pragma once

#include "dice/simulation_models.h"

#include <qcoro/qcorotask.h>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

namespace kestrine {

// What one worker batch sends back: its runs in rolling order, or the error that stopped it.
struct MonteCarloBatchOutcome final
{
    std::vector<MonteCarloRun> runs;
    std::optional<QString> error;
};

// Rolls one calculator attack 10,000 times on ten worker batches and turns the runs into
// statistics. Each batch gets its own copy of the parameters and its own random source, so the
// batches share nothing; with a seed the whole run repeats exactly. Stateless.
class MonteCarloSimulationService final
{
public:
    MonteCarloSimulationService() = delete;

    static constexpr int kBatches = 10;
    static constexpr int kRunsPerBatch = 1000;
    static constexpr int kMaxWeapons = 50;

    // Completes with the statistics of every run that came back. Fails with FormatError on bad
    // parameters or when no batch produced runs (with the first batch's error), and with
    // StateError when cancel was set before the batches were in.
    [[nodiscard]] static QCoro::Task<MonteCarloResults>
    runSimulation(MonteCarloParameters parameters,
                  std::shared_ptr<const std::atomic_bool> cancel = nullptr);

    // Writes "rerollWeaponKey" and, when a weapon was chosen, the four single-use counts into
    // the parameters' modifier map.
    static void prepareModifiers(MonteCarloParameters &parameters);

    // One worker batch; never throws. Stops early, with the runs so far, once cancel is set.
    [[nodiscard]] static MonteCarloBatchOutcome
    runBatch(MonteCarloParameters parameters, int batch,
             std::shared_ptr<const std::atomic_bool> cancel = nullptr);

    [[nodiscard]] static std::optional<QString>
    pickRerollWeaponKey(const std::vector<Profile> &weapons,
                        const QHash<QString, int> &profileCounts,
                        const QHash<int, QString> &originalProfileKeys, const Json &modifiers);
    static void resolveGlobalSingleUseCounts(const Profile &weapon, const Json &target,
                                             Json &modifiers);
    static void logSimulationSetup(const std::vector<Profile> &weapons, const Json &target,
                                   const Json &modifiers);

    // Throws FormatError when the target has no integer "number".
    [[nodiscard]] static MonteCarloResults
    calculateStatistics(const std::vector<MonteCarloRun> &runs,
                        const MonteCarloParameters &parameters);
    [[nodiscard]] static MonteCarloStatistics calculateStepStats(const std::vector<int> &values);
};

// Runs one simulation at a time for a view: starting a new run cancels the one still going,
// whose task then completes with nothing.
class MonteCarloSimulationRunner final
{
public:
    MonteCarloSimulationRunner() = default;
    ~MonteCarloSimulationRunner();
    MonteCarloSimulationRunner(const MonteCarloSimulationRunner &) = delete;
    MonteCarloSimulationRunner &operator=(const MonteCarloSimulationRunner &) = delete;

    // The results, or nothing when a newer run (or the runner's end) superseded this one.
    [[nodiscard]] QCoro::Task<std::optional<MonteCarloResults>>
    run(MonteCarloParameters parameters);
    void cancel();

private:
    std::shared_ptr<std::atomic_bool> _current;
};

} // namespace kestrine
