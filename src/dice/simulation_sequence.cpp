/*
 * Turns each weapon profile into a SimulatedWeapon whose thresholds, re-rolls and damage are
 * worked out once per batch. Each run then plays one attack sequence: attacks, hit rolls, wound
 * rolls, save rolls and allocation against the defender. SimulationBatch::build checks the target
 * and must come first. simulateSingleRun then makes a fresh McDefender and fires the weapons in
 * order, so models killed by one weapon are gone for the next, and for a mixed unit the toughness
 * is recomputed before each weapon. All dice come from the caller's DiceRandom.
 */
#include "dice/simulation_sequence.h"

#include "dice/wound_roll.h"
#include "dice/dice_limits.h"
#include "dice/mathhammer_keywords.h"
#include "dice/mathhammer_target.h"
#include "foundation/errors.h"
#include "foundation/pattern.h"
#include "rules/engine/profile_key.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace kestrine {
namespace {

using Re = QRegularExpression;

// Bounds that keep one run finite and short whatever the profiles say.
constexpr int kMaxFiringModels = 1000;
// This bound applies to the rounded sum over all firing models, so it also bounds the hit dice of
// one weapon.
constexpr int kMaxAttacksPerWeapon = 2000;
constexpr int kMaxSustainedHits = 10;

bool typeApplies(const QString &type, bool isRanged)
{
    // Any type text other than these three applies to neither ranged nor melee attacks.
    return type == QLatin1String("all") || (type == QLatin1String("ranged") && isRanged) ||
           (type == QLatin1String("melee") && !isRanged);
}

// A positive threshold competing with the best so far; 0 means none.
int betterThreshold(int current, int candidate)
{
    // For example, current 5 and candidate 4 give 4, current 0 and candidate 6 give 6, and
    // candidate 0 keeps current.
    if (candidate <= 0)
        return current;
    return current <= 0 ? candidate : std::min(current, candidate);
}

// Empty or unreadable text leaves a flat 1 and no dice. Dice text such as "D0" parses with no
// sides, and rolled then throws FormatError.
void readRolled(const QString &text, std::optional<DiceExpression> &dice, double &flat)
{
    dice.reset();
    flat = 1.0;
    if (text.isEmpty())
        return;
    dice = DiceExpression::parse(text);
    if (dice)
        return;
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (ok && std::isfinite(value))
        flat = std::clamp<double>(value, -dice::kMaxFlatValue, dice::kMaxFlatValue);
}

double rolled(DiceRandom &random, const std::optional<DiceExpression> &dice, double flat)
{
    return dice ? dice->roll(random) : flat;
}

int sustainedLevel(const QStringList &keywords, const Json &modifiers)
{
    thread_local const Re sustained(QStringLiteral("^\\s*sustained hits\\s+(\\d+)"),
                                    Re::CaseInsensitiveOption);
    // The modifier map's level is a floor that a keyword such as "Sustained Hits 2" can raise, for
    // example from 1 to 2. Only digits match, so a dice value after the name is ignored. The
    // result is held to 0 through 10.
    int level = sim_mod::intOf(modifiers, "sustainedHits");
    for (const QString &keyword : keywords) {
        const auto match = sustained.match(keyword);
        if (match.hasMatch())
            level = std::max(level, static_cast<int>(std::min<qlonglong>(
                                        match.captured(1).toLongLong(), kMaxSustainedHits)));
    }
    return std::clamp(level, 0, kMaxSustainedHits);
}

int antiThreshold(const QStringList &keywords, const QStringList &targetKeywords, int threshold)
{
    thread_local const Re anti(QStringLiteral("^Anti[-\\s](.+?)\\s+(\\d+)\\+?$"),
                               Re::CaseInsensitiveOption);
    // Normalized once, so that each Anti name is compared against the same form.
    QStringList tags;
    for (const QString &tag : targetKeywords)
        tags.append(MathhammerKeywords::normalizeTag(tag));
    // Each "Anti-X N+" keyword whose names, split on '/', include a target keyword lowers the
    // critical wound roll to N if N is lower. For example, "Anti-Infantry 4+" against an Infantry
    // target makes 4s critical.
    for (const QString &keyword : keywords) {
        const auto match = anti.match(keyword.trimmed());
        if (!match.hasMatch())
            continue;
        const QStringList names = match.captured(1).split(QLatin1Char('/'));
        if (std::any_of(names.begin(), names.end(), [&](const QString &n) {
                return tags.contains(MathhammerKeywords::normalizeTag(n));
            }))
            threshold = std::min<qlonglong>(threshold, match.captured(2).toLongLong());
    }
    return threshold;
}

bool coverOn(const Json &modifiers)
{
    if (!modifiers.is_object())
        return false;
    const auto cover = modifiers.find("cover");
    return cover != modifiers.end() && ((cover->is_boolean() && cover->get<bool>()) ||
                                        (cover->is_number() && jsonToInt64(*cover) != 0));
}

// The roll a save of the group needs against the weapon, 2 to 99 (7 or more: no save).
int simulationSaveThreshold(const Profile &profile, const TargetGroup &group, const Json &target,
                            const Json &modifiers, const QStringList &keywords)
{
    const bool isRanged = sim_mod::flagOf(modifiers, "isRanged", true);
    const int ap = SimulationReaders::parseAPValue(
        SimulationReaders::getCharacteristicValue(profile, QStringLiteral("AP")));
    const int targetAp =
        typeApplies(sim_mod::textOf(target, "apModifierType", QStringLiteral("all")), isRanged)
            ? sim_mod::intOf(target, "apModifier")
            : 0;
    // Clamped to 0 or below, so AP never improves a save. For example, a 3+ save against AP -2
    // needs 5.
    const int modifiedAp =
        std::clamp(ap - targetAp - sim_mod::intOf(modifiers, "apModifier"), -99, 0);
    int save = group.save - modifiedAp;
    // Cover is applied only without the 11e rules: ranged attacks without Ignores Cover face a
    // save one better. The exception is a modified save of 3 when the unmodified save is 3 or
    // worse, which stays 3. So a 4+ save in cover becomes 3, a 3+ stays 3, and a 2+ at AP -1
    // returns to 2.
    if (isRanged && coverOn(modifiers) && !sim_mod::flagOf(modifiers, "11e_rules") &&
        !SimulationReaders::hasKeyword(keywords, QStringLiteral("ignores cover")) &&
        !(save == 3 && group.save > 2))
        save -= 1;
    int invul = group.invul;
    // A ranged-only or melee-only invulnerable save replaces the general one when there is none or
    // when it is better.
    const int specific = isRanged ? group.invulRanged : group.invulMelee;
    if (specific > 0 && (invul <= 0 || invul > specific))
        invul = specific;
    // The invulnerable save is used only when it beats the modified armour save.
    if (invul > 0 && invul < save)
        save = invul;
    return std::clamp(save, 2, 99);
}

} // namespace

