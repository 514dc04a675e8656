#pragma once

#include "dice/dice_random.h"
#include "dice/mc_allocation.h"
#include "dice/simulation_damage.h"
#include "dice/simulation_models.h"
#include "dice/simulation_readers.h"
#include "dice/target_group.h"

#include <optional>
#include <vector>

namespace kestrine {

enum class SimulationStage { hit = 1, wound = 2 };

// Counts of one hit or wound stage.
struct StageRolls final
{
    int criticals = 0;
    int successes = 0;
    int rerolledFailures = 0;
    int failures = 0;
};

struct HitStageResult final
{
    int totalHits = 0;
    int hitsToWound = 0;
    int lethalHits = 0;
};

struct WoundStageResult final
{
    int wounds = 0;
    int criticalWounds = 0;
    int totalWounds = 0;
};

// Everything about one weapon that stays the same for every run of a batch: read once from the
// profile, the target and the modifiers, so a run only rolls dice.
struct SimulatedWeapon final
{
    Profile profile;
    QString key;
    int firingModels = 1;
    QStringList keywords;
    bool isRanged = true;
    bool rules11e = false;

    // Attacks of one model.
    std::optional<DiceExpression> attackDice;
    double attackFlat = 1.0;
    int attacksModifier = 0;
    std::optional<DiceExpression> rapidFireDice;
    double rapidFireFlat = 0.0;
    bool rapidFire = false;
    double perModelBonus = 0.0;

    // Hits.
    bool torrent = false;
    int hitNeeded = 6;
    int hitCritical = 6;
    bool hitRerollsAllowed = true;
    int hitRerollLevel = 0;
    int sustainedHits = 0;
    bool lethalHits = false;

    // Wounds; the needed roll depends on the toughness at the time the weapon fires.
    int strength = 4;
    int targetWoundModifier = 0;
    bool targetWoundTypeApplies = true;
    QString targetWoundCondition;
    int attackerWoundModifier = 0;
    QString attackerWoundCondition;
    bool lanceBonus = false;
    int woundCritical = 6;
    int woundRerollLevel = 0;
    bool devastatingWounds = false;

    // Single uses that this weapon starts each run with.
    int singleRerollHit = 0;
    int singleRerollWound = 0;
    int flipHit = 0;
    int flipWound = 0;
    int autoRerolls = 0;
    int autoFlips = 0;
    int rerollOneDamage = 0;

    // Allocation.
    SimulationDamage damage;
    double averageDamage = 1.0;
    bool damageReroll = false;
    bool precision = false;
    std::vector<int> saveNeeded;
    std::vector<int> fnpNormal;
    std::vector<int> fnpMortal;

    [[nodiscard]] static SimulatedWeapon build(const Profile &profile, int firingModels,
                                               const Json &target, const Json &modifiers,
                                               const std::vector<TargetGroup> &groups);

    [[nodiscard]] int woundNeeded(int toughness) const;
    [[nodiscard]] SimulationStage autoStage(int toughness, bool forFlip) const;
};

// The batch-wide state of one simulation: the target's groups and every weapon read once.
struct SimulationBatch final
{
    std::vector<TargetGroup> groups;
    std::vector<SimulatedWeapon> weapons;
    int toughness = 1;
    int models = 1;

    // Throws FormatError when the target lacks an integer "toughness" or "number".
    [[nodiscard]] static SimulationBatch build(const MonteCarloParameters &parameters);
};

// One simulated attack sequence with real dice.
class SimulationSequence final
{
public:
    SimulationSequence() = delete;

    [[nodiscard]] static MonteCarloRun simulateSingleRun(DiceRandom &random,
                                                         const SimulationBatch &batch);
    [[nodiscard]] static MonteCarloWeaponResult simulateWeapon(DiceRandom &random,
                                                               const SimulatedWeapon &weapon,
                                                               int toughness, McDefender &defender);
    [[nodiscard]] static double rollAttacks(DiceRandom &random, const SimulatedWeapon &weapon);
    [[nodiscard]] static StageRolls rollStage(DiceRandom &random, int dice, int needed,
                                              int critical, int rerollLevel);
    [[nodiscard]] static HitStageResult rollHits(DiceRandom &random, const SimulatedWeapon &weapon,
                                                 int attacks, int flips, int singleRerolls);
    [[nodiscard]] static WoundStageResult rollWounds(DiceRandom &random,
                                                     const SimulatedWeapon &weapon, int toughness,
                                                     int hits, int automaticWounds, int flips,
                                                     int singleRerolls);
    [[nodiscard]] static McWeaponOutcome allocate(DiceRandom &random, const SimulatedWeapon &weapon,
                                                  const std::vector<int> &saveRolls,
                                                  int mortalWounds, McDefender &defender,
                                                  int rerollOneDamage);
};

} // namespace kestrine
