/*
 * Turns weapon profile text into expected-value numbers. Characteristics are read with per-profile
 * edits and added keywords from the config. preSaveStage chains attacks, hits and wounds, using
 * rerollTable for each roll stage. finalSaveThreshold resolves the save. Damage text becomes a
 * distribution through parseDamageDistribution and applyAllDamageModifiersToDistribution.
 * calculateAccurateDamage then turns expected wounds into damage and kills, either analytically or
 * by repeated simulation with the DiceRandom, which every roll shares. Numbers parsed from text
 * are clamped to the dice limits.
 */
#include "dice/mathhammer_engine.h"

#include "foundation/pattern.h"
#include "dice/dice_limits.h"
#include "dice/mathhammer_keywords.h"
#include "dice/roll_thresholds.h"
#include "dice/wound_roll.h"
#include "rules/engine/profile_key.h"

#include <QLoggingCategory>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace kestrine {
namespace {

Q_LOGGING_CATEGORY(lcEngine, "kestrine.dice.engine", QtInfoMsg)

using Re = QRegularExpression;

constexpr int kMaxFlat = dice::kMaxFlatValue;

// Unparsable text gives 0 and sets ok to false. The clamp to ±kMaxFlat keeps the later cast to int
// in range.
int boundedInt(const QString &text, bool *ok = nullptr)
{
    bool parsed = false;
    const qlonglong value = text.toLongLong(&parsed);
    if (ok)
        *ok = parsed;
    if (!parsed)
        return 0;
    return static_cast<int>(std::clamp<qlonglong>(value, -kMaxFlat, kMaxFlat));
}

// Reads a signed integer at the start of the trimmed text, so "2D6" gives 2. Text without one
// gives 0.
int leadingInt(const QString &text)
{
    thread_local const Re digits = compilePattern(QStringLiteral("^[+-]?\\d+"));
    const auto match = digits.match(text.trimmed());
    return match.hasMatch() ? boundedInt(match.captured(0)) : 0;
}

// Returns the expected normal and critical successes over dice rolls, given success chance p and
// critical chance c, with n the non-critical part. Levels 1, 2 and 3 scale both results by 7/6, by
// 1 + min(1 − best, 1/3), or by 1 + (1 − best). Level 4 rerolls every non-critical. For example, p
// = 4/6, c = 1/6 at level 3 gives 0.5 × 4/3 ≈ 0.667 normals and 0.222 criticals per die.
std::pair<double, double> rerollTable(double dice, double p, double c, int level)
{
    const double n = std::max(p - c, 0.0);
    const double best = std::max(p, c);
    switch (level) {
    case 1:
        return {dice * n * (1.0 + 1.0 / 6.0), dice * c * (1.0 + 1.0 / 6.0)};
    case 2: {
        const double v = std::min(1.0 - best, 1.0 / 3.0);
        return {dice * n * (1.0 + v), dice * c * (1.0 + v)};
    }
    case 3:
        return {dice * n * (1.0 + (1.0 - best)), dice * c * (1.0 + (1.0 - best))};
    case 4:
        return {dice * (1.0 - c) * n, dice * (c + (1.0 - c) * c)};
    default:
        return {dice * n, dice * c};
    }
}

void addTo(std::map<int, double> &map, int key, double p)
{
    map[key] += p;
}

// min and max come from the first and last keys of the ordered map. An empty map leaves both at
// their defaults.
DamageDistribution withBounds(std::map<int, double> probabilities)
{
    DamageDistribution distribution;
    distribution.probabilities = std::move(probabilities);
    if (!distribution.probabilities.empty()) {
        distribution.min = distribution.probabilities.begin()->first;
        distribution.max = distribution.probabilities.rbegin()->first;
    }
    return distribution;
}

} // namespace

// A null random source is replaced with an unseeded DiceRandom, so _random is never null
// afterwards.
MathhammerEngine::MathhammerEngine(MathhammerConfig config, std::shared_ptr<DiceRandom> random)
    : _config(std::move(config))
    , _random(random ? std::move(random) : std::make_shared<DiceRandom>(DiceRandom::unseeded()))
{
}

// A non-empty edit keyed "<profile key>::<name>" wins. Otherwise the first characteristic with
// exactly that name is used. Missing values come back as "-", which callers treat as unset.
QString MathhammerEngine::getCharacteristicValue(const Profile &profile, const QString &name) const
{
    if (!_config.characteristicEdits.isEmpty()) {
        const auto it = _config.characteristicEdits.constFind(profileKey(profile) + QLatin1String("::") + name);
        if (it != _config.characteristicEdits.constEnd() && !it->isEmpty())
            return *it;
    }
    for (const Characteristic &characteristic : profile.characteristics) {
        if (characteristic.name == name)
            return characteristic.value;
    }
    return QStringLiteral("-");
}

