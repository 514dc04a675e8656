/*
 * Validates and normalizes text typed for a weapon characteristic, keyed by its short name.
 * validate returns a user-facing message or none, and process rewrites accepted text into stored
 * form. editorStartText and formatRangeDisplay convert Range between its stored text with an inch
 * mark and the bare number shown while editing. Names not listed here only have to be non-empty.
 */
#include "calculator/mathhammer_characteristic_edits.h"

#include <QRegularExpression>

namespace kestrine::characteristic_edits {

namespace {

// Decimal digits with an optional sign; none when the text is no integer or does not fit.
std::optional<qint64> integerOf(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^[+-]?[0-9]+$"));
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    // The pattern admits long digit runs, so toLongLong's ok flag is what rejects overflow: twenty
    // nines give none.
    const qint64 value = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

bool integerIn(const QString &text, qint64 low, qint64 high)
{
    const std::optional<qint64> value = integerOf(text);
    return value && *value >= low && *value <= high;
}

// Digits that do not fit count as out of every range.
bool digitsIn(const QString &digits, qint64 low, qint64 high)
{
    bool ok = false;
    const qint64 value = digits.toLongLong(&ok);
    return ok && value >= low && value <= high;
}

std::optional<QString> validateDice(const QString &text, const QString &label)
{
    // Only uppercase D matches, with an optional count and an optional +modifier. "2D6+3" passes;
    // "d6" falls through to the integer check and fails.
    static const QRegularExpression dice(QStringLiteral("^([0-9]*)D([0-9]+)(\\+[0-9]+)?$"));
    const QRegularExpressionMatch match = dice.match(text);
    if (match.hasMatch()) {
        // Sides must be 1 to 20: "D0" and "D30" fail here. The count before D is not
        // range-checked.
        if (!digitsIn(match.captured(2), 1, 20))
            return label + QStringLiteral(": Die sides must be between 1 and 20 (e.g., D6, D3, D12)");
        if (match.hasCaptured(3) && !match.captured(3).isEmpty() && !digitsIn(match.captured(3).mid(1), 1, 20))
            return label + QStringLiteral(": Modifier must be between +1 and +20");
        return std::nullopt;
    }
    // A plain integer from 1 to 40, such as "7", is also accepted.
    if (integerIn(text, 1, 40))
        return std::nullopt;
    return label + QStringLiteral(" must be an integer between 1 and 40, or dice notation (e.g., D6+2, 2D6, D3)");
}

QString firstDigits(const QString &text)
{
    static const QRegularExpression digits(QStringLiteral("[0-9]+"));
    const QRegularExpressionMatch match = digits.match(text);
    return match.hasMatch() ? match.captured(0) : QString();
}

QString withoutQuotes(const QString &text)
{
    QString copy = text;
    return copy.remove(QLatin1Char('"')).trimmed();
}

} // namespace

std::optional<QString> validate(const QString &name, const QString &text)
{
    if (name == u"A")
        return validateDice(text, QStringLiteral("A (Attacks)"));
    if (name == u"D")
        return validateDice(text, QStringLiteral("D (Damage)"));
    if (name == u"WS" || name == u"BS") {
        static const QRegularExpression skill(QStringLiteral("^([2-6])(\\+)?$"));
        if (skill.match(text).hasMatch())
            return std::nullopt;
        return name + QStringLiteral(" must be 2+, 3+, 4+, 5+, 6+ or just 2-6");
    }
    if (name == u"S")
        return integerIn(text, 1, 40) ? std::nullopt
                                      : std::optional<QString>(QStringLiteral("S (Strength) must be an integer between 1 and 40"));
    if (name == u"AP")
        return integerIn(text, -40, 40) ? std::nullopt
                                        : std::optional<QString>(QStringLiteral("AP must be an integer between -40 and 40"));
    if (name == u"Range") {
        const QString trimmed = text.trimmed();
        // "Melee" is accepted in any case. Otherwise quotes are stripped, so 24 with an inch mark
        // passes as 24.
        if (trimmed.compare(QStringLiteral("melee"), Qt::CaseInsensitive) == 0 || integerIn(withoutQuotes(trimmed), 1, 99))
            return std::nullopt;
        return QStringLiteral("Range must be an integer between 1 and 99 (inches), or \"Melee\"");
    }
    // An empty value is rejected here, but a value that is only spaces is accepted.
    if (text.isEmpty())
        return QStringLiteral("Value cannot be empty");
    return std::nullopt;
}

QString process(const QString &name, const QString &text)
{
    if (name == u"WS" || name == u"BS")
        return text.size() == 1 ? text + QStringLiteral("+") : text;
    if (name == u"AP") {
        const std::optional<qint64> value = integerOf(text);
        // A positive AP is stored negated: "2" becomes "-2". Zero and negatives stay as typed.
        return value && *value > 0 ? QString::number(-*value) : text;
    }
    if (name == u"Range") {
        const QString trimmed = text.trimmed();
        if (trimmed.compare(QStringLiteral("melee"), Qt::CaseInsensitive) == 0)
            return QStringLiteral("Melee");
        const std::optional<qint64> inches = integerOf(withoutQuotes(trimmed));
        // An integer range gets an inch mark, so "24" becomes 24 with a trailing quote; other text
        // is kept as typed.
        return inches ? QString::number(*inches) + QStringLiteral("\"") : text;
    }
    return text;
}

QString editorStartText(const QString &name, const QString &current)
{
    if (name != u"Range" || current.toLower() == u"melee")
        return current;
    // The editor starts on the first digit run, so a stored 24 with an inch mark opens as "24".
    const QString digits = firstDigits(current);
    return digits.isEmpty() ? current : digits;
}

QString formatRangeDisplay(const QString &value)
{
    const QString trimmed = value.trimmed();
    if (trimmed.isEmpty())
        return trimmed;
    if (trimmed.toLower() == u"melee")
        return QStringLiteral("Melee");
    const QString digits = firstDigits(trimmed);
    // The first digit run gets an inch mark: "12 inches" shows as 12 with a quote. Text without
    // digits is shown trimmed.
    return digits.isEmpty() ? trimmed : digits + QStringLiteral("\"");
}

} // namespace kestrine::characteristic_edits
