/*
 * Builds a per-weapon breakdown row (attacks, hits, wounds, failed saves, devastating wounds,
 * damage, models killed) from the engine's pre-save stage, the save chance and the damage model,
 * then raises rows by the expected gain of single-use rerolls, flips to 6 and damage rerolls. The
 * gain estimate does not rerun the dice pipeline: it reads rates back out of the row itself (hit
 * rate, wound rate, share reaching damage, damage per wound) and multiplies the extra dice through
 * them. Engine-wide options in _config go only to the highest-damage row or the one options name;
 * charges carried in a weapon's keywords go to that weapon.
 */
#include "dice/mathhammer_engine.h"

#include "dice/mathhammer_keywords.h"
#include "dice/roll_thresholds.h"

#include <QLoggingCategory>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace kestrine {
namespace {

Q_LOGGING_CATEGORY(lcBreakdown, "kestrine.dice.breakdown", QtInfoMsg)

double ratio(double a, double b)
{
    // Clamped to [0, 1] and zero when b is not positive, so a row with no attacks yields zero
    // rates and no gains.
    return b > 0.0 ? std::clamp(a / b, 0.0, 1.0) : 0.0;
}

} // namespace

WeaponBreakdown MathhammerEngine::calculateWeaponBreakdown(
    const Profile &profile, int toughness, int save, int invul, int count, const BreakdownTarget &target) const
{
    const PreSaveRecord record = preSaveStage(profile, toughness, count, target.targetKeywords, target.hitModifier,
        target.hitModifierType, target.models, target.woundModifier, target.woundModifierCondition,
        target.woundModifierType);
    // Takes the better of the target's ranged or melee invulnerable save, chosen by the config's
    // range, and the invul passed in.
    const int effectiveInvul = dice::betterThreshold(_config.isRanged ? target.invulRanged : target.invulMelee, invul);
    const double saveChance = calculateSaveProbability(profile, save, effectiveInvul, record.keywords, _config.isRanged,
        target.apModifier, target.apModifierType);

    WeaponBreakdown row;
    row.name = profile.name;
    row.count = count;
    row.attacks = record.attacks;
    row.hits = record.hits.totalHits;
    row.wounds = record.wounds.totalWounds;
    // With devastating wounds the critical wounds bypass saves and become devWounds, so only
    // normal wounds and lethal hits face the save; without it, critical wounds roll saves as well.
    if (hasDevastatingWounds(record.keywords)) {
        row.devWounds = record.wounds.criticalWounds;
        row.failedSaves = (record.wounds.normalWounds + record.lethalHits) * (1.0 - saveChance);
    } else {
        row.failedSaves =
            (record.wounds.normalWounds + record.lethalHits + record.wounds.criticalWounds) * (1.0 - saveChance);
    }
    const bool psychic = hasKeyword(record.keywords, QStringLiteral("psychic"));
    // Psychic weapons also face the psychic feel-no-pain; the mortal one is then layered on for
    // devastating damage.
    const int ordinaryFnp = dice::betterThreshold(target.feelNoPain, psychic ? target.fnpPsychic : 0);
    const int mortalFnp = dice::betterThreshold(ordinaryFnp, target.fnpMortal);
    const QString damageText = getCharacteristicValue(profile, QStringLiteral("D"));
    const auto damageFor = [&](double wounds, int fnp) {
        return calculateAccurateDamage(
            damageText, target.wounds, target.models, fnp, target.damageModifier, wounds, profile);
    };
    // Devastating damage uses the mortal feel-no-pain and ordinary failed saves the ordinary one;
    // the two results are computed separately and summed.
    if (row.devWounds > 0.0) {
        const DamageResult dev = damageFor(row.devWounds, mortalFnp);
        row.devDamage = dev.damage;
        row.damage = dev.damage;
        row.modelsKilled = dev.modelsKilled;
        if (row.failedSaves > 0.0) {
            const DamageResult ordinary = damageFor(row.failedSaves, ordinaryFnp);
            row.damage += ordinary.damage;
            row.modelsKilled += ordinary.modelsKilled;
        }
    } else {
        const DamageResult ordinary = damageFor(row.failedSaves, ordinaryFnp);
        row.damage = ordinary.damage;
        row.modelsKilled = ordinary.modelsKilled;
    }
    return row;
}