// The Keywords value is split on ", ", with "-" meaning none. Added keywords are appended only if
// no existing keyword matches them after normalization.
QStringList MathhammerEngine::getWeaponKeywords(const Profile &profile) const
{
    QStringList keywords;
    const QString value = getCharacteristicValue(profile, QStringLiteral("Keywords"));
    for (const QString &part : value == QLatin1String("-") ? QStringList() : value.split(QLatin1String(", "))) {
        const QString trimmed = part.trimmed();
        if (!trimmed.isEmpty())
            keywords.append(trimmed);
    }
    if (!_config.addedKeywords.isEmpty()) {
        const auto it = _config.addedKeywords.constFind(profileKey(profile));
        if (it != _config.addedKeywords.constEnd()) {
            for (const QString &added : *it) {
                if (!hasKeyword(keywords, added))
                    keywords.append(added);
            }
        }
    }
    return keywords;
}

// Lowercases the keyword and removes hyphens and whitespace, so "Twin-Linked" and "twin linked"
// both become "twinlinked".
QString MathhammerEngine::normalizeKeyword(const QString &keyword)
{
    thread_local const Re runs = compilePattern(QStringLiteral("[-\\s]+"));
    QString lower = keyword.toLower();
    lower.remove(runs);
    return lower;
}

bool MathhammerEngine::hasKeyword(const QStringList &keywords, const QString &keyword)
{
    const QString wanted = normalizeKeyword(keyword);
    return std::any_of(keywords.begin(), keywords.end(), [&](const QString &k) { return normalizeKeyword(k) == wanted; });
}

// Returns the expected value of dice text. "2D6+1" gives 2 × 3.5 + 1 = 8. Empty or non-numeric
// text gives 1, and plain numbers are clamped to ±kMaxFlat. Only an uppercase D is recognised as
// dice.
double MathhammerEngine::parseDiceNotation(const QString &text) const
{
    if (text.isEmpty())
        return 1.0;
    thread_local const Re dice = compilePattern(QStringLiteral("^(\\d*)D(\\d+)([+\\-]\\d+)?$"));
    const auto match = dice.match(text);
    if (!match.hasMatch()) {
        bool ok = false;
        const double value = text.toDouble(&ok);
        if (!ok || !std::isfinite(value))
            return 1.0;
        return std::clamp(value, -static_cast<double>(kMaxFlat), static_cast<double>(kMaxFlat));
    }
    const int count = match.captured(1).isEmpty() ? 1 : std::min(boundedInt(match.captured(1)), dice::kMaxDiceCount);
    const int sides = std::min(boundedInt(match.captured(2)), dice::kMaxDiceSides);
    const int k = match.captured(3).isEmpty() ? 0 : boundedInt(match.captured(3));
    if (!_config.attackReroll || count < 1)
        return count * (sides + 1) / 2.0 + k;
    // Dice with no sides, such as "D0", contribute only the modifier, which also keeps sides out
    // of the division below.
    if (sides == 0)
        return k;
    // Attack reroll: a roll at or below e, with chance q, is rerolled and averages (sides + 1) /
    // 2, while higher rolls average g. For a D6, e = 3 and 0.5 × 3.5 + 0.5 × 5 = 4.25.
    const int e = (sides + 1) / 2;
    const double q = static_cast<double>(e) / sides;
    const double f = 1.0 - q;
    const double g = f == 0.0 ? 0.0 : (e + 1 + sides) / 2.0;
    return count * (q * (sides + 1) / 2.0 + f * g) + k;
}

// Outside 11e rules, a weapon with the exact keyword "extra attacks" ignores the config attacks
// modifier. Otherwise the modifier is added and the total is floored at 0.
double MathhammerEngine::getWeaponAttacks(const Profile &profile) const
{
    const double value = parseDiceNotation(getCharacteristicValue(profile, QStringLiteral("A")).trimmed());
    if (!_config.is11eRules) {
        const QStringList keywords = getWeaponKeywords(profile);
        if (std::any_of(keywords.begin(), keywords.end(),
                [](const QString &k) { return k.toLower() == QLatin1String("extra attacks"); }))
            return value;
    }
    return std::max(value + _config.attacksModifier, 0.0);
}

// Rapid fire adds its dice value only within half range. Blast, and under 11e rules also cleave,
// add their value per full five models, so 11 models give 2 × value.
double MathhammerEngine::getWeaponAttacksWithKeywords(
    const Profile &profile, int models, const QStringList &keywords) const
{
    double attacks = getWeaponAttacks(profile);
    if (keywords.isEmpty())
        return attacks;
    if (const auto rapid = MathhammerKeywords::strongestValuedKeyword(keywords, QStringLiteral("rapid fire"));
        rapid && isWithinHalfRange(profile)) {
        thread_local const Re value = compilePattern(QStringLiteral("rapid fire\\s+(.+)$"), Re::CaseInsensitiveOption);
        const auto match = value.match(*rapid);
        if (match.hasMatch())
            attacks += parseDiceNotation(match.captured(1).trimmed());
    }
    const int fives = std::max(models, 0) / 5;
    if (const auto blast = MathhammerKeywords::perFiveModelsValue(keywords, QStringLiteral("blast")))
        attacks += *blast * fives;
    if (_config.is11eRules) {
        if (const auto cleave = MathhammerKeywords::perFiveModelsValue(keywords, QStringLiteral("cleave")))
            attacks += *cleave * fives;
    }
    return attacks;
}