SimulatedWeapon SimulatedWeapon::build(const Profile &source, int firingModels, const Json &target,
                                       const Json &modifiers,
                                       const std::vector<TargetGroup> &groups)
{
    SimulatedWeapon w;
    // Only the name and the characteristics are copied, and the key is taken from this copy.
    w.profile.name = source.name;
    w.profile.characteristics = source.characteristics;
    const Profile &profile = w.profile;
    w.key = profileKey(profile);
    w.firingModels = std::clamp(firingModels, 0, kMaxFiringModels);
    w.keywords = SimulationReaders::getResolvedWeaponKeywords(profile, target);
    const QStringList &kw = w.keywords;
    const auto has = [&kw](const char *name) {
        return SimulationReaders::hasKeyword(kw, QLatin1String(name));
    };
    w.isRanged = sim_mod::flagOf(modifiers, "isRanged", true);
    w.rules11e = sim_mod::flagOf(modifiers, "11e_rules");
    const int targetModels = sim_mod::intOf(target, "number", 1);

    // Attacks.
    readRolled(SimulationReaders::getCharacteristicValue(profile, QStringLiteral("A")),
               w.attackDice, w.attackFlat);
    // This is an exact, case-insensitive match, unlike has, which also ignores hyphens and spaces.
    // Outside the 11e rules, a weapon with Extra Attacks ignores the attacks modifier.
    const bool extraAttacks = std::any_of(kw.begin(), kw.end(), [](const QString &k) {
        return k.compare(QLatin1String("extra attacks"), Qt::CaseInsensitive) == 0;
    });
    w.attacksModifier =
        (!w.rules11e && extraAttacks) ? 0 : sim_mod::intOf(modifiers, "attacksModifier");
    const auto rapid = MathhammerKeywords::strongestValuedKeyword(kw, QStringLiteral("rapid fire"));
    if (rapid && SimulationReaders::isWithinHalfRange(profile, modifiers)) {
        // Skips the ten characters of "rapid fire" and any leading white space. An empty remainder
        // gives a flat bonus of 1.
        QString rest = rapid->mid(10);
        while (!rest.isEmpty() && isWhiteSpace(rest.front()))
            rest.remove(0, 1);
        w.rapidFire = true;
        readRolled(rest, w.rapidFireDice, w.rapidFireFlat);
    }
    // Integer division happens before the conversion to double, so 11 models give 2 full groups of
    // five. A per-five value of 1 then adds 2 attacks per firing model.
    const double fives = std::max(targetModels, 0) / 5;
    if (const auto blast = MathhammerKeywords::perFiveModelsValue(kw, QStringLiteral("blast")))
        w.perModelBonus += *blast * fives;
    if (w.rules11e) {
        if (const auto cleave =
                MathhammerKeywords::perFiveModelsValue(kw, QStringLiteral("cleave")))
            w.perModelBonus += *cleave * fives;
    }

    // Hits.
    w.torrent = has("torrent");
    const int skill = SimulationReaders::getWeaponSkill(profile, w.isRanged, modifiers);
    int modifierList[3] = {
        sim_mod::intOf(modifiers, "hitModifier"),
        typeApplies(sim_mod::textOf(target, "hitModifierType", QStringLiteral("all")), w.isRanged)
            ? sim_mod::intOf(target, "hitModifier")
            : 0,
        (has("heavy") && sim_mod::flagOf(modifiers, "stationary")) ? 1 : 0};
    // Under the 11e rules, a psychic weapon ignores hit penalties: every negative modifier is
    // raised to 0 before the sum.
    if (w.rules11e && has("psychic")) {
        for (int &m : modifierList)
            m = std::max(m, 0);
    }
    // The net hit modifier is held to -1 through +1 and the roll to 2 through 6. For example,
    // skill 3 with +1 from two sources needs 2, not 1.
    const int hitSum = std::clamp(modifierList[0] + modifierList[1] + modifierList[2], -1, 1);
    w.hitNeeded = std::clamp(skill - hitSum, 2, 6);
    w.hitCritical = sim_mod::intOf(modifiers, "criticalHitOn", 6);
    const bool overwatch = w.isRanged && sim_mod::flagOf(modifiers, "overwatch");
    // Overwatch hits and crits only on 6. Indirect fire is applied after that and either forces 6
    // or sets a minimum of 4.
    if (overwatch)
        w.hitNeeded = w.hitCritical = 6;
    const int indirect = w.isRanged ? sim_mod::intOf(modifiers, "indirectFire") : 0;
    if (indirect == 2)
        w.hitNeeded = 6;
    else if (indirect == 1)
        w.hitNeeded = std::max(w.hitNeeded, 4);
    // No hit re-rolls of any kind are allowed under indirect fire or on 11e overwatch. This also
    // blocks single re-rolls in applySingleUses.
    w.hitRerollsAllowed = indirect <= 0 && !(w.rules11e && overwatch);
    // The levels follow rollStage, and the better of the modifier's level and the keyword's level
    // wins.
    w.hitRerollLevel = std::clamp(std::max(sim_mod::intOf(modifiers, "hitRerollLevel"),
                                           MathhammerKeywords::weaponRerollLevel(kw, true)),
                                  0, 4);
    w.sustainedHits = sustainedLevel(kw, modifiers);
    w.lethalHits = has("lethal hits") || sim_mod::flagOf(modifiers, "lethalHits");

    // Wounds.
    w.strength = SimulationReaders::getWeaponStrength(profile, modifiers);
    w.targetWoundModifier = sim_mod::intOf(target, "woundModifier");
    w.targetWoundTypeApplies = typeApplies(
        sim_mod::textOf(target, "woundModifierType", QStringLiteral("all")), w.isRanged);
    w.targetWoundCondition =
        sim_mod::textOf(target, "woundModifierCondition", QStringLiteral("always"));
    w.attackerWoundModifier = sim_mod::intOf(modifiers, "woundModifier");
    w.attackerWoundCondition =
        sim_mod::textOf(modifiers, "woundModifierCondition", QStringLiteral("none"));
    w.lanceBonus = has("lance") && sim_mod::flagOf(modifiers, "charged");
    // Starts from the modifier map's critical wound roll, then lowers it for any matching Anti
    // keyword.
    w.woundCritical = antiThreshold(kw, SimulationReaders::targetKeywords(target),
                                    sim_mod::intOf(modifiers, "criticalWoundOn", 6));
    w.woundRerollLevel = std::clamp(std::max(sim_mod::intOf(modifiers, "woundRerollLevel"),
                                             MathhammerKeywords::weaponRerollLevel(kw, false)),
                                    0, 4);
    // Twin-linked raises the level to at least 3, which re-rolls every failed wound.
    if (has("twin-linked"))
        w.woundRerollLevel = std::max(w.woundRerollLevel, 3);
    w.devastatingWounds =
        has("devastating wounds") || sim_mod::flagOf(modifiers, "devastatingWounds");

    // Single uses.
    const auto chosen = modifiers.is_object() ? modifiers.find("rerollWeaponKey") : modifiers.end();
    // Chosen single uses go only to the weapon whose key equals rerollWeaponKey, and negative
    // counts become 0. The keyword single uses below are added for every weapon.
    if (chosen != modifiers.end() && chosen->is_string() && chosen->get<QString>() == w.key) {
        w.singleRerollHit = std::max(sim_mod::intOf(modifiers, "_globalSingleRerollHit"), 0);
        w.singleRerollWound = std::max(sim_mod::intOf(modifiers, "_globalSingleRerollWound"), 0);
        w.flipHit = std::max(sim_mod::intOf(modifiers, "_globalFlipHit"), 0);
        w.flipWound = std::max(sim_mod::intOf(modifiers, "_globalFlipWound"), 0);
        w.rerollOneDamage = std::max(sim_mod::intOf(modifiers, "rerollOneDamage"), 0);
    }
    const StageCounts rerolls =
        MathhammerKeywords::stageCounts(kw, QStringLiteral("Single Reroll"));
    const StageCounts flips = MathhammerKeywords::stageCounts(kw, QStringLiteral("Flip to 6"));
    w.singleRerollHit += rerolls.hit;
    w.singleRerollWound += rerolls.wound;
    // Automatic counts get no stage here; simulateWeapon places them with autoStage, using the
    // toughness at that time.
    w.autoRerolls = rerolls.autoCount;
    w.flipHit += flips.hit;
    w.flipWound += flips.wound;
    w.autoFlips = flips.autoCount;

    // Allocation.
    w.damage = SimulationDamage::parseWithMelta(
        SimulationReaders::getCharacteristicValue(profile, QStringLiteral("D")), profile, modifiers,
        target);
    w.averageDamage = w.damage.average();
    w.damageReroll = sim_mod::flagOf(modifiers, "damageReroll");
    // Precision needs both the keyword and a modifier flag that defaults to on.
    w.precision = sim_mod::flagOf(modifiers, "precision", true) && has("precision");
    const int globalFnp = sim_mod::intOf(modifiers, "globalFeelNoPain");
    const bool psychic = has("psychic");
    // The three per-group vectors follow the order of groups, and allocate indexes them by group.
    // For feel no pain, the better of the group's value and the global value applies. A psychic
    // weapon can also meet the group's psychic value, and mortal wounds can meet the mortal value
    // on top of that. For example, group 5+, global 6+ and mortal 4+ give 5 for normal wounds and
    // 4 for mortal wounds.
    for (const TargetGroup &group : groups) {
        w.saveNeeded.push_back(simulationSaveThreshold(profile, group, target, modifiers, kw));
        int fnp = betterThreshold(group.feelNoPain, globalFnp);
        if (psychic)
            fnp = betterThreshold(fnp, group.fnpPsychic);
        w.fnpNormal.push_back(fnp);
        w.fnpMortal.push_back(betterThreshold(fnp, group.fnpMortal));
    }
    return w;
}

