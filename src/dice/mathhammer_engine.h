/*
 * Declares the result records passed between the stages of a closed-form dice engine, the
 * per-target inputs for one weapon breakdown, and the engine class that computes them. HitResult
 * and WoundResult nest inside PreSaveRecord. DamageDistribution maps damage values to
 * probabilities for the damage routines, and DamageResult pairs expected damage with models
 * killed. The engine's methods fall into four groups: profile readers, to-hit/to-wound/save
 * stages, damage routines, and spreading single-use abilities over breakdown rows. Every member
 * function is const, and the static ones use only their arguments, never the configuration.
 */
#pragma once

#include "dice/dice_random.h"
#include "dice/mathhammer_config.h"
#include "dice/weapon_breakdown.h"
#include "gamedata/profile.h"

#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <vector>

namespace kestrine {

// Hit-stage output as doubles, so fractional expected counts fit; critical hits are kept apart
// from normal ones, and the sustained bonus has its own field.
struct HitResult final
{
    double normalHits = 0.0;
    double criticalHits = 0.0;
    double totalHits = 0.0;
    double sustainedBonus = 0.0;
};

// Wound-stage output, with critical wounds kept apart from normal ones in the same way as
// HitResult.
struct WoundResult final
{
    double normalWounds = 0.0;
    double criticalWounds = 0.0;
    double totalWounds = 0.0;
};

// What one weapon does before the save roll.
struct PreSaveRecord final
{
    double attacks = 0.0;
    double devWounds = 0.0;
    HitResult hits;
    // The keyword list travels with the record, so a caller holding only a PreSaveRecord still has
    // the keywords it was built from.
    QStringList keywords;
    double lethalHits = 0.0;
    WoundResult wounds;
    double woundsFacingSaves = 0.0;
};

// Damage per unsaved wound: probabilities in ascending damage order, summing to 1 (or empty).
struct DamageDistribution final
{
    // Both bounds default to 1, so a default-constructed distribution reports a range of exactly 1
    // while its map is still empty.
    int min = 1;
    int max = 1;
    // std::map orders its keys, which gives the ascending damage order the comment above relies
    // on.
    std::map<int, double> probabilities;
};

// Both values are expectations over the dice, not counts from a single roll.
struct DamageResult final
{
    double damage = 0.0;
    double modelsKilled = 0.0;
};

// The target's values for one weapon breakdown against a one-group target.
struct BreakdownTarget final
{
    // The string-typed modifier scopes default to "all" and "always", and every numeric modifier
    // and threshold defaults to 0.
    QString woundModifierType = QStringLiteral("all");
    QString woundModifierCondition = QStringLiteral("always");
    int woundModifier = 0;
    // Models and wounds default to 1, so a default target is a single one-wound model.
    int models = 1;
    int invulRanged = 0;
    int invulMelee = 0;
    QString hitModifierType = QStringLiteral("all");
    int hitModifier = 0;
    int feelNoPain = 0;
    int damageModifier = 0;
    QString apModifierType = QStringLiteral("all");
    int apModifier = 0;
    int fnpPsychic = 0;
    int fnpMortal = 0;
    int wounds = 1;
    QStringList targetKeywords;
};

// bestIndex is empty unless the caller chooses a row; the defender values default to one wound and
// no feel-no-pain.
struct SingleUseOptions final
{
    std::optional<int> bestIndex;
    int defenderWounds = 1;
    int targetFeelNoPain = 0;
};

// The closed-form dice engine: expected attacks, hits, wounds, saves, damage and kills of one
// weapon under one configuration. Holds nothing but the configuration and its random source.
class MathhammerEngine final
{
public:
    // The configuration is taken by value and stored. The random source defaults to nullptr, so an
    // engine can be built without one.
    explicit MathhammerEngine(MathhammerConfig config, std::shared_ptr<DiceRandom> random = nullptr);

    // Returns a reference into the engine itself, so it stays valid only as long as the engine
    // does.
    [[nodiscard]] const MathhammerConfig &config() const { return _config; }
    [[nodiscard]] bool is11eRules() const { return _config.is11eRules; }

    // Readers of a weapon profile.
    [[nodiscard]] QString getCharacteristicValue(const Profile &profile, const QString &name) const;
    [[nodiscard]] QStringList getWeaponKeywords(const Profile &profile) const;
    // hasKeyword and normalizeKeyword are static and take no configuration, so callers can use
    // them without an engine.
    [[nodiscard]] static bool hasKeyword(const QStringList &keywords, const QString &keyword);
    [[nodiscard]] static QString normalizeKeyword(const QString &keyword);
    [[nodiscard]] double parseDiceNotation(const QString &text) const;
    [[nodiscard]] double getWeaponAttacks(const Profile &profile) const;
    [[nodiscard]] double getWeaponAttacksWithKeywords(const Profile &profile, int models, const QStringList &keywords) const;
    [[nodiscard]] int weaponRange(const Profile &profile) const;
    [[nodiscard]] bool isWithinHalfRange(const Profile &profile) const;
    [[nodiscard]] int getWeaponStrength(const Profile &profile) const;
    [[nodiscard]] int getWeaponAP(const Profile &profile) const;
    [[nodiscard]] int getWeaponSkill(const Profile &profile) const;
    // The static counterpart of getWeaponSkill: it works on raw text, whereas getWeaponSkill
    // starts from a profile.
    [[nodiscard]] static int parseWeaponSkill(const QString &text);
    [[nodiscard]] int calculateKeywordHitModifier(const QStringList &keywords) const;
    [[nodiscard]] int getSustainedHitsLevel(const QStringList &keywords) const;
    [[nodiscard]] bool hasLethalHits(const QStringList &keywords) const;
    [[nodiscard]] bool hasDevastatingWounds(const QStringList &keywords) const;