// Melee or empty ranges give 0. Otherwise the first run of digits is used, so '24"' gives 24.
int MathhammerEngine::weaponRange(const Profile &profile) const
{
    const QString value = getCharacteristicValue(profile, QStringLiteral("Range"));
    if (value.isEmpty() || value.contains(QLatin1String("melee"), Qt::CaseInsensitive))
        return 0;
    thread_local const Re digits = compilePattern(QStringLiteral("\\d+"));
    const auto match = digits.match(value);
    return match.hasMatch() ? std::max(boundedInt(match.captured(0)), 0) : 0;
}

// True only for a positive withinRange at most half the weapon's range. A range of 12 accepts 6
// but not 7.
bool MathhammerEngine::isWithinHalfRange(const Profile &profile) const
{
    const int range = weaponRange(profile);
    return _config.withinRange > 0 && range > 0 && _config.withinRange <= range / 2.0;
}

// Text with '+' gives 4 plus the number after it, so "x+2" gives 6. Text with '*' multiplies 4. A
// plain number is used as is, and anything else gives 4. The strength modifier is then added, with
// a floor of 1.
int MathhammerEngine::getWeaponStrength(const Profile &profile) const
{
    const QString value = getCharacteristicValue(profile, QStringLiteral("S"));
    int strength = 4;
    if (const qsizetype plus = value.indexOf(QLatin1Char('+')); plus >= 0)
        strength = leadingInt(value.mid(plus + 1)) + 4;
    else if (const qsizetype times = value.indexOf(QLatin1Char('*')); times >= 0)
        strength = leadingInt(value.mid(times + 1)) * 4;
    else {
        bool ok = false;
        const int parsed = boundedInt(value.trimmed(), &ok);
        strength = ok ? parsed : 4;
    }
    return std::max(strength + _config.strengthModifier, 1);
}

int MathhammerEngine::getWeaponAP(const Profile &profile) const
{
    return boundedInt(getCharacteristicValue(profile, QStringLiteral("AP")).trimmed());
}

// A trailing '+' is dropped, so "3+" gives 3. Unparsable text, including "-", gives 3.
int MathhammerEngine::parseWeaponSkill(const QString &text)
{
    QString value = text.trimmed();
    if (value.endsWith(QLatin1Char('+')))
        value.chop(1);
    bool ok = false;
    const int skill = boundedInt(value, &ok);
    return ok ? skill : 3;
}

// A missing BS or WS reads as "-" and so becomes 3. Under 11e, ranged shots in cover or under
// indirect fire worsen by 1 unless the weapon ignores cover or is psychic. Psychic weapons under
// 11e take only improving skill modifiers. The result is kept within 2 to 6.
int MathhammerEngine::getWeaponSkill(const Profile &profile) const
{
    const QStringList keywords = getWeaponKeywords(profile);
    const bool psychic11e = _config.is11eRules && hasKeyword(keywords, QStringLiteral("psychic"));
    int penalty = 0;
    if (_config.is11eRules && _config.isRanged && (_config.cover || _config.indirectFire > 0)
        && !hasKeyword(keywords, QStringLiteral("ignores cover")) && !psychic11e)
        penalty = 1;
    const int modifier = psychic11e ? std::max(_config.skillModifier, 0) : _config.skillModifier;
    const QString bs = getCharacteristicValue(profile, QStringLiteral("BS"));
    const QString ws = getCharacteristicValue(profile, QStringLiteral("WS"));
    int base = 3;
    if (_config.isRanged && !bs.isEmpty())
        base = parseWeaponSkill(bs);
    else if (!ws.isEmpty())
        base = parseWeaponSkill(ws);
    return std::clamp(base + penalty - modifier, 2, 6);
}

int MathhammerEngine::calculateKeywordHitModifier(const QStringList &keywords) const
{
    return hasKeyword(keywords, QStringLiteral("heavy")) && _config.stationary ? 1 : 0;
}

// Takes the highest expected value of any "sustained hits X" keyword, so "D3" gives 2, and ignores
// text after a colon. The config level is used instead when it is higher, and the result is
// rounded.
int MathhammerEngine::getSustainedHitsLevel(const QStringList &keywords) const
{
    thread_local const Re sustained = compilePattern(QStringLiteral("^sustained hits\\s+([^:]+)"), Re::CaseInsensitiveOption);
    double highest = 0.0;
    for (const QString &keyword : keywords) {
        const auto match = sustained.match(keyword.trimmed());
        if (match.hasMatch())
            highest = std::max(highest, parseDiceNotation(match.captured(1).trimmed().toUpper()));
    }
    const double level = highest > _config.sustainedHits ? highest : _config.sustainedHits;
    return static_cast<int>(std::lround(level));
}

bool MathhammerEngine::hasLethalHits(const QStringList &keywords) const
{
    return _config.lethalHits || hasKeyword(keywords, QStringLiteral("lethal hits"));
}

bool MathhammerEngine::hasDevastatingWounds(const QStringList &keywords) const
{
    return _config.devastatingWounds || hasKeyword(keywords, QStringLiteral("devastating wounds"));
}