int SimulatedWeapon::woundNeeded(int toughness) const
{
    const int s = strength;
    const int t = toughness;
    // baseRoll gives the unmodified roll needed for this strength against this toughness.
    const int base = wound_roll::baseRoll(s, t);
    const int targetModifier =
        targetWoundTypeApplies && wound_roll::targetConditionHolds(targetWoundCondition, s, t)
            ? targetWoundModifier
            : 0;
    const bool holds = wound_roll::attackerConditionHolds(attackerWoundCondition, s, t);
    const int attacker = (holds ? attackerWoundModifier : 0) + (lanceBonus ? 1 : 0);
    // The modifiers from both sides, including +1 for Lance on the charge, are summed and held to
    // -1 through +1, then the roll is held to 2 through 6. For example, base 4 with Lance and +1
    // gives 3.
    return std::clamp(base - std::clamp(targetModifier + attacker, -1, 1), 2, 6);
}

SimulationStage SimulatedWeapon::autoStage(int toughness, bool forFlip) const
{
    // Torrent has no hit roll and Devastating Wounds gains from wound criticals, so both send
    // automatic uses to wounds. Lethal Hits and Sustained Hits gain from hit criticals, so they
    // send them to hits.
    if (torrent || devastatingWounds)
        return SimulationStage::wound;
    if (lethalHits || sustainedHits > 0)
        return SimulationStage::hit;
    const int hit = hitNeeded;
    const int wound = woundNeeded(toughness);
    // Equal needs go to wounds. Otherwise a flip goes to the stage that needs the higher roll and
    // a re-roll goes to the other. For example, hit 3 and wound 5 send flips to wounds and
    // re-rolls to hits.
    if (hit == wound)
        return SimulationStage::wound;
    const bool hitHarder = hit > wound;
    if (forFlip)
        return hitHarder ? SimulationStage::hit : SimulationStage::wound;
    return hitHarder ? SimulationStage::wound : SimulationStage::hit;
}