    // Stages.
    [[nodiscard]] HitResult calculateHitResults(const Profile &profile, int skill, const QStringList &keywords,
        bool isRanged, int targetHitModifier, double totalAttacks, const QString &hitModifierType) const;
    [[nodiscard]] WoundResult calculateWoundResults(const Profile &profile, int toughness, const QStringList &keywords,
        const QStringList &targetKeywords, bool isRanged, double hitsToWound, double automaticWounds,
        int targetWoundModifier, const QString &woundModifierCondition, const QString &woundModifierType) const;
    [[nodiscard]] PreSaveRecord preSaveStage(const Profile &profile, int toughness, int weapons,
        const QStringList &targetKeywords, int hitModifier, const QString &hitModifierType, int models,
        int woundModifier, const QString &woundModifierCondition, const QString &woundModifierType) const;
    [[nodiscard]] int finalSaveThreshold(const Profile &profile, int save, int invul, const QStringList &keywords,
        bool isRanged, int targetApModifier, const QString &apModifierType) const;
    [[nodiscard]] double calculateSaveProbability(const Profile &profile, int save, int invul,
        const QStringList &keywords, bool isRanged, int targetApModifier, const QString &apModifierType) const;
    // Static: the probability depends only on the feel-no-pain value given.
    [[nodiscard]] static double calculateFeelNoPainProbability(int value);
    [[nodiscard]] int effectiveIndirect() const;
    [[nodiscard]] bool weaponFiresUnderIndirect(const Profile &profile) const;

    // Damage.
    [[nodiscard]] static DamageDistribution parseDamageDistribution(const QString &text);
    [[nodiscard]] DamageDistribution applyAllDamageModifiersToDistribution(
        const QString &damageText, const Profile &profile, int targetDamageModifier) const;
    [[nodiscard]] double getMeltaBonus(const Profile &profile) const;
    [[nodiscard]] static bool isVariableDamage(const QString &text);
    [[nodiscard]] DamageResult calculateAccurateDamage(const QString &damageText, int wounds, int models,
        int feelNoPain, int targetDamageModifier, double expectedWounds, const Profile &profile) const;
    [[nodiscard]] static DamageResult calculateFixedDamage(int damage, int wounds, int feelNoPain, double expectedWounds);
    [[nodiscard]] DamageResult calculateVariableDamageSimple(
        const std::map<int, double> &probabilities, int wounds, int feelNoPain, double expectedWounds) const;
    [[nodiscard]] DamageResult calculateVariableDamageComplex(const std::map<int, double> &probabilities, int wounds,
        int models, int feelNoPain, double expectedWounds) const;
    [[nodiscard]] static DamageResult calculateFractionalWoundDamage(
        const std::map<int, double> &probabilities, int wounds, int feelNoPain, double expectedWounds);
    [[nodiscard]] DamageResult simulateVariableDamageWithDistribution(const std::map<int, double> &probabilities,
        int wounds, int models, int feelNoPain, double expectedWounds) const;
    [[nodiscard]] DamageResult simulateSingleScenarioWithModelsKilled(
        const std::map<int, double> &probabilities, int wounds, int feelNoPain, double expectedWounds) const;
    [[nodiscard]] int rollDamage(const std::map<int, double> &probabilities, int wounds) const;
    [[nodiscard]] int rollDamageWithReroll(
        const std::map<int, double> &probabilities, int wounds, bool alreadyRerolled) const;
    [[nodiscard]] int applyFeelNoPainToDamage(int damage, int feelNoPain) const;
    [[nodiscard]] double calculateAverageDamageWithRerolls(const std::map<int, double> &probabilities, int wounds) const;
    // Static helper that turns a per-wound damage figure and an expected wound count into models
    // killed.
    [[nodiscard]] static double calculateModelsKilledFromFixedDamage(int wounds, double expectedWounds, double damagePerWound);

    // Breakdown against a one-group target and the spreading of single uses.
    [[nodiscard]] WeaponBreakdown calculateWeaponBreakdown(const Profile &profile, int toughness, int save, int invul,
        int count, const BreakdownTarget &target) const;
    // Rows are taken by non-const reference and a reference is returned. Profiles arrive as raw
    // pointers, and because the engine has no member to hold them, it cannot keep them past the
    // call.
    std::vector<WeaponBreakdown> &applySingleUseHeuristic(std::vector<WeaponBreakdown> &rows,
        const std::vector<const Profile *> &profiles, const QStringList &targetKeywords, int targetDamageModifier,
        const SingleUseOptions &options = {}) const;
    [[nodiscard]] int resolveAutoStage(const WeaponBreakdown &row, const QStringList &keywords, bool forFlip) const;

private:
    // Decides whether a modifier scope string such as the "all" default applies to a ranged or
    // melee weapon.
    [[nodiscard]] bool typedModifierApplies(const QString &type, bool isRanged) const;

    // The only state besides the random source. It never changes after construction, because every
    // other method is const.
    MathhammerConfig _config;
    // Shared ownership, so several engines may draw from one random source.
    std::shared_ptr<DiceRandom> _random;
};

} // namespace kestrine
