/*
 * Shared helpers for the list-text parsers: splitting text into lines, reading strict decimal
 * numbers, recording parse warnings, trimming pieces and matching lines against patterns with a
 * length guard.
 */
#include "text_import/list_text_support.h"

#include "foundation/errors.h"
#include "foundation/pattern.h"
#include "text_import/import_recipe.h"

namespace kestrine::detail {

void addParseWarning(ImportRecipe &recipe, QString message, std::optional<QString> unit)
{
    recipe.warnings.emplace_back(ImportStage::parse, std::move(message), std::move(unit));
}

QStringList splitTextLines(const QString &text)
{
    // Compiled once and reused; "\r\n" comes first in the alternation so a CRLF break splits once
    // instead of leaving an empty line.
    static const QRegularExpression lineBreak = compilePattern(u"\\r\\n|\\r|\\n");
    return text.split(lineBreak);
}

qint64 readListInteger(QStringView text)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    // A leading sign is rejected outright, so "+5" and "-5" both throw even though toLongLong
    // accepts them; an empty view also throws.
    if (!ok || text.isEmpty() || text.front() == u'+' || text.front() == u'-')
        throw FormatError(QStringLiteral("Invalid number: ") + quotedText(text.toString()));
    return value;
}

qint64 readCommaNumber(QStringView text)
{
    // Every comma is removed before reading, so "2,000" reads as 2000 and "2,00" reads as 200.
    return readListInteger(text.toString().remove(u','));
}

QString battleSizeForPoints(qint64 points)
{
    // Exactly 1000 points is still Incursion; 1001 is Strike Force.
    return points <= 1000 ? QStringLiteral("Incursion") : QStringLiteral("Strike Force");
}

QStringList trimmedPieces(const QStringList &pieces)
{
    QStringList out;
    for (const QString &piece : pieces) {
        QString trimmed = trimWhiteSpace(piece);
        if (!trimmed.isEmpty())
            out.append(std::move(trimmed));
    }
    return out;
}

QString quotedText(const QString &text)
{
    return u'"' + text + u'"';
}

QString trimmedGroup(const QRegularExpressionMatch &match, int group)
{
    return trimWhiteSpace(match.capturedView(group));
}

QRegularExpressionMatch matchLine(const QRegularExpression &pattern, const QString &line)
{
    // An over-long line gives a default match whose hasMatch() is false, so callers treat it as
    // unplaced.
    if (line.size() > kMaxMatchedLineLength)
        return {};
    return pattern.match(line);
}

QRegularExpression listPattern(QStringView source, bool caseless)
{
    return compilePattern(source, caseless ? QRegularExpression::CaseInsensitiveOption
                                           : QRegularExpression::NoPatternOption);
}

} // namespace kestrine::detail