SimulationBatch SimulationBatch::build(const MonteCarloParameters &parameters)
{
    const Json &target = parameters.target;
    // Toughness and the model count must be JSON integers; otherwise FormatError is thrown before
    // anything is built.
    if (!target.is_object() || !target.contains("toughness") ||
        !target["toughness"].is_number_integer())
        throw FormatError(QStringLiteral("Target has no integer toughness"));
    if (!target.contains("number") || !target["number"].is_number_integer())
        throw FormatError(QStringLiteral("Target has no integer number of models"));
    SimulationBatch batch;
    batch.groups = MathhammerTarget::groupsOf(target);
    batch.toughness = static_cast<int>(std::clamp<std::int64_t>(
        jsonToInt64(target["toughness"]), -dice::kMaxFlatValue, dice::kMaxFlatValue));
    batch.models = static_cast<int>(std::clamp<std::int64_t>(
        jsonToInt64(target["number"]), -dice::kMaxFlatValue, dice::kMaxFlatValue));
    for (int i = 0; i < static_cast<int>(parameters.weaponProfiles.size()); ++i) {
        const Profile &profile = parameters.weaponProfiles[i];
        // An entry in originalProfileKeys for this index redirects the count lookup to that key;
        // otherwise the profile's own key is used. A missing count means one firing model.
        const QString countKey = parameters.originalProfileKeys.value(i, profileKey(profile));
        batch.weapons.push_back(SimulatedWeapon::build(profile,
                                                       parameters.profileCounts.value(countKey, 1),
                                                       target, parameters.modifiers, batch.groups));
    }
    return batch;
}