bool MathhammerEngine::typedModifierApplies(const QString &type, bool isRanged) const
{
    return type == QLatin1String("all") || (type == QLatin1String("ranged") && isRanged)
        || (type == QLatin1String("melee") && !isRanged);
}

// Psychic weapons under 11e ignore worsening modifiers. The combined modifier is clamped to ±1 and
// the needed roll to 2..6. Torrent hits automatically with no criticals. Overwatch needs 6s, and
// so do criticals under overwatch. 11e indirect fire level 2 needs 6s and level 1 at least 4+.
// Rerolls are disabled under 11e overwatch or indirect fire.
HitResult MathhammerEngine::calculateHitResults(const Profile &, int skill, const QStringList &keywords, bool isRanged,
    int targetHitModifier, double totalAttacks, const QString &hitModifierType) const
{
    int t = typedModifierApplies(hitModifierType, isRanged) ? targetHitModifier : 0;
    int k = calculateKeywordHitModifier(keywords);
    int g = _config.hitModifier;
    if (_config.is11eRules && hasKeyword(keywords, QStringLiteral("psychic"))) {
        t = std::max(t, 0);
        k = std::max(k, 0);
        g = std::max(g, 0);
    }
    const int total = std::clamp(k + g + t, -1, 1);
    const int needed = std::clamp(skill - total, 2, 6);
    int critical = _config.criticalHitOn;
    if (hasKeyword(keywords, QStringLiteral("torrent")))
        return HitResult{totalAttacks, 0.0, totalAttacks, 0.0};
    int roll = needed;
    if (isRanged && _config.overwatch) {
        roll = 6;
        critical = 6;
    } else if (isRanged && _config.is11eRules && _config.indirectFire == 2) {
        roll = 6;
    } else if (isRanged && _config.is11eRules && _config.indirectFire == 1) {
        roll = std::max(needed, 4);
    }
    // When the critical chance is at least the success chance, for example overwatch with p = c =
    // 1/6, rerollTable yields no normal hits and every hit is critical.
    const double p = (7.0 - roll) / 6.0;
    const double c = (7.0 - critical) / 6.0;
    const bool noRerolls = isRanged && _config.is11eRules && (_config.overwatch || _config.indirectFire > 0);
    const int level = noRerolls
        ? 0
        : std::max(_config.hitRerollLevel, MathhammerKeywords::weaponRerollLevel(keywords, true));
    const auto [normal, crit] = rerollTable(totalAttacks, p, c, level);
    const int sustained = getSustainedHitsLevel(keywords);
    // Each critical hit adds the sustained level as extra hits, and these are counted in the
    // total.
    const double bonus = sustained >= 1 ? sustained * crit : 0.0;
    qCDebug(lcEngine) << "hits: skill" << skill << "roll" << roll << "crit" << critical << "level" << level
                      << "normal" << normal << "critical" << crit << "sustained" << bonus;
    return HitResult{normal, crit, normal + crit + bonus, bonus};
}

// The target's wound modifier applies only when its type matches and its condition holds for this
// strength and toughness. The attacker's config modifier has its own condition, and lance on a
// charge adds 1. Anti keywords lower the critical threshold when any slash-separated name matches
// a normalized target keyword, so "Anti-Infantry 4+" against "Infantry" gives 4. Twin-linked
// raises the reroll level to at least 3.
WoundResult MathhammerEngine::calculateWoundResults(const Profile &profile, int toughness, const QStringList &keywords,
    const QStringList &targetKeywords, bool isRanged, double hitsToWound, double automaticWounds,
    int targetWoundModifier, const QString &woundModifierCondition, const QString &woundModifierType) const
{
    const int s = getWeaponStrength(profile);
    const int t = toughness;
    const int base = wound_roll::baseRoll(s, t);
    int targetModifier = typedModifierApplies(woundModifierType, isRanged) ? targetWoundModifier : 0;
    if (!wound_roll::targetConditionHolds(woundModifierCondition, s, t))
        targetModifier = 0;
    const bool holds = wound_roll::attackerConditionHolds(_config.woundModifierCondition, s, t);
    int w = holds ? _config.woundModifier : 0;
    if (hasKeyword(keywords, QStringLiteral("lance")) && _config.charged)
        w += 1;
    const int total = std::clamp(targetModifier + w, -1, 1);
    const int needed = std::clamp(base - total, 2, 6);

    int threshold = _config.criticalWoundOn;
    thread_local const Re anti = compilePattern(QStringLiteral("^Anti[-\\s](.+?)\\s+(\\d+)\\+?$"), Re::CaseInsensitiveOption);
    QStringList targetTags;
    for (const QString &tag : targetKeywords)
        targetTags.append(normalizeKeyword(tag));
    for (const QString &keyword : keywords) {
        const auto match = anti.match(keyword.trimmed());
        if (!match.hasMatch())
            continue;
        const QStringList names = match.captured(1).split(QLatin1Char('/'));
        if (std::any_of(names.begin(), names.end(), [&](const QString &n) { return targetTags.contains(normalizeKeyword(n)); }))
            threshold = std::min(threshold, boundedInt(match.captured(2)));
    }
    const double p = (7.0 - needed) / 6.0;
    const double c = (7.0 - threshold) / 6.0;
    int level = std::max(_config.woundRerollLevel, MathhammerKeywords::weaponRerollLevel(keywords, false));
    if (hasKeyword(keywords, QStringLiteral("twin-linked")) && level < 3)
        level = 3;
    const auto [normal, crit] = rerollTable(hitsToWound, p, c, level);
    qCDebug(lcEngine) << "wounds: S" << s << "T" << t << "roll" << needed << "crit" << threshold << "level" << level
                      << "normal" << normal << "critical" << crit;
    return WoundResult{normal, crit, automaticWounds + normal + crit};
}

