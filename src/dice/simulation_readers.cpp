/*
 * Reads what the simulation needs from weapon profiles and JSON maps: dice texts, characteristics,
 * keywords and modifier values, each with a fallback for missing or malformed text. Numbers read
 * from text are clamped to the dice limits before use. DiceExpression parses "nDs+m" text and
 * rolls it through a DiceRandom. The sim_mod helpers return the fallback whenever the map is not
 * an object, and keyword matching ignores case, hyphens and spaces.
 */
#include "dice/simulation_readers.h"

#include "dice/dice_limits.h"
#include "dice/mathhammer_keywords.h"
#include "dice/target_group.h"
#include "foundation/errors.h"
#include "foundation/pattern.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace kestrine {
namespace {

using Re = QRegularExpression;

// Integers are clamped to 0 through limit, so "-3" gives 0. Non-numeric text gives the fallback.
int boundedCount(const QString &text, int fallback, int limit)
{
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok);
    return ok ? static_cast<int>(std::clamp<qlonglong>(value, 0, limit)) : fallback;
}

QString normalized(const QString &text)
{
    // thread_local gives each thread its own compiled pattern. Removing runs of hyphens and spaces
    // turns both "Lethal-Hits" and "lethal hits" into "lethalhits".
    thread_local const Re runs(QStringLiteral("[-\\s]+"));
    QString lower = text.toLower();
    lower.remove(runs);
    return lower;
}

} // namespace

std::optional<DiceExpression> DiceExpression::parse(const QString &text, bool anyCase)
{
    // The patterns are anchored, so they must match the whole text: "2D6+1" and "D3" match, but "
    // D6" does not, and neither does "d6" unless anyCase is set.
    thread_local const Re upper(QStringLiteral("^(\\d*)D(\\d+)([+\\-]\\d+)?$"));
    thread_local const Re either(QStringLiteral("^(\\d*)[Dd](\\d+)([+\\-]\\d+)?$"));
    const auto match = (anyCase ? either : upper).match(text);
    if (!match.hasMatch())
        return std::nullopt;
    DiceExpression dice;
    // An empty count means one die. "0D6" gives count 0, which rolls no dice and returns only the
    // addend.
    dice.count =
        match.captured(1).isEmpty() ? 1 : boundedCount(match.captured(1), 1, dice::kMaxDiceCount);
    // A sides value of 0 still parses. roll then throws, and SimulationDamage::parse produces no
    // values.
    dice.sides = boundedCount(match.captured(2), 0, dice::kMaxDiceSides);
    if (match.hasCaptured(3)) {
        bool ok = false;
        const qlonglong add = match.captured(3).toLongLong(&ok);
        dice.add = ok ? static_cast<int>(
                            std::clamp<qlonglong>(add, -dice::kMaxFlatValue, dice::kMaxFlatValue))
                      : 0;
    }
    return dice;
}

int DiceExpression::roll(DiceRandom &random) const
{
    if (sides < 1)
        throw FormatError(
            QStringLiteral("Dice expression with no sides: %1D%2").arg(count).arg(sides));
    // The addend is added once, not once per die: 2D6+1 is two d6 plus 1.
    int sum = add;
    for (int i = 0; i < count; ++i)
        sum += random.roll(sides);
    return sum;
}

int sim_mod::intOf(const Json &map, const char *key, int fallback)
{
    if (!map.is_object())
        return fallback;
    const auto it = map.find(key);
    // A key that is present is read through TargetGroup::readInt with the same fallback.
    return it == map.end() ? fallback : TargetGroup::readInt(&*it, fallback);
}

bool sim_mod::flagOf(const Json &map, const char *key, bool fallback)
{
    return map.is_object() ? jsonBool(map, key, fallback) : fallback;
}

QString sim_mod::textOf(const Json &map, const char *key, const QString &fallback)
{
    return map.is_object() ? jsonString(map, key, fallback) : fallback;
}

QString SimulationReaders::getCharacteristicValue(const Profile &profile, const QString &name)
{
    for (const Characteristic &characteristic : profile.characteristics) {
        if (characteristic.name == name)
            return characteristic.value;
    }
    // A missing characteristic reads as "-", not as empty text, so callers that test isEmpty treat
    // it as present. For example, a profile without Keywords gets the single keyword "-".
    return QStringLiteral("-");
}

QStringList SimulationReaders::getWeaponKeywords(const Profile &profile)
{
    const QString text = getCharacteristicValue(profile, QStringLiteral("Keywords"));
    if (text.isEmpty())
        return {};
    // Only a comma followed by one space separates keywords; each keyword is trimmed afterwards.
    QStringList keywords = text.split(QStringLiteral(", "));
    for (QString &keyword : keywords)
        keyword = keyword.trimmed();
    return keywords;
}

QStringList SimulationReaders::targetKeywords(const Json &target)
{
    QStringList keywords;
    if (!target.is_object())
        return keywords;
    const auto it = target.find("keywords");
    if (it == target.end() || !it->is_array())
        return keywords;
    // Strings are taken as they are and other non-null values as their JSON text, so 5 becomes
    // "5". Nulls are skipped.
    for (const Json &keyword : *it) {
        if (keyword.is_string())
            keywords.append(keyword.get<QString>());
        else if (!keyword.is_null())
            keywords.append(QString::fromStdString(keyword.dump()));
    }
    return keywords;
}

QStringList SimulationReaders::getResolvedWeaponKeywords(const Profile &profile, const Json &target)
{
    return MathhammerKeywords::resolveTargetRestricted(getWeaponKeywords(profile),
                                                       targetKeywords(target));
}