MonteCarloRun SimulationSequence::simulateSingleRun(DiceRandom &random,
                                                    const SimulationBatch &batch)
{
    // Each run gets a fresh defender that every weapon shares, so kills by earlier weapons shrink
    // the targets of later ones.
    McDefender defender(batch.groups);
    const bool mixed = batch.groups.size() >= 2;
    MonteCarloRun run;
    for (const SimulatedWeapon &weapon : batch.weapons) {
        int toughness = batch.toughness;
        // For two or more groups, the toughness is recomputed from the models left before each
        // weapon fires.
        if (mixed) {
            const std::vector<int> &left = defender.modelsLeft();
            toughness = MathhammerTarget::unitToughness(
                batch.groups, std::vector<double>(left.begin(), left.end()));
        }
        const MonteCarloWeaponResult result = simulateWeapon(random, weapon, toughness, defender);
        // A key fired twice keeps only its later per-weapon result, while the run totals include
        // both.
        run.perWeapon.insert(weapon.key, result);
        run.attacks += result.attacks;
        run.hits += result.hits;
        run.wounds += result.wounds;
        run.failedSaves += result.failedSaves;
        run.damage += result.damage;
    }
    run.modelsKilled = defender.kills();
    if (mixed) {
        std::vector<int> losses;
        for (std::size_t i = 0; i < batch.groups.size(); ++i)
            losses.push_back(std::max(batch.groups[i].models, 0) - defender.modelsLeft()[i]);
        run.groupKills = std::move(losses);
    }
    return run;
}