// Attacks are weapons, clamped to 0..kMaxFlat, times the per-weapon value, capped at
// kMaxExpectedDice. With lethal hits, critical hits skip the wound roll and join the wounds facing
// saves as automatic wounds. With devastating wounds, critical wounds are held apart as devWounds
// instead of facing saves.
PreSaveRecord MathhammerEngine::preSaveStage(const Profile &profile, int toughness, int weapons,
    const QStringList &targetKeywords, int hitModifier, const QString &hitModifierType, int models, int woundModifier,
    const QString &woundModifierCondition, const QString &woundModifierType) const
{
    PreSaveRecord record;
    record.keywords = MathhammerKeywords::resolveTargetRestricted(getWeaponKeywords(profile), targetKeywords);
    const double perWeapon = getWeaponAttacksWithKeywords(profile, models, record.keywords);
    record.attacks = std::min(std::clamp(weapons, 0, kMaxFlat) * perWeapon, dice::kMaxExpectedDice);
    const int skill = getWeaponSkill(profile);
    record.hits = calculateHitResults(
        profile, skill, record.keywords, _config.isRanged, hitModifier, record.attacks, hitModifierType);
    const bool lethal = hasLethalHits(record.keywords);
    const double toWound = lethal ? record.hits.normalHits + record.hits.sustainedBonus
                                  : record.hits.normalHits + record.hits.criticalHits + record.hits.sustainedBonus;
    const double automatic = lethal ? record.hits.criticalHits : 0.0;
    record.lethalHits = automatic;
    record.wounds = calculateWoundResults(profile, toughness, record.keywords, targetKeywords, _config.isRanged, toWound,
        automatic, woundModifier, woundModifierCondition, woundModifierType);
    if (hasDevastatingWounds(record.keywords)) {
        record.devWounds = record.wounds.criticalWounds;
        record.woundsFacingSaves = record.wounds.normalWounds + automatic;
    } else {
        record.woundsFacingSaves = record.wounds.normalWounds + automatic + record.wounds.criticalWounds;
    }
    return record;
}

// AP and AP modifiers are clamped to zero or below, so they can only worsen the save: a 3+ save
// against AP -2 needs 5. Outside 11e, ranged cover improves the value by 1, except that a save of
// 3 or worse is not taken below 3. A better invulnerable replaces it. The floor is 2, and values
// above 6 mean no save.
int MathhammerEngine::finalSaveThreshold(const Profile &profile, int save, int invul, const QStringList &keywords,
    bool isRanged, int targetApModifier, const QString &apModifierType) const
{
    const int a = getWeaponAP(profile);
    const int t = typedModifierApplies(apModifierType, isRanged) ? targetApModifier : 0;
    const int modified = std::clamp(a - t - _config.apModifier, -99, 0);
    int value = save - modified;
    if (!_config.is11eRules && isRanged && _config.cover && !hasKeyword(keywords, QStringLiteral("ignores cover"))) {
        if (!(value == 3 && save >= 3))
            value -= 1;
    }
    if (invul >= 1 && invul < value)
        value = invul;
    return std::max(value, 2);
}

double MathhammerEngine::calculateSaveProbability(const Profile &profile, int save, int invul,
    const QStringList &keywords, bool isRanged, int targetApModifier, const QString &apModifierType) const
{
    const int threshold = finalSaveThreshold(profile, save, invul, keywords, isRanged, targetApModifier, apModifierType);
    return threshold > 6 ? 0.0 : (7.0 - threshold) / 6.0;
}

double MathhammerEngine::calculateFeelNoPainProbability(int value)
{
    return dice::fnpChance(value);
}

// Indirect fire only counts under 11e rules, so weaponFiresUnderIndirect is true for every weapon
// otherwise.
int MathhammerEngine::effectiveIndirect() const
{
    return _config.is11eRules ? _config.indirectFire : 0;
}

bool MathhammerEngine::weaponFiresUnderIndirect(const Profile &profile) const
{
    return effectiveIndirect() == 0 || hasKeyword(getWeaponKeywords(profile), QStringLiteral("indirect fire"));
}