bool SimulationReaders::hasKeyword(const QStringList &keywords, const QString &wanted)
{
    const QString want = normalized(wanted);
    return std::any_of(keywords.begin(), keywords.end(),
                       [&](const QString &k) { return normalized(k) == want; });
}

int SimulationReaders::getWeaponSkill(const Profile &profile, bool isRanged, const Json &modifiers)
{
    const QString text =
        getCharacteristicValue(profile, isRanged ? QStringLiteral("BS") : QStringLiteral("WS"));
    // The skill modifier is subtracted from the characteristic, so a positive modifier lowers the
    // roll needed.
    int skillModifier = sim_mod::intOf(modifiers, "skillModifier");
    int coverPenalty = 0;
    // Under the 11e rules, a ranged attack in cover or with indirect fire needs one more, unless
    // the weapon ignores cover or is psychic. A psychic weapon also ignores penalties to skill.
    // For example, BS 3+ in cover with skill modifier +1 gives 3 + 1 - 1 = 3.
    if (sim_mod::flagOf(modifiers, "11e_rules")) {
        const QStringList keywords = getWeaponKeywords(profile);
        const auto cover = modifiers.is_object() ? modifiers.find("cover") : modifiers.end();
        const bool inCover =
            cover != modifiers.end() && ((cover->is_boolean() && cover->get<bool>()) ||
                                         (cover->is_number() && jsonToInt64(*cover) != 0));
        const bool indirect = sim_mod::intOf(modifiers, "indirectFire") >= 1;
        const bool psychic = hasKeyword(keywords, QStringLiteral("psychic"));
        if (isRanged && (inCover || indirect) &&
            !hasKeyword(keywords, QStringLiteral("ignores cover")) && !psychic)
            coverPenalty = 1;
        if (psychic && skillModifier < 0)
            skillModifier = 0;
    }
    // parseWeaponSkill also falls back to 3 when the text, such as "-", holds no integer.
    const int base = text.isEmpty() ? 3 : parseWeaponSkill(text);
    return base + coverPenalty - skillModifier;
}

int SimulationReaders::parseWeaponSkill(const QString &text)
{
    QString digits = text;
    // "4+" becomes 4, and the result is clamped to 0 through the flat limit.
    if (digits.endsWith(QLatin1Char('+')))
        digits.chop(1);
    return boundedCount(digits, 3, dice::kMaxFlatValue);
}

int SimulationReaders::getWeaponStrength(const Profile &profile, const Json &modifiers)
{
    bool ok = false;
    const qlonglong value = getCharacteristicValue(profile, QStringLiteral("S")).toLongLong(&ok);
    // A strength that is not an integer counts as 4. The modifier is added after the clamp.
    const int strength = ok ? static_cast<int>(std::clamp<qlonglong>(value, -dice::kMaxFlatValue,
                                                                     dice::kMaxFlatValue))
                            : 4;
    return strength + sim_mod::intOf(modifiers, "strengthModifier");
}

int SimulationReaders::parseAPValue(const QString &text)
{
    bool ok = false;
    const qlonglong value = text.trimmed().toLongLong(&ok);
    return ok ? static_cast<int>(
                    std::clamp<qlonglong>(value, -dice::kMaxFlatValue, dice::kMaxFlatValue))
              : 0;
}

int SimulationReaders::weaponRange(const Profile &profile)
{
    const QString text = getCharacteristicValue(profile, QStringLiteral("Range"));
    // An empty or melee range gives 0, which isWithinHalfRange never treats as within half range.
    if (text.isEmpty() || text.contains(QStringLiteral("melee"), Qt::CaseInsensitive))
        return 0;
    thread_local const Re digits(QStringLiteral("\\d+"));
    const auto match = digits.match(text);
    // The first run of digits is the range, so 24" gives 24.
    return match.hasMatch() ? boundedCount(match.captured(0), 0, dice::kMaxFlatValue) : 0;
}

bool SimulationReaders::isWithinHalfRange(const Profile &profile, const Json &modifiers)
{
    const int within = sim_mod::intOf(modifiers, "withinRange");
    const int range = weaponRange(profile);
    // Half range holds when the distance is positive and at most half the range. With range 24, a
    // distance of 12 passes and 13 does not.
    return within > 0 && range > 0 && 2 * within <= range;
}

double SimulationReaders::parseDiceNotation(const QString &text, DiceRandom &random)
{
    if (text.isEmpty())
        return 1.0;
    // Only upper-case D and untrimmed text count as dice. Anything else is read as a decimal
    // number, giving 1 for empty, unreadable or infinite text.
    if (const auto dice = DiceExpression::parse(text))
        return dice->roll(random);
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok && std::isfinite(value)
               ? std::clamp<double>(value, -dice::kMaxFlatValue, dice::kMaxFlatValue)
               : 1.0;
}

double SimulationReaders::avgDiceNotation(const QString &text)
{
    if (text.isEmpty())
        return 1.0;
    // Unlike parseDiceNotation, this trims the text and accepts a lower-case d, so "d3" averages
    // 2.
    const QString trimmed = text.trimmed();
    if (const auto dice = DiceExpression::parse(trimmed, true))
        return dice->average();
    bool ok = false;
    const double value = trimmed.toDouble(&ok);
    return ok && std::isfinite(value)
               ? std::clamp<double>(value, -dice::kMaxFlatValue, dice::kMaxFlatValue)
               : 1.0;
}

} // namespace kestrine