MonteCarloWeaponResult SimulationSequence::simulateWeapon(DiceRandom &random,
                                                          const SimulatedWeapon &weapon,
                                                          int toughness, McDefender &defender)
{
    // The counts are copied so that each call starts from the weapon's own counts, leaving the
    // shared weapon unchanged between runs.
    int rerollHit = weapon.singleRerollHit;
    int rerollWound = weapon.singleRerollWound;
    int flipHit = weapon.flipHit;
    int flipWound = weapon.flipWound;
    // Automatic counts join whichever stage autoStage picks for the current toughness.
    if (weapon.autoRerolls > 0)
        (weapon.autoStage(toughness, false) == SimulationStage::hit ? rerollHit : rerollWound) +=
            weapon.autoRerolls;
    if (weapon.autoFlips > 0)
        (weapon.autoStage(toughness, true) == SimulationStage::hit ? flipHit : flipWound) +=
            weapon.autoFlips;

    double attackSum = 0.0;
    for (int i = 0; i < weapon.firingModels; ++i)
        attackSum += rollAttacks(random, weapon);
    // Attacks are summed as decimals across the firing models, then rounded and clamped to 0
    // through 2000. For example, three models rolling 2, 4 and 1 give 7.
    const int attacks =
        static_cast<int>(std::clamp<long>(std::lround(attackSum), 0, kMaxAttacksPerWeapon));

    const HitStageResult hits = rollHits(random, weapon, attacks, flipHit, rerollHit);
    const WoundStageResult wounds = rollWounds(random, weapon, toughness, hits.hitsToWound,
                                               hits.lethalHits, flipWound, rerollWound);
    // With Devastating Wounds, critical wounds skip the save and become mortal wounds. Otherwise
    // they roll saves like any other wound.
    const int saves =
        weapon.devastatingWounds ? wounds.wounds : wounds.wounds + wounds.criticalWounds;
    const int mortal = weapon.devastatingWounds ? wounds.criticalWounds : 0;
    // Every save die is rolled before allocation starts.
    std::vector<int> saveRolls(saves);
    for (int &roll : saveRolls)
        roll = random.d6();
    const McWeaponOutcome outcome =
        allocate(random, weapon, saveRolls, mortal, defender, weapon.rerollOneDamage);

    MonteCarloWeaponResult result;
    result.attacks = attacks;
    result.hits = hits.totalHits;
    result.wounds = wounds.totalWounds;
    // Failed saves and mortal wounds are counted together.
    result.failedSaves = outcome.failedSaves + outcome.mortalWounds;
    result.damage = outcome.damage;
    result.modelsKilled = outcome.kills();
    return result;
}

double SimulationSequence::rollAttacks(DiceRandom &random, const SimulatedWeapon &weapon)
{
    // The flat modifier, the Rapid Fire bonus and the per-five-models bonus apply to each firing
    // model. A negative total counts as 0.
    double attacks = rolled(random, weapon.attackDice, weapon.attackFlat) + weapon.attacksModifier;
    if (weapon.rapidFire)
        attacks += rolled(random, weapon.rapidFireDice, weapon.rapidFireFlat);
    attacks += weapon.perModelBonus;
    return std::max(attacks, 0.0);
}