// A single die "D3" gives 1, 2 and 3 at 1/3 each. Several dice are approximated with a bell-shaped
// weight over n + m to n × s + m and then renormalized, so only the weights' ratios matter. For
// 2D6 the mean is 7. A plain integer becomes a point mass, and other text yields an empty
// distribution.
DamageDistribution MathhammerEngine::parseDamageDistribution(const QString &text)
{
    thread_local const Re dice = compilePattern(QStringLiteral("^(\\d*)D(\\d+)([+\\-]\\d+)?$"));
    const auto match = dice.match(text);
    std::map<int, double> probabilities;
    if (match.hasMatch()) {
        const int n = match.captured(1).isEmpty() ? 1 : std::min(boundedInt(match.captured(1)), dice::kMaxDiceCount);
        const int s = std::min(boundedInt(match.captured(2)), dice::kMaxDiceSides);
        const int m = match.captured(3).isEmpty()
            ? 0
            : std::clamp(boundedInt(match.captured(3)), -dice::kMaxDamagePerRoll, dice::kMaxDamagePerRoll);
        if (n < 1 || s < 1) {
            // No dice, or dice without sides: only the modifier remains.
            probabilities[m] = 1.0;
        } else if (n == 1) {
            for (int v = m + 1; v <= m + s; ++v)
                probabilities[v] = 1.0 / s;
        } else {
            const double mean = (s + 1) / 2.0 * n + m;
            const double sd = std::sqrt((static_cast<double>(s) * s - 1.0) / 12.0 * n);
            double sum = 0.0;
            for (int v = n + m; v <= n * s + m; ++v) {
                const double z = sd > 0 ? (v - mean) / sd : 0.0;
                const double weight = sd > 0 ? std::exp(-z * z / 2.0) / (2.5066282746310002 * sd) : 1.0;
                probabilities[v] = weight;
                sum += weight;
            }
            for (auto &[value, p] : probabilities)
                p /= sum;
        }
        return withBounds(std::move(probabilities));
    }
    bool ok = false;
    const int value = text.toInt(&ok);
    if (ok) {
        probabilities[std::clamp(value, -dice::kMaxDamagePerRoll, dice::kMaxDamagePerRoll)] = 1.0;
        return withBounds(std::move(probabilities));
    }
    return DamageDistribution{};
}

// Steps run in this order: halve, add, melta. Each -2 modifier, from the target and from the
// config, halves every value rounding up, so 3 becomes 2. Other non-zero modifiers are added with
// a floor of 1. The melta bonus is truncated to an integer, added, and capped at
// kMaxDamagePerRoll.
DamageDistribution MathhammerEngine::applyAllDamageModifiersToDistribution(
    const QString &damageText, const Profile &profile, int targetDamageModifier) const
{
    std::map<int, double> probabilities = parseDamageDistribution(damageText).probabilities;
    const int halvings = (targetDamageModifier == -2 ? 1 : 0) + (_config.damageModifier == -2 ? 1 : 0);
    for (int i = 0; i < halvings; ++i) {
        std::map<int, double> halved;
        for (const auto &[v, p] : probabilities)
            addTo(halved, static_cast<int>(std::ceil(v / 2.0)), p);
        probabilities = std::move(halved);
    }
    int add = 0;
    for (const int modifier : {_config.damageModifier, targetDamageModifier}) {
        if (modifier > 0 || (modifier < 0 && modifier != -2))
            add += modifier;
    }
    if (add != 0) {
        std::map<int, double> shifted;
        for (const auto &[v, p] : probabilities)
            addTo(shifted, std::max(v + add, 1), p);
        probabilities = std::move(shifted);
    }
    const double melta = getMeltaBonus(profile);
    if (melta > 0) {
        const int bonus = static_cast<int>(melta);
        std::map<int, double> raised;
        for (const auto &[v, p] : probabilities)
            addTo(raised, std::min(v + bonus, dice::kMaxDamagePerRoll), p);
        probabilities = std::move(raised);
    }
    return withBounds(std::move(probabilities));
}

// Only counts within half range. The strongest melta keyword's value is taken as its expected dice
// value, so "Melta D3" gives 2.
double MathhammerEngine::getMeltaBonus(const Profile &profile) const
{
    const auto melta = MathhammerKeywords::strongestValuedKeyword(getWeaponKeywords(profile), QStringLiteral("melta"));
    if (!melta || !isWithinHalfRange(profile))
        return 0.0;
    thread_local const Re value = compilePattern(QStringLiteral("melta\\s+(.+)$"), Re::CaseInsensitiveOption);
    const auto match = value.match(*melta);
    return match.hasMatch() ? parseDiceNotation(match.captured(1).trimmed()) : 0.0;
}

bool MathhammerEngine::isVariableDamage(const QString &text)
{
    thread_local const Re variable = compilePattern(QStringLiteral("^\\d*D\\d+"), Re::CaseInsensitiveOption);
    return variable.match(text.trimmed()).hasMatch();
}