int MathhammerEngine::resolveAutoStage(const WeaponBreakdown &row, const QStringList &keywords, bool forFlip) const
{
    // Stage 1 is the hit roll and 2 the wound roll. Torrent and devastating weapons send automatic
    // charges to wounds; lethal and sustained hits send them to hits.
    if (hasKeyword(keywords, QStringLiteral("torrent")) || hasDevastatingWounds(keywords))
        return 2;
    if (hasLethalHits(keywords) || getSustainedHitsLevel(keywords) > 0)
        return 1;
    const double hitRate = ratio(row.hits, row.attacks);
    const double woundRate = ratio(row.wounds, row.hits);
    // Equal rates go to wounds. Rerolls go to the stage with the higher rate and flips to the
    // lower: hit 0.67 and wound 0.5 send a reroll to hits and a flip to wounds.
    if (hitRate == woundRate)
        return 2;
    if (!forFlip)
        return hitRate > woundRate ? 1 : 2;
    return hitRate < woundRate ? 1 : 2;
}

std::vector<WeaponBreakdown> &MathhammerEngine::applySingleUseHeuristic(std::vector<WeaponBreakdown> &rows,
    const std::vector<const Profile *> &profiles, const QStringList &targetKeywords, int targetDamageModifier,
    const SingleUseOptions &options) const
{
    if (rows.empty())
        return rows;
    std::vector<QStringList> keywords(rows.size());
    bool anyPseudo = false;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Keywords are resolved against the target so target-restricted ones count; a missing
        // profile leaves its list empty.
        if (i < profiles.size() && profiles[i])
            keywords[i] = MathhammerKeywords::resolveTargetRestricted(getWeaponKeywords(*profiles[i]), targetKeywords);
        const StageCounts rerolls = MathhammerKeywords::stageCounts(keywords[i], QStringLiteral("Single Reroll"));
        const StageCounts flips = MathhammerKeywords::stageCounts(keywords[i], QStringLiteral("Flip to 6"));
        anyPseudo = anyPseudo || rerolls.hit || rerolls.wound || rerolls.autoCount || flips.hit || flips.wound
            || flips.autoCount;
    }
    // With no config option and no keyword charge there is nothing to apply, so rows come back
    // untouched.
    if (_config.singleRerollStage == 0 && _config.flipStage == 0 && _config.rerollOneDamage <= 0 && !anyPseudo)
        return rows;

    // The highest-damage row, the first on ties, receives the config options unless
    // options.bestIndex names a valid row.
    std::size_t best = 0;
    for (std::size_t i = 1; i < rows.size(); ++i) {
        if (rows[i].damage > rows[best].damage)
            best = i;
    }
    if (options.bestIndex && *options.bestIndex >= 0 && static_cast<std::size_t>(*options.bestIndex) < rows.size())
        best = static_cast<std::size_t>(*options.bestIndex);

    QStringList gains;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const WeaponBreakdown &row = rows[i];
        // Rows without damage are skipped, since every gain is scaled by damage per wound.
        if (row.damage <= 0.0)
            continue;
        const QStringList &kw = keywords[i];
        const StageCounts rerollCounts = MathhammerKeywords::stageCounts(kw, QStringLiteral("Single Reroll"));
        const StageCounts flipCounts = MathhammerKeywords::stageCounts(kw, QStringLiteral("Flip to 6"));
        int hitRerolls = rerollCounts.hit;
        int woundRerolls = rerollCounts.wound;
        int hitFlips = flipCounts.hit;
        int woundFlips = flipCounts.wound;
        if (rerollCounts.autoCount > 0)
            (resolveAutoStage(row, kw, false) == 1 ? hitRerolls : woundRerolls) += rerollCounts.autoCount;
        if (flipCounts.autoCount > 0)
            (resolveAutoStage(row, kw, true) == 1 ? hitFlips : woundFlips) += flipCounts.autoCount;
        int damageRerolls = 0;
        if (i == best) {
            // Stage codes: 1 hit, 2 wound, 3 both, 4 chosen by resolveAutoStage; 0 adds nothing.
            const auto spread = [&](int stage, int count, bool forFlip, int &hit, int &wound) {
                if (stage == 1 || stage == 3)
                    hit += count;
                if (stage == 2 || stage == 3)
                    wound += count;
                if (stage == 4)
                    (resolveAutoStage(row, kw, forFlip) == 1 ? hit : wound) += count;
            };
            spread(_config.singleRerollStage, _config.singleRerollCount, false, hitRerolls, woundRerolls);
            spread(_config.flipStage, _config.flipCount, true, hitFlips, woundFlips);
            damageRerolls = std::max(_config.rerollOneDamage, 0);
        }
        if (hitRerolls <= 0 && woundRerolls <= 0 && hitFlips <= 0 && woundFlips <= 0 && damageRerolls <= 0)
            continue;

        const double attacks = row.attacks;
        const double hits = row.hits;
        const double wounds = row.wounds;
        const double toDamage = row.totalWoundsToDamage();
        // h is hits per attack, w wounds per hit, u the share of wounds reaching damage, f damage
        // per such wound, s the devastating share, o damage per devastating wound (falling back to
        // f). 10 attacks, 6 hits and 3 wounds give h 0.6 and w 0.5.
        const double h = ratio(hits, attacks);
        const double w = ratio(wounds, hits);
        const double u = ratio(toDamage, wounds);
        const double f = toDamage > 0.0 ? row.damage / toDamage : 0.0;
        const double s = ratio(row.devWounds, toDamage);
        const double o = row.devWounds > 0.0 ? row.devDamage / row.devWounds : f;
        double failedHits = (1.0 - h) * attacks;
        double failedWounds = (1.0 - w) * hits;
        double gainDamage = 0.0, gainWounds = 0.0, gainFailed = 0.0, gainDev = 0.0, gainDevDamage = 0.0, gainHits = 0.0;
        // x extra wounds become x * u damaging wounds, split by s between failed saves and
        // devastating wounds; gainDamage prices them all at f while gainDevDamage uses o.
        const auto spreadWounds = [&](double x) {
            const double reach = x * u;
            gainFailed += (1.0 - s) * reach;
            gainDev += s * reach;
            gainDevDamage += s * reach * o;
            gainDamage += reach * f;
        };
        const bool torrent = hasKeyword(kw, QStringLiteral("torrent"));
        const bool lethal = hasLethalHits(kw);
        const bool devastating = hasDevastatingWounds(kw);
        const int sustained = getSustainedHitsLevel(kw);
        // Each flip turns a failed hit into a critical, capped by the failed hits left, and yields
        // sustained + 1 hits. With lethal the critical wounds outright and only the extra hits
        // roll: sustained 1, w 0.5 gives 1.5 wounds per flip, versus 2 * 0.5 = 1 without lethal.
        if (hitFlips > 0 && !torrent && failedHits > 0.0) {
            const double n = std::min(static_cast<double>(hitFlips), failedHits);
            // Used dice leave failedHits so the rerolls below cannot count them again.
            failedHits -= n;
            gainHits += (sustained + 1) * n;
            const double x = lethal ? n * (sustained * w + 1) : (sustained + 1) * n * w;
            gainWounds += x;
            spreadWounds(x);
        }
        // Under 11e rules, ranged overwatch or indirect fire allows no hit rerolls.
        const bool hitRerollsAllowed =
            !(_config.is11eRules && _config.isRanged && (_config.overwatch || _config.indirectFire > 0));
        const int hitLevel = std::max(_config.hitRerollLevel, MathhammerKeywords::weaponRerollLevel(kw, true));
        if (hitRerolls > 0 && !torrent && hitRerollsAllowed && hitLevel < 3 && failedHits > 0.0) {
            // A reroll succeeds at h; a hitLevel of 3 or more adds no gain here.
            const double n = std::min(static_cast<double>(hitRerolls), failedHits) * h;
            gainHits += n;
            const double x = n * w;
            gainWounds += x;
            spreadWounds(x);
        }
        // Flipped wounds become critical: devastating ones go straight to devastating damage at o,
        // others pass through u and f. Twin-linked raises woundLevel to 3, which blocks the reroll
        // gain below.
        if (woundFlips > 0 && failedWounds > 0.0) {
            const double n = std::min(static_cast<double>(woundFlips), failedWounds);
            failedWounds -= n;
            gainWounds += n;
            if (devastating) {
                gainDev += n;
                gainDevDamage += n * o;
                gainDamage += n * o;
            } else {
                gainFailed += n * u;
                gainDamage += n * u * f;
            }
        }
        int woundLevel = std::max(_config.woundRerollLevel, MathhammerKeywords::weaponRerollLevel(kw, false));
        if (hasKeyword(kw, QStringLiteral("twin-linked")))
            woundLevel = std::max(woundLevel, 3);
        if (woundRerolls > 0 && woundLevel < 3 && failedWounds > 0.0) {
            const double x = std::min(static_cast<double>(woundRerolls), failedWounds) * w;
            gainWounds += x;
            spreadWounds(x);
        }
        const Profile *profile = i < profiles.size() ? profiles[i] : nullptr;
        if (damageRerolls > 0 && toDamage > 0.0 && profile
            && isVariableDamage(getCharacteristicValue(*profile, QStringLiteral("D")))) {
            const DamageDistribution distribution = applyAllDamageModifiersToDistribution(
                getCharacteristicValue(*profile, QStringLiteral("D")), *profile, targetDamageModifier);
            // capped is the mean damage with each value cut at the defender's wounds.
            double mean = 0.0;
            double capped = 0.0;
            for (const auto &[v, p] : distribution.probabilities) {
                mean += v * p;
                capped += std::min(v, options.defenderWounds) * p;
            }
            const double ignore = calculateFeelNoPainProbability(options.targetFeelNoPain);
            double n = toDamage;
            // With n damage rolls, q is the chance all exceed v, so previous - q is the chance the
            // lowest equals v; rerolling a lowest below both mean and wounds gains capped - v. D3
            // over 2 rolls: P(lowest 1) = 1 - (2/3)^2 = 5/9, gaining 1 at 3 wounds. Each later
            // reroll works on one roll fewer.
            for (int r = 0; r < damageRerolls && n > 0.0; ++r) {
                double total = 0.0;
                double cumulative = 0.0;
                double previous = 1.0;
                for (const auto &[v, p] : distribution.probabilities) {
                    cumulative += p;
                    const double q = std::pow(std::max(1.0 - cumulative, 0.0), n);
                    const double lowest = previous - q;
                    previous = q;
                    if (v < mean && v < options.defenderWounds)
                        total += lowest * std::max(capped - v, 0.0);
                }
                // Only the share not ignored by feel-no-pain counts.
                gainDamage += total * (1.0 - ignore);
                n -= 1.0;
            }
        }
        if (gainDamage <= 0.0)
            continue;
        WeaponBreakdown replaced;
        replaced.name = row.name;
        replaced.count = row.count;
        replaced.attacks = row.attacks;
        replaced.hits = row.hits + gainHits;
        replaced.wounds = row.wounds + gainWounds;
        replaced.failedSaves = row.failedSaves + gainFailed;
        replaced.devWounds = row.devWounds + gainDev;
        replaced.devDamage = row.devDamage + gainDevDamage;
        replaced.damage = row.damage + gainDamage;
        // Models killed scale with damage: 2 models at 6 damage plus 3 gained gives 3.
        replaced.modelsKilled = row.modelsKilled * (row.damage > 0.0 ? (row.damage + gainDamage) / row.damage : 1.0);
        gains.append(QStringLiteral("%1: +%2 damage").arg(row.name).arg(gainDamage));
        rows[i] = std::move(replaced);
    }
    if (!gains.isEmpty())
        qCDebug(lcBreakdown).noquote() << "Single-use heuristic gains" << gains.join(QLatin1String("; "));
    return rows;
}

} // namespace kestrine