StageRolls SimulationSequence::rollStage(DiceRandom &random, int dice, int needed, int critical,
                                         int rerollLevel)
{
    StageRolls rolls;
    for (int i = 0; i < dice; ++i) {
        int roll = random.d6();
        // A critical is any 6 or any roll at or above the critical value, even when that is below
        // the roll needed. A 1 fails unless it is critical. For example, with needed 5 and
        // critical 4, a 4 is critical.
        bool crit = roll == 6 || roll >= critical;
        bool success = crit || (roll != 1 && roll >= needed);
        bool reroll = false;
        // Level 1 re-rolls failed 1s, level 2 failed 1s and 2s, level 3 every failure, and level 4
        // every roll that is not critical, successes included. Any other level re-rolls nothing.
        switch (rerollLevel) {
        case 1:
            reroll = !success && roll == 1;
            break;
        case 2:
            reroll = !success && roll <= 2;
            break;
        case 3:
            reroll = !success;
            break;
        case 4:
            reroll = !crit;
            break;
        default:
            break;
        }
        if (reroll) {
            roll = random.d6();
            crit = roll == 6 || roll >= critical;
            success = crit || (roll != 1 && roll >= needed);
        }
        // The re-rolled result is final. A failure after a re-roll is counted separately, so
        // single re-rolls skip it, though flips can still take it.
        if (crit)
            ++rolls.criticals;
        else if (success)
            ++rolls.successes;
        else if (reroll)
            ++rolls.rerolledFailures;
        else
            ++rolls.failures;
    }
    return rolls;
}

namespace {

// Single re-rolls of failures that were not re-rolled, then flips of any remaining failure to a 6.
void applySingleUses(DiceRandom &random, StageRolls &rolls, int needed, int critical, int rerolls,
                     bool rerollsAllowed, int flips)
{
    // Single re-rolls go only to fresh failures, and their new failures move to rerolledFailures.
    // Flips then turn failures into criticals, fresh ones first. For example, 3 failures, 1
    // re-rolled failure, 2 re-rolls of which one succeeds, and 2 flips leave 0 failures and 1
    // re-rolled failure, with one new success and two new criticals.
    if (rerolls > 0 && rerollsAllowed && rolls.failures > 0) {
        const int count = std::min(rerolls, rolls.failures);
        const StageRolls again = SimulationSequence::rollStage(random, count, needed, critical, 0);
        rolls.criticals += again.criticals;
        rolls.successes += again.successes;
        rolls.rerolledFailures += again.failures;
        rolls.failures -= count;
    }
    if (flips > 0) {
        const int flipped = std::min(flips, rolls.failures + rolls.rerolledFailures);
        rolls.criticals += flipped;
        const int fromFresh = std::min(flipped, rolls.failures);
        rolls.failures -= fromFresh;
        rolls.rerolledFailures -= flipped - fromFresh;
    }
}

} // namespace

HitStageResult SimulationSequence::rollHits(DiceRandom &random, const SimulatedWeapon &weapon,
                                            int attacks, int flips, int singleRerolls)
{
    HitStageResult result;
    // Torrent hits automatically, with no criticals, so it triggers no Sustained Hits or Lethal
    // Hits and spends no single uses.
    if (weapon.torrent) {
        result.totalHits = result.hitsToWound = attacks;
        return result;
    }
    StageRolls rolls = rollStage(random, attacks, weapon.hitNeeded, weapon.hitCritical,
                                 weapon.hitRerollsAllowed ? weapon.hitRerollLevel : 0);
    applySingleUses(random, rolls, weapon.hitNeeded, weapon.hitCritical, singleRerolls,
                    weapon.hitRerollsAllowed, flips);
    // Each critical adds the Sustained Hits level in extra hits, and those extra hits still roll
    // to wound. With Lethal Hits, the criticals wound automatically instead. For example, 5
    // successes, 2 criticals and Sustained Hits 1 give 9 hits: 7 roll to wound and 2 wound
    // automatically.
    const int extra = weapon.sustainedHits > 0 ? rolls.criticals * weapon.sustainedHits : 0;
    result.totalHits = rolls.successes + rolls.criticals + extra;
    if (weapon.lethalHits) {
        result.hitsToWound = rolls.successes + extra;
        result.lethalHits = rolls.criticals;
    } else {
        result.hitsToWound = result.totalHits;
    }
    return result;
}