// A single damage value takes the fixed path when there is no FNP or the value is 1. One model, or
// 1-wound models without FNP, take the simple path. Everything else takes the complex path. Empty
// distributions become a fixed 1 damage for the variable paths.
DamageResult MathhammerEngine::calculateAccurateDamage(const QString &damageText, int wounds, int models,
    int feelNoPain, int targetDamageModifier, double expectedWounds, const Profile &profile) const
{
    const DamageDistribution distribution = applyAllDamageModifiersToDistribution(damageText, profile, targetDamageModifier);
    const bool noFnp = dice::fnpChance(feelNoPain) == 0.0;
    const std::map<int, double> probabilities =
        distribution.probabilities.empty() ? std::map<int, double>{{1, 1.0}} : distribution.probabilities;
    if (distribution.min == distribution.max && (noFnp || distribution.min == 1))
        return calculateFixedDamage(distribution.min, wounds, feelNoPain, expectedWounds);
    if (models == 1 || (wounds == 1 && noFnp))
        return calculateVariableDamageSimple(probabilities, wounds, feelNoPain, expectedWounds);
    return calculateVariableDamageComplex(probabilities, wounds, models, feelNoPain, expectedWounds);
}

DamageResult MathhammerEngine::calculateFixedDamage(int damage, int wounds, int feelNoPain, double expectedWounds)
{
    // Damage per wound is capped at the model's wounds, since excess damage is lost, and scaled by
    // the chance that FNP does not stop it.
    const double perWound = std::min(damage, wounds) * (1.0 - dice::fnpChance(feelNoPain));
    return {expectedWounds * perWound, calculateModelsKilledFromFixedDamage(wounds, expectedWounds, perWound)};
}

DamageResult MathhammerEngine::calculateVariableDamageSimple(
    const std::map<int, double> &probabilities, int wounds, int feelNoPain, double expectedWounds) const
{
    const double perWound = calculateAverageDamageWithRerolls(probabilities, wounds) * (1.0 - dice::fnpChance(feelNoPain));
    return {expectedWounds * perWound, calculateModelsKilledFromFixedDamage(wounds, expectedWounds, perWound)};
}

// With damage reroll, values below both the mean and the wounds are replaced by the mean, capped
// at wounds. D3 on a 3-wound model gives (2 + 2 + 3) / 3 ≈ 2.33.
double MathhammerEngine::calculateAverageDamageWithRerolls(const std::map<int, double> &probabilities, int wounds) const
{
    double sum = 0.0;
    if (!_config.damageReroll) {
        for (const auto &[v, p] : probabilities)
            sum += std::min(v, wounds) * p;
        return sum;
    }
    double mean = 0.0;
    for (const auto &[v, p] : probabilities)
        mean += v * p;
    for (const auto &[v, p] : probabilities) {
        const bool rerolled = v < mean && v < wounds;
        sum += (rerolled ? std::min(mean, static_cast<double>(wounds)) : std::min(v, wounds)) * p;
    }
    return sum;
}

DamageResult MathhammerEngine::calculateVariableDamageComplex(const std::map<int, double> &probabilities, int wounds,
    int models, int feelNoPain, double expectedWounds) const
{
    // Fewer than one expected wound cannot be simulated as whole rolls, so it uses the analytic
    // average.
    if (expectedWounds < 1.0)
        return calculateFractionalWoundDamage(probabilities, wounds, feelNoPain, expectedWounds);
    return simulateVariableDamageWithDistribution(probabilities, wounds, models, feelNoPain, expectedWounds);
}

DamageResult MathhammerEngine::calculateFractionalWoundDamage(
    const std::map<int, double> &probabilities, int wounds, int feelNoPain, double expectedWounds)
{
    double perWound = 0.0;
    for (const auto &[v, p] : probabilities)
        perWound += std::min(v, wounds) * (1.0 - dice::fnpChance(feelNoPain)) * p;
    return {perWound * expectedWounds, calculateModelsKilledFromFixedDamage(wounds, expectedWounds, perWound)};
}

// Damage values with their running probabilities and mean, built once per simulation.
struct MathhammerEngine::Sampler
{
    // cumulative holds running probabilities for inverse sampling, and mean is kept for the reroll
    // test in roll.
    explicit Sampler(const std::map<int, double> &probabilities)
    {
        double running = 0.0;
        for (const auto &[v, p] : probabilities) {
            running += p;
            values.push_back(v);
            cumulative.push_back(running);
            mean += v * p;
        }
    }

    std::vector<int> values;
    std::vector<double> cumulative;
    double mean = 0.0;
};

DamageResult MathhammerEngine::simulateVariableDamageWithDistribution(const std::map<int, double> &probabilities,
    int wounds, int models, int feelNoPain, double expectedWounds) const
{
    if (expectedWounds < 1.0)
        return calculateFractionalWoundDamage(probabilities, wounds, feelNoPain, expectedWounds);
    const Sampler sampler(probabilities);
    // Uses 10000 runs when models × expected wounds reaches 50, otherwise 5000. models only
    // affects this run count.
    int runs = static_cast<double>(models) * expectedWounds >= 50 ? 10000 : 5000;
    // Very long weapons take fewer runs, so the whole simulation stays within a bounded number of rolls.
    const double rollsPerRun = std::min(expectedWounds, dice::kMaxExpectedDice);
    runs = std::clamp(static_cast<int>(dice::kMaxSimulatedRolls / rollsPerRun), 100, runs);
    double damage = 0.0;
    double kills = 0.0;
    for (int i = 0; i < runs; ++i) {
        const DamageResult run = simulateScenario(sampler, wounds, feelNoPain, expectedWounds);
        damage += run.damage;
        kills += run.modelsKilled;
    }
    return {damage / runs, kills / runs};
}

