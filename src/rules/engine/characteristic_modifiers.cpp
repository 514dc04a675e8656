/*
 * Applies one profile modifier to a profile, either by adding an annotation to the profile's name
 * or by rewriting the text value of one characteristic through append, increment, decrement, set
 * or replace. applyToProfile chooses between the two by the modifier's field. handleCharacteristic
 * finds the characteristic whose typeId equals that field, then picks a helper by the modifier
 * type and by the characteristic's name, with special handling for WS/BS and for Keywords. Values
 * are strings, so the helpers parse a leading number, keep any trailing part from the first double
 * quote on, and treat values starting with 'D' as dice expressions. Appends that would repeat a
 * token are counted in suppressedDuplicateAppends, and a later keyword removal can use up those
 * counts.
 */
#include "rules/engine/profile_modifier_service.h"

#include "rules/engine/rules_logging.h"

#include <QRegularExpression>

namespace kestrine {

namespace {

// Trims before parsing, so " 3" reads as 3; unparsable text gives nullopt instead of 0, which lets
// callers tell a real "0" apart from a failure.
std::optional<int> readInt(const QString &text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

// Sums "a, +b" and "a+b" pairs, so "2, +1" gives 3 and "4+2" gives 6, and a half that does not
// parse counts as 0. An unparsable whole part logs a warning and yields 0, and empty input yields
// 0 without a warning.
int extractNumericValue(const QString &text)
{
    if (text.isEmpty())
        return 0;
    // The part from the first double quote on is left for extractSuffix, so "12\"" reads as 12.
    const qsizetype inch = text.indexOf(u'"');
    const QString part = inch < 0 ? text : text.left(inch);
    if (part.contains(QStringLiteral(", "))) {
        const QStringList pieces = part.split(QStringLiteral(", "));
        // Only exactly two pieces are summed; "1, 2, 3" falls through to whole-number parsing,
        // which fails and gives 0.
        if (pieces.size() == 2)
            return readInt(pieces[0]).value_or(0) + readInt(QString(pieces[1]).remove(u'+')).value_or(0);
    }
    if (part.contains(u'+')) {
        const QStringList pieces = part.split(u'+');
        if (pieces.size() == 2)
            return readInt(pieces[0]).value_or(0) + readInt(pieces[1]).value_or(0);
    }
    const auto whole = readInt(part);
    if ((!whole || *whole == 0) && part != u"0" && !part.trimmed().isEmpty()) {
        qCWarning(lcRules).noquote() << u"ProfileModifierService: Failed to parse \""_qs + part + u'"';
        return 0;
    }
    return whole.value_or(0);
}

// Everything from the first double quote onward, so "12\"" gives "\""; there is no suffix when the
// text has no quote.
QString extractSuffix(const QString &text)
{
    const qsizetype inch = text.indexOf(u'"');
    return inch < 0 ? QString() : text.mid(inch);
}

// Splits on any comma, drops blank pieces and rejoins with ", ", so "A,, B ,C" becomes "A, B, C".
QString normalizeKeywordList(const QString &text)
{
    QStringList pieces;
    for (const QString &piece : text.split(u',')) {
        const QString trimmed = piece.trimmed();
        if (!trimmed.isEmpty())
            pieces << trimmed;
    }
    return pieces.join(QStringLiteral(", "));
}

// Splits only on comma-space, unlike normalizeKeywordList, which splits on any comma.
QStringList commaItems(const QString &text)
{
    QStringList items;
    for (const QString &piece : text.split(QStringLiteral(", "))) {
        const QString trimmed = piece.trimmed();
        if (!trimmed.isEmpty())
            items << trimmed;
    }
    return items;
}

bool isKeywords(const Characteristic &characteristic)
{
    return characteristic.name == u"Keywords";
}

void applyIncrement(Characteristic &c, int amount)
{
    const QString &text = c.value;
    // Dice values take a "+n" bonus: "D6" plus 2 gives "D6+2" and "D6+1" plus 2 gives "D6+3"; a
    // dice value with several '+' is left unchanged.
    if (text.startsWith(u'D')) {
        if (text.contains(u'+')) {
            const QStringList pieces = text.split(u'+');
            if (pieces.size() != 2)
                return;
            c.value = pieces[0] + u'+' + QString::number(amount + readInt(pieces[1]).value_or(0));
        } else {
            c.value = text + u'+' + QString::number(amount);
        }
        return;
    }
    if (text.isEmpty()) {
        qCWarning(lcRules).noquote() << u"ProfileModifierService: Current value is empty for "_qs + c.name
                + QStringLiteral(", treating as 0");
        c.value = QString::number(amount);
        return;
    }
    const int n = extractNumericValue(text);
    const QString suffix = extractSuffix(text);
    // The parse is accepted when it gave a nonzero number, when the text is exactly "0", or when
    // only quotes and spaces remain, so "\"" plus 3 becomes "3\"".
    if (n != 0 || text == u"0" || QString(text).remove(u'"').trimmed().isEmpty()) {
        c.value = QString::number(amount + n) + suffix;
        return;
    }
    qCWarning(lcRules).noquote() << u"ProfileModifierService: Failed to parse \""_qs + text + QStringLiteral("\" for ")
            + c.name + QStringLiteral(", attempting fallback");
    // Fallback: strips the suffix and parses again; if that also fails, the result is the amount
    // followed by the suffix.
    QString stripped = text;
    if (!suffix.isEmpty())
        stripped.chop(suffix.size());
    const auto fallback = readInt(stripped.trimmed());
    int value = amount;
    if (fallback && *fallback != 0)
        value += *fallback;
    else
        qCWarning(lcRules).noquote() << u"ProfileModifierService: Fallback parse also failed for "_qs + c.name;
    c.value = QString::number(value) + suffix;
}

// "3+" is read as 3 and an unreadable value as 6; the result is clamped to 2..6 and the '+' is put
// back. "3+" incremented by 2 gives "5+", and decremented by 2 it gives 1, clamped to "2+".
void applyWsBs(Characteristic &c, int amount, bool increment)
{
    const int current = readInt(QString(c.value).remove(u'+')).value_or(6);
    const int result = std::clamp(increment ? current + amount : current - amount, 2, 6);
    c.value = QString::number(result) + u'+';
}

// A "+0" appended to a dice value is always added as is. Otherwise repeats inside the appended
// text collapse first, and items already present are counted instead of added: "A, B" plus "B, C"
// becomes "A, B, C", counts B once and marks C modified.
void applyAppend(Characteristic &c, const QString &appended)
{
    if (c.value.startsWith(u'D') && appended == u"+0") {
        c.value += QStringLiteral("+0");
        return;
    }
    if (c.value.isEmpty()) {
        c.value = appended;
        return;
    }
    const QStringList present = commaItems(c.value);
    QStringList incoming;
    for (const QString &item : commaItems(appended)) {
        if (!incoming.contains(item))
            incoming << item;
    }
    QStringList added;
    for (const QString &item : incoming) {
        if (present.contains(item))
            ++c.suppressedDuplicateAppends[item];
        else
            added << item;
    }
    if (added.isEmpty())
        return;
    c.value += QStringLiteral(", ") + added.join(QStringLiteral(", "));
    for (const QString &item : added)
        c.markTokenModified(item);
}

void applyKeywordReplace(Characteristic &c, const Modifier &modifier)
{
    if (!modifier.arg || modifier.arg->isEmpty())
        return;
    const QString &find = *modifier.arg;
    const QString &replacement = modifier.value;
    std::vector<qsizetype> occurrences;
    // Collects non-overlapping occurrences, left to right, of the arg text.
    for (qsizetype at = c.value.indexOf(find); at >= 0; at = c.value.indexOf(find, at + find.size()))
        occurrences.push_back(at);
    const int count = int(occurrences.size());
    const QString countKey = normalizeKeywordList(find);
    // For a removal of a token that earlier appends suppressed: with no position, every suppressed
    // count is dropped and the real occurrences are still removed. With position -1, or a position
    // past the real occurrences but within count plus suppressed, one suppressed copy is used up
    // and the text is left alone. Example: count 1, suppressed 2, position 3 lowers suppressed to
    // 1.
    if (replacement.isEmpty() && c.suppressedDuplicateAppends.value(countKey) > 0) {
        const int suppressed = c.suppressedDuplicateAppends.value(countKey);
        if (!modifier.position) {
            c.suppressedDuplicateAppends.remove(countKey);
        } else if (*modifier.position == -1
                   || (*modifier.position > count && *modifier.position <= count + suppressed)) {
            if (suppressed - 1 <= 0)
                c.suppressedDuplicateAppends.remove(countKey);
            else
                c.suppressedDuplicateAppends[countKey] = suppressed - 1;
            return;
        }
    }
    if (occurrences.empty())
        return;
    std::vector<qsizetype> chosen;
    // Position -1 picks the last occurrence and 1..count picks that one; any other position
    // changes nothing.
    if (modifier.position) {
        const int position = *modifier.position;
        if (position == -1)
            chosen.push_back(occurrences.back());
        else if (position >= 1 && position <= count)
            chosen.push_back(occurrences[position - 1]);
        else
            return;
    } else {
        chosen = occurrences;
    }
    // Replaces from the end backwards, so earlier offsets stay valid while lengths change.
    for (auto it = chosen.rbegin(); it != chosen.rend(); ++it)
        c.value.replace(*it, find.size(), replacement);
    // Clears the empty slots that removals leave, such as ", , ".
    c.value = normalizeKeywordList(c.value);
    if (!replacement.isEmpty())
        c.markTokenModified(replacement);
}

// "Squad (A)" with annotation "B" becomes "Squad (A, B)", and a name without a trailing
// parenthesis gets " (B)". An annotation already found among the pieces of the last parenthesis
// leaves both the name and isModified unchanged.
void handleAnnotation(Profile &profile, const Modifier &modifier)
{
    const QString &annotation = modifier.value;
    const QString separator = modifier.join.value_or(QStringLiteral(", "));
    if (profile.name.contains(u'(') && profile.name.endsWith(u')')) {
        const qsizetype open = profile.name.lastIndexOf(u'(');
        const QString base = profile.name.left(open).trimmed();
        const QString inside = profile.name.mid(open + 1, profile.name.size() - open - 2);
        for (const QString &piece : inside.split(separator)) {
            if (piece.trimmed() == annotation)
                return;
        }
        profile.name = base + QStringLiteral(" (") + inside + separator + annotation + u')';
    } else {
        profile.name = profile.name + QStringLiteral(" (") + annotation + u')';
    }
    profile.isModified = true;
}

void handleCharacteristic(Profile &profile, const Modifier &modifier)
{
    const auto found = std::find_if(profile.characteristics.begin(), profile.characteristics.end(),
                                    [&modifier](const Characteristic &c) { return c.typeId == modifier.field; });
    // A missing or unnamed characteristic only logs a warning; a value containing the
    // skipIfPresent text is skipped without one.
    if (found == profile.characteristics.end() || found->name.isEmpty()) {
        qCWarning(lcRules).noquote() << u"ProfileModifierService: Could not find characteristic with typeId "_qs
                + modifier.field + QStringLiteral(" in ") + profile.name;
        return;
    }
    Characteristic &c = *found;
    if (modifier.skipIfPresent && !modifier.skipIfPresent->isEmpty() && c.value.contains(*modifier.skipIfPresent))
        return;
    const QString &type = modifier.type;
    const bool wsBs = c.name == u"WS" || c.name == u"BS";
    if (type == u"append") {
        applyAppend(c, modifier.value);
    } else if (type == u"increment" || type == u"decrement") {
        const int amount = readInt(modifier.value).value_or(0);
        if (wsBs)
            applyWsBs(c, amount, type == u"increment");
        else if (type == u"increment")
            applyIncrement(c, amount);
        else
            c.value = QString::number(extractNumericValue(c.value) - amount) + extractSuffix(c.value);
    } else if (type == u"set") {
        c.value = modifier.value;
        if (isKeywords(c)) {
            // Each piece of the new value, split on commas and not trimmed, is marked as modified.
            for (const QString &piece : modifier.value.split(u','))
                c.markTokenModified(piece);
        }
    } else if (type == u"replace") {
        if (isKeywords(c)) {
            applyKeywordReplace(c, modifier);
        } else if (!(modifier.arg && !modifier.arg->isEmpty() && *modifier.arg != c.value)
                   && !modifier.value.isEmpty()) {
            c.value = modifier.value;
            c.markTokenModified(modifier.value);
        }
    } else {
        // Returns before the flags below, so an unsupported type leaves the profile unmarked.
        qCWarning(lcRules).noquote() << u"ProfileModifierService: Unsupported modifier type "_qs + type;
        return;
    }
    // Set for every supported type, even when its helper left the value unchanged.
    c.isModified = true;
    profile.isModified = true;
}

} // namespace

void ProfileModifierService::applyToProfile(Profile &profile, const Modifier &modifier)
{
    // The field "annotation" targets the name; any other field is taken as a characteristic
    // typeId.
    if (modifier.field == u"annotation")
        handleAnnotation(profile, modifier);
    else
        handleCharacteristic(profile, modifier);
}

} // namespace kestrine