WoundStageResult SimulationSequence::rollWounds(DiceRandom &random, const SimulatedWeapon &weapon,
                                                int toughness, int hits, int automaticWounds,
                                                int flips, int singleRerolls)
{
    const int needed = weapon.woundNeeded(toughness);
    StageRolls rolls =
        rollStage(random, hits, needed, weapon.woundCritical, weapon.woundRerollLevel);
    // Wound re-rolls are never blocked, unlike hit re-rolls.
    applySingleUses(random, rolls, needed, weapon.woundCritical, singleRerolls, true, flips);
    WoundStageResult result;
    // Automatic wounds from Lethal Hits count as normal wounds, never as critical ones, so
    // Devastating Wounds does not make them mortal.
    result.wounds = automaticWounds + rolls.successes;
    result.criticalWounds = rolls.criticals;
    result.totalWounds = rolls.criticals + rolls.successes + automaticWounds;
    return result;
}

McWeaponOutcome SimulationSequence::allocate(DiceRandom &random, const SimulatedWeapon &weapon,
                                             const std::vector<int> &saveRolls, int mortalWounds,
                                             McDefender &defender, int rerollOneDamage)
{
    const std::vector<TargetGroup> &groups = defender.order();
    const double average = weapon.averageDamage;
    int rerollsLeft = rerollOneDamage;
    std::vector<int> rolledAhead;
    std::size_t cursor = 0;
    // With a single group, damage re-rolls go to the lowest values. One value is rolled ahead for
    // each save die that fails the threshold (a 1 always fails) and for each mortal wound.
    // Re-rolls then go to the lowest values first, stopping at the first value that is not below
    // both the average and the wounds per model. For example, values 5, 1 and 2 with one re-roll,
    // average 3.5 and 3 wounds re-roll only the 1.
    if (groups.size() == 1 && rerollsLeft > 0) {
        const int threshold = weapon.saveNeeded[0];
        const int wounds = groups[0].wounds;
        const auto failing = std::count_if(saveRolls.begin(), saveRolls.end(),
                                           [threshold](int r) { return r == 1 || r < threshold; });
        rolledAhead.resize(static_cast<std::size_t>(failing) +
                           static_cast<std::size_t>(std::max(mortalWounds, 0)));
        for (int &value : rolledAhead)
            value = weapon.damage.rollWithReroll(random, wounds, weapon.damageReroll, average);
        std::vector<std::size_t> lowestFirst(rolledAhead.size());
        std::iota(lowestFirst.begin(), lowestFirst.end(), 0);
        // stable_sort keeps equal values in roll order, so among ties the earliest rolled is
        // re-rolled first.
        std::stable_sort(lowestFirst.begin(), lowestFirst.end(),
                         [&rolledAhead](std::size_t a, std::size_t b) {
                             return rolledAhead[a] < rolledAhead[b];
                         });
        for (std::size_t i = 0; i < lowestFirst.size() && static_cast<int>(i) < rerollsLeft; ++i) {
            int &value = rolledAhead[lowestFirst[i]];
            if (value >= average || value >= wounds)
                break;
            value = weapon.damage.roll(random);
        }
        // No re-rolls remain afterwards, whether spent or not, so the damage lambda cannot re-roll
        // a second time.
        rerollsLeft = 0;
    }
    // Hands out the values rolled ahead, in order. Beyond them, or when there are several groups,
    // each value is rolled for the group being hit, and a re-roll is used at once whenever the
    // value is below both the average and that group's wounds.
    const auto damage = [&](int group) {
        if (cursor < rolledAhead.size())
            return rolledAhead[cursor++];
        const int wounds = groups[group].wounds;
        int value = weapon.damage.rollWithReroll(random, wounds, weapon.damageReroll, average);
        if (rerollsLeft > 0 && value < average && value < wounds) {
            --rerollsLeft;
            value = weapon.damage.roll(random);
        }
        return value;
    };
    // Mortal wounds use the group's mortal feel no pain; all other wounds use the normal one.
    const auto feelNoPain = [&weapon](int group, bool mortal) {
        return mortal ? weapon.fnpMortal[group] : weapon.fnpNormal[group];
    };
    const auto save = [&weapon](int group) { return weapon.saveNeeded[group]; };
    const auto die = [&random] { return random.d6(); };
    return McAllocation::resolveWeapon(die, defender, mortalWounds, feelNoPain, weapon.precision,
                                       damage, save, saveRolls);
}

} // namespace kestrine