DamageResult MathhammerEngine::simulateSingleScenarioWithModelsKilled(
    const std::map<int, double> &probabilities, int wounds, int feelNoPain, double expectedWounds) const
{
    return simulateScenario(Sampler(probabilities), wounds, feelNoPain, expectedWounds);
}

// Makes floor(expectedWounds) full rolls plus one roll scaled by the fractional part. Damage is
// capped at the remaining wounds, so it never spills onto the next model. For example, with 3
// wounds and rolls of 2, 2 and half of 2, the result is 1 kill plus 1/3 from leftover damage, with
// 4 damage dealt.
DamageResult MathhammerEngine::simulateScenario(
    const Sampler &sampler, int wounds, int feelNoPain, double expectedWounds) const
{
    if (expectedWounds <= 0.0)
        return {};
    const double bounded = std::min(expectedWounds, dice::kMaxExpectedDice);
    const int whole = static_cast<int>(std::floor(bounded));
    const double rest = bounded - whole;
    double remaining = wounds;
    double kills = 0.0;
    double damage = 0.0;
    const auto deal = [&](double points) {
        const double dealt = std::min(points, remaining);
        remaining -= dealt;
        if (remaining <= 0.0) {
            kills += 1.0;
            remaining = wounds;
        }
        damage += dealt;
    };
    for (int i = 0; i < whole; ++i)
        deal(pointsThrough(roll(sampler, wounds, false), feelNoPain));
    if (rest > 0.0)
        deal(pointsThrough(roll(sampler, wounds, false), feelNoPain) * rest);
    if (remaining < wounds)
        kills += (wounds - remaining) / wounds;
    return {damage, kills};
}

int MathhammerEngine::rollDamage(const std::map<int, double> &probabilities, int wounds) const
{
    return rollDamageWithReroll(probabilities, wounds, false);
}

int MathhammerEngine::rollDamageWithReroll(
    const std::map<int, double> &probabilities, int wounds, bool alreadyRerolled) const
{
    return roll(Sampler(probabilities), wounds, alreadyRerolled);
}

int MathhammerEngine::roll(const Sampler &sampler, int wounds, bool alreadyRerolled) const
{
    if (sampler.values.empty())
        return 1;
    // u is rounded to six decimals. lower_bound picks the first value whose running probability
    // reaches u, and the last value is used if rounding leaves u above every entry.
    const double u = std::round(_random->uniform() * 1e6) / 1e6;
    const auto it = std::lower_bound(sampler.cumulative.begin(), sampler.cumulative.end(), u);
    const int value =
        it == sampler.cumulative.end() ? sampler.values.back() : sampler.values[it - sampler.cumulative.begin()];
    // A roll below the mean and below the wounds is rerolled at most once, because alreadyRerolled
    // stops recursion.
    if (_config.damageReroll && !alreadyRerolled && value < sampler.mean && value < wounds)
        return roll(sampler, wounds, true);
    return value;
}

int MathhammerEngine::pointsThrough(int points, int feelNoPain) const
{
    // An FNP outside 1..6 means no FNP roll, so all points pass through.
    if (feelNoPain < 1 || feelNoPain > 6)
        return points;
    return _random->countBelow(std::min(points, dice::kMaxDamagePerRoll), feelNoPain);
}

int MathhammerEngine::applyFeelNoPainToDamage(int damage, int feelNoPain) const
{
    return pointsThrough(damage, feelNoPain);
}

// When per-wound damage does not divide the wounds evenly, the result is stepped per wound,
// because excess damage is lost on each kill. For 3 wounds, 2 damage and 3 wounds dealt, this
// gives 1 kill plus 2/3 from the leftover, where the linear formula would give 2. Other cases use
// expected wounds × min(damage, wounds) / wounds.
double MathhammerEngine::calculateModelsKilledFromFixedDamage(int wounds, double expectedWounds, double damagePerWound)
{
    const double b = expectedWounds;
    const double c = damagePerWound;
    if (b <= 0.0 || wounds < 1)
        return 0.0;
    const long divisor = std::lround(c);
    const bool multiple = divisor != 0 && wounds % divisor == 0;
    if (c != 1.0 && wounds != 1 && b * c >= wounds && !multiple && c < wounds && b > 1.0) {
        const double bounded = std::min(b, dice::kMaxExpectedDice);
        const int whole = static_cast<int>(std::floor(bounded));
        double remaining = wounds;
        double kills = 0.0;
        for (int i = 0; i < whole; ++i) {
            remaining -= c;
            if (remaining <= 0.0) {
                kills += 1.0;
                remaining = wounds;
            }
        }
        const double rest = bounded - whole;
        if (rest > 0.0) {
            remaining -= c * rest;
            if (remaining <= 0.0) {
                kills += 1.0;
                remaining = wounds;
            }
        }
        if (remaining > 0.0 && remaining < wounds)
            kills += (wounds - remaining) / wounds;
        return kills;
    }
    return b * std::min(c, static_cast<double>(wounds)) / wounds;
}

} // namespace kestrine
