/*
 * Reads and writes weapon keyword text: it averages dice expressions, picks the strongest valued
 * keyword, reads reroll levels and per-stage counts, and splits "name value: tags" keywords into a
 * name, a value and a target filter. resolveTargetRestricted uses that parser to keep or drop
 * target-qualified keywords for a given target. A static table lists the known weapon keywords,
 * and WeaponKeywordSpec::format writes them back in the text forms these parsers read. Regexes are
 * compiled once per thread as thread_local objects, and every parsed number is capped by the dice
 * limits.
 */
#include "dice/mathhammer_keywords.h"

#include "dice/dice_limits.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>

namespace kestrine {
namespace {

using Re = QRegularExpression;

// Matches a dice prefix such as "2D6+1" without regard to case. The groups are the count (possibly
// empty), the sides and a signed flat modifier; text after the match is ignored.
const Re &diceStart()
{
    thread_local const Re re(QStringLiteral("^(\\d*)D(\\d+)([+-]\\d+)?"), Re::CaseInsensitiveOption);
    return re;
}

// Splits "Sustained Hits D3" into the name "Sustained Hits" and the value "D3". The lazy name
// group makes the value the last token, and a trailing '+' is allowed but not captured.
const Re &valueRegex()
{
    thread_local const Re re(QStringLiteral("^(.+?)\\s+(\\d*D\\d+(?:[+\\-]\\d+)?|\\d+)\\+?$"), Re::CaseInsensitiveOption);
    return re;
}

// Matches "non" only when at least one hyphen or space follows it.
const Re &nonPrefix()
{
    thread_local const Re re(QStringLiteral("^non[-\\s]+"), Re::CaseInsensitiveOption);
    return re;
}

// Empty digits give the fallback; digits too long for qlonglong fail conversion and give the
// limit; any other value is capped at the limit. Callers pass only \d text, so the result is never
// negative.
int boundedInt(const QString &digits, int fallback, int limit)
{
    if (digits.isEmpty())
        return fallback;
    bool ok = false;
    const qlonglong value = digits.toLongLong(&ok);
    if (!ok)
        return limit;
    return static_cast<int>(std::min<qlonglong>(value, limit));
}

} // namespace

// Indexes the name array by the enum's numeric value, so the array order must follow the enum's
// declaration order.
QString toString(WeaponKeywordValueType type)
{
    static const char *const names[] = {"none", "count", "antiThreshold", "rerollLevel", "stageCount"};
    return QLatin1String("WeaponKeywordValueType.") + QLatin1String(names[static_cast<int>(type)]);
}

QString toString(KeywordScope scope)
{
    static const char *const names[] = {"both", "rangedOnly", "meleeOnly"};
    return QLatin1String("KeywordScope.") + QLatin1String(names[static_cast<int>(scope)]);
}

// Example: "2D6+1" gives count 2, sides 6, modifier 1, so 2*(6+1)/2 + 1 = 8. "D3" has an empty
// count, which becomes 1, giving 2. A plain "5" gives 5. Anything else gives 0.
double MathhammerKeywords::averageValue(const QString &text)
{
    const auto dice = diceStart().match(text);
    if (dice.hasMatch()) {
        const int count = boundedInt(dice.captured(1), 1, dice::kMaxDiceCount);
        const int sides = boundedInt(dice.captured(2), 0, dice::kMaxDiceSides);
        const QString modifier = dice.captured(3);
        // A modifier too long for int makes toInt return 0. Otherwise the modifier is clamped to
        // plus or minus kMaxFlatValue.
        const int k = modifier.isEmpty() ? 0 : std::clamp(modifier.toInt(), -dice::kMaxFlatValue, dice::kMaxFlatValue);
        return count * (sides + 1) / 2.0 + k;
    }
    thread_local const Re digits(QStringLiteral("^\\d+"));
    const auto number = digits.match(text);
    if (number.hasMatch())
        return boundedInt(number.captured(0), 0, dice::kMaxFlatValue);
    return 0.0;
}

// Keeps the whole trimmed keyword whose value after "name " has the highest average. Because the
// comparison is strict, the first of several equal values wins. Example: "Sustained Hits 1" and
// "Sustained Hits D3" average 1 and 2, so the D3 keyword is returned. A bare name with no value
// never matches the prefix.
std::optional<QString> MathhammerKeywords::strongestValuedKeyword(const QStringList &keywords, const QString &name)
{
    const QString prefix = name.toLower() + QLatin1Char(' ');
    std::optional<QString> best;
    double bestValue = 0.0;
    for (const QString &keyword : keywords) {
        const QString trimmed = keyword.trimmed();
        if (!trimmed.toLower().startsWith(prefix))
            continue;
        const double value = averageValue(trimmed.mid(prefix.size()).trimmed());
        if (!best || value > bestValue) {
            best = trimmed;
            bestValue = value;
        }
    }
    return best;
}

// A bare name counts as 1, "name N" counts as N, and "name" followed by non-digit text also counts
// as 1. The largest value found is returned, or nullopt when no keyword matches.
std::optional<double> MathhammerKeywords::perFiveModelsValue(const QStringList &keywords, const QString &name)
{
    const QString lower = name.toLower();
    std::optional<double> best;
    thread_local const Re digits(QStringLiteral("^\\d+"));
    for (const QString &keyword : keywords) {
        const QString text = keyword.toLower().trimmed();
        double value = 0.0;
        if (text == lower) {
            value = 1.0;
        } else if (text.startsWith(lower + QLatin1Char(' '))) {
            const auto number = digits.match(text.mid(lower.size() + 1).trimmed());
            value = number.hasMatch() ? boundedInt(number.captured(0), 1, dice::kMaxFlatValue) : 1.0;
        } else {
            continue;
        }
        // value_or seeds the maximum with the first match, so the result is never the 0.0
        // placeholder.
        best = std::max(best.value_or(value), value);
    }
    return best;
}

// A keyword counts only if it contains "hit" or "wound" somewhere. "1s and 2s" is tested before
// "1s" because the shorter form is a prefix of the longer. Levels are 1 to 4, with "fish for crit"
// highest, and the maximum across all keywords is returned; unrecognised text scores 0.
int MathhammerKeywords::weaponRerollLevel(const QStringList &keywords, bool forHits)
{
    int level = 0;
    for (const QString &keyword : keywords) {
        const QString text = keyword.toLower();
        if (!text.contains(forHits ? QLatin1String("hit") : QLatin1String("wound")))
            continue;
        int value = 0;
        if (text.startsWith(QLatin1String("reroll 1s and 2s")))
            value = 2;
        else if (text.startsWith(QLatin1String("reroll 1s")))
            value = 1;
        else if (text.startsWith(QLatin1String("reroll all")))
            value = 3;
        else if (text.startsWith(QLatin1String("fish for crit")))
            value = 4;
        level = std::max(level, value);
    }
    return level;
}

StageCounts MathhammerKeywords::stageCounts(const QStringList &keywords, const QString &name)
{
    // One compiled pattern per name and thread: worker threads never share a cache.
    thread_local QHash<QString, Re> stageCountRegexCache;
    auto it = stageCountRegexCache.find(name);
    if (it == stageCountRegexCache.end()) {
        // The name is escaped, so any regex characters in it are matched literally.
        it = stageCountRegexCache.insert(name,
            Re(QLatin1Char('^') + Re::escape(name)
                    + QStringLiteral("\\s*\\((hit or wound|hit|wound|both|auto)\\)(?:\\s+(\\d+))?$"),
                Re::CaseInsensitiveOption));
    }
    StageCounts counts;
    for (const QString &keyword : keywords) {
        const auto match = it->match(keyword.trimmed());
        if (!match.hasMatch())
            continue;
        // A missing trailing count means 1. Example: "Single Reroll (Both) 2" adds 2 to both hit
        // and wound.
        const int count = boundedInt(match.captured(2), 1, dice::kMaxFlatValue);
        const QString stage = match.captured(1).toLower();
        if (stage == QLatin1String("hit")) {
            counts.hit += count;
        } else if (stage == QLatin1String("wound")) {
            counts.wound += count;
        } else if (stage == QLatin1String("both")) {
            counts.hit += count;
            counts.wound += count;
        } else {
            counts.autoCount += count;
        }
    }
    return counts;
}

// Non-breaking spaces become plain spaces, and the text splits at the first colon. Example:
// "Lethal Hits: non-Vehicle/Monster" gives the head "Lethal Hits" and a negated filter on
// "Vehicle" and "Monster". Empty input, or an empty head, gives nullopt.
std::optional<QualifiedKeyword> QualifiedKeyword::parse(const QString &input)
{
    QString text = input;
    text.replace(QChar(0x00A0), QLatin1Char(' '));
    text = text.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    const QString head = (colon < 0 ? text : text.left(colon)).trimmed();
    if (head.isEmpty())
        return std::nullopt;
    QualifiedKeyword keyword;
    if (colon >= 0) {
        thread_local const Re trailing(QStringLiteral("[.;,\\s]+$"));
        thread_local const Re negatedHead(QStringLiteral("^non[-\\s]*"), Re::CaseInsensitiveOption);
        QString tail = text.mid(colon + 1).trimmed();
        tail.remove(trailing);
        const bool negated = nonPrefix().match(tail).hasMatch() || tail.toLower() == QLatin1String("non-");
        if (negated)
            tail.remove(negatedHead);
        QStringList tags;
        for (QString part : tail.split(QLatin1Char('/'))) {
            part = part.trimmed();
            // Also strips "non" from each tag after the first, so "non-A/non-B" keeps the plain
            // tag names.
            part.remove(nonPrefix());
            if (!part.isEmpty())
                tags.append(part);
        }
        // A colon followed by nothing sets no filter, so such a keyword parses like an unqualified
        // one.
        if (!tags.isEmpty() || negated)
            keyword.filter = KeywordTargetFilter{tags, negated};
    }
    const auto value = valueRegex().match(head);
    // Heads starting with "anti" are not split, so a threshold such as "Anti-Vehicle 4+" stays
    // whole in the name.
    if (value.hasMatch() && !head.toLower().startsWith(QLatin1String("anti"))) {
        keyword.name = value.captured(1).trimmed();
        keyword.value = value.captured(2);
    } else {
        keyword.name = head;
    }
    return keyword;
}

// Lowercases the text and removes runs of hyphens and spaces, so "Epic Hero", "epic-hero" and
// "EPIC HERO" all become "epichero".
QString MathhammerKeywords::normalizeTag(const QString &text)
{
    thread_local const Re runs(QStringLiteral("[-\\s\\x{00A0}]+"));
    QString lower = text.toLower();
    lower.remove(runs);
    return lower;
}

QStringList MathhammerKeywords::resolveTargetRestricted(const QStringList &keywords, const QStringList &targetKeywords)
{
    // With no colon in any keyword there is nothing to resolve, and the input list is returned
    // unchanged.
    if (std::none_of(keywords.begin(), keywords.end(), [](const QString &k) { return k.contains(QLatin1Char(':')); }))
        return keywords;
    QStringList targetTags;
    for (const QString &tag : targetKeywords)
        targetTags.append(normalizeTag(tag));
    QStringList result;
    for (const QString &keyword : keywords) {
        if (!keyword.contains(QLatin1Char(':'))) {
            result.append(keyword);
            continue;
        }
        const auto parsed = QualifiedKeyword::parse(keyword);
        if (!parsed || !parsed->filter) {
            result.append(keyword);
            continue;
        }
        const bool matches = std::any_of(parsed->filter->tags.begin(), parsed->filter->tags.end(),
            [&](const QString &tag) { return targetTags.contains(normalizeTag(tag)); });
        // A keyword is kept when some tag matches and the filter is not negated, or when no tag
        // matches and it is. Example: for target ["Vehicle"], "Lethal Hits: Vehicle" becomes
        // "Lethal Hits" and "Lethal Hits: non-Vehicle" is dropped.
        if (matches != parsed->filter->negated)
            result.append(parsed->value ? parsed->name + QLatin1Char(' ') + *parsed->value : parsed->name);
    }
    return result;
}

const QStringList &MathhammerKeywords::unitKeywords()
{
    // A function-local static, built once on first call and shared by every caller.
    static const QStringList keywords = {QStringLiteral("Infantry"), QStringLiteral("Vehicle"),
        QStringLiteral("Monster"), QStringLiteral("Character"), QStringLiteral("Titanic"), QStringLiteral("Walker"),
        QStringLiteral("Mounted"), QStringLiteral("Beast"), QStringLiteral("Swarm"), QStringLiteral("Fly"),
        QStringLiteral("Psyker"), QStringLiteral("Epic Hero"), QStringLiteral("Battleline"), QStringLiteral("Daemon"),
        QStringLiteral("Imperium"), QStringLiteral("Chaos"), QStringLiteral("Xenos")};
    return keywords;
}

const std::vector<WeaponKeywordSpec> &MathhammerKeywords::weaponKeywordTable()
{
    using V = WeaponKeywordValueType;
    using S = KeywordScope;
    // The row order here is the order weaponKeywordsFor returns its results in.
    static const std::vector<WeaponKeywordSpec> table = {
        {QStringLiteral("Lethal Hits"), V::none, S::both, true},
        {QStringLiteral("Devastating Wounds"), V::none, S::both, true},
        {QStringLiteral("Twin-Linked"), V::none, S::both, false},
        {QStringLiteral("Psychic"), V::none, S::both, false},
        {QStringLiteral("Torrent"), V::none, S::rangedOnly, false},
        {QStringLiteral("Heavy"), V::none, S::rangedOnly, false},
        {QStringLiteral("Ignores Cover"), V::none, S::rangedOnly, false},
        {QStringLiteral("Blast"), V::count, S::rangedOnly, false},
        {QStringLiteral("Rapid Fire"), V::count, S::rangedOnly, false},
        {QStringLiteral("Melta"), V::count, S::rangedOnly, false},
        {QStringLiteral("Lance"), V::none, S::meleeOnly, false},
        {QStringLiteral("Extra Attacks"), V::none, S::meleeOnly, false},
        {QStringLiteral("Cleave"), V::count, S::meleeOnly, false},
        {QStringLiteral("Sustained Hits"), V::count, S::both, true},
        {QStringLiteral("Anti"), V::antiThreshold, S::both, false},
        {QStringLiteral("Reroll Hits"), V::rerollLevel, S::both, false},
        {QStringLiteral("Reroll Wounds"), V::rerollLevel, S::both, false},
        {QStringLiteral("Single Reroll"), V::stageCount, S::both, false},
        {QStringLiteral("Flip to 6"), V::stageCount, S::both, false},
    };
    return table;
}

std::vector<WeaponKeywordSpec> MathhammerKeywords::weaponKeywordsFor(bool isRanged)
{
    std::vector<WeaponKeywordSpec> rows;
    for (const WeaponKeywordSpec &spec : weaponKeywordTable()) {
        // Rows scoped to both always pass; rangedOnly rows pass only when isRanged; rows of any
        // other scope pass only when it is false.
        if (spec.scope == KeywordScope::both || (spec.scope == KeywordScope::rangedOnly) == isRanged)
            rows.push_back(spec);
    }
    return rows;
}

// The name picks Hit or Wound. Levels 3 and any unlisted value, such as 0 or 5, give "Reroll all".
// Each output reads back through weaponRerollLevel: "Reroll 1s to Hit" gives 1, and "Fish for Crit
// Hits" gives 4.
QString MathhammerKeywords::rerollKeyword(const QString &name, int level)
{
    const QString word = name.toLower().contains(QLatin1String("hit")) ? QStringLiteral("Hit") : QStringLiteral("Wound");
    switch (level) {
    case 1:
        return QLatin1String("Reroll 1s to ") + word;
    case 2:
        return QLatin1String("Reroll 1s and 2s to ") + word;
    case 4:
        return QLatin1String("Fish for Crit ") + word + QLatin1Char('s');
    default:
        return QLatin1String("Reroll all ") + word + QLatin1Char('s');
    }
}

QString WeaponKeywordSpec::format(std::optional<int> value, std::optional<QString> antiKeyword,
    std::optional<int> stage, const QStringList &targetTags, bool targetNegated) const
{
    QString base;
    switch (valueType) {
    case WeaponKeywordValueType::none:
        base = name;
        break;
    case WeaponKeywordValueType::count:
        base = name + QLatin1Char(' ') + QString::number(value.value_or(1));
        break;
    // With both values absent this gives "Anti-Infantry 4+".
    case WeaponKeywordValueType::antiThreshold:
        base = QLatin1String("Anti-") + antiKeyword.value_or(QStringLiteral("Infantry")) + QLatin1Char(' ')
            + QString::number(value.value_or(4)) + QLatin1Char('+');
        break;
    case WeaponKeywordValueType::rerollLevel:
        base = MathhammerKeywords::rerollKeyword(name, value.value_or(1));
        break;
    case WeaponKeywordValueType::stageCount: {
        static const char *const labels[] = {"Hit", "Wound", "Both", "Hit or Wound"};
        // Stages 1 to 4 pick a label and anything else gives "None". Example: "Single Reroll" with
        // stage 3 and value 2 gives "Single Reroll (Both) 2", which stageCounts reads back as 2
        // hits and 2 wounds. "Hit or Wound" reads back as autoCount.
        const int s = stage.value_or(1);
        const QString label = s >= 1 && s <= 4 ? QLatin1String(labels[s - 1]) : QStringLiteral("None");
        base = name + QLatin1String(" (") + label + QLatin1String(") ") + QString::number(value.value_or(1));
        break;
    }
    }
    // A negated filter with no tags returns the bare base, so the negation is lost.
    if (!allowsTargetFilter || targetTags.isEmpty())
        return base;
    QStringList upper;
    for (const QString &tag : targetTags)
        upper.append(tag.toUpper());
    // Example: negated tags ["Vehicle", "Monster"] give "Lethal Hits: non-VEHICLE/MONSTER". The
    // uppercasing does not affect matching, because normalizeTag lowercases tags before comparing.
    return base + QLatin1String(": ") + (targetNegated ? QStringLiteral("non-") : QString()) + upper.join(QLatin1Char('/'));
}

} // namespace kestrine
