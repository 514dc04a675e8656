/*
 * Turns rules-text markup into styled runs and filters text down to the characters the display
 * fonts can show. parseRichText walks the matches of one combined pattern, emitting the unmarked
 * text between matches as unstyled runs. cleanTextForDisplay maps bullets to line breaks, drops
 * disallowed characters and trims the result.
 */
#include "foundation/text_utils.h"

#include "foundation/pattern.h"

namespace kestrine {

namespace {

const QRegularExpression &markupPattern()
{
    // Alternatives in match order: "**^^" or "^^**" pairs (captured text upper-cased, bold),
    // "[^^…^^]" (bold), "**…**" (bold), "^^…^^" (upper-cased, empty style), "_…_" (italic), and a
    // number followed by "+:" such as "3+:" (bold, after a paragraph break).
    static const QRegularExpression pattern = compilePattern(
        uR"((?:\*\*\^\^|\^\^\*\*)([^*^]+?)(?:\^\^\*\*|\*\*\^\^)|\[\^\^([^\]]+?)\^\^\]|\*\*([^*]+?)\*\*|\^\^([^^]+?)\^\^|_([^_]+?)_|(\d+\+\:))");
    return pattern;
}

// Keeps ASCII, the Latin letters from U+00C0 through U+024F, the dashes U+2010 to U+2015, the
// quotation marks U+2018 to U+201F and the minus sign U+2212.
bool keptForDisplay(char16_t u)
{
    return u <= 0x7F || (u >= 0xC0 && u <= 0x24F) || (u >= 0x2010 && u <= 0x2015) ||
           (u >= 0x2018 && u <= 0x201F) || u == 0x2212;
}

} // namespace

QList<StyledRun> TextUtils::parseRichText(const QString &input)
{
    QString text = input;
    // Each "]]" collapses to one "]" before matching, so later positions refer to the collapsed
    // text.
    text.replace(QStringLiteral("]]"), QStringLiteral("]"));

    QList<StyledRun> runs;
    qsizetype position = 0;
    auto matches = markupPattern().globalMatch(text);
    while (matches.hasNext()) {
        const auto match = matches.next();
        // Text between the previous match and this one becomes an unstyled run.
        if (match.capturedStart() > position)
            runs.append({text.mid(position, match.capturedStart() - position), std::nullopt});
        if (match.hasCaptured(1))
            runs.append({match.captured(1).toUpper(), RunStyle::bold});
        else if (match.hasCaptured(2))
            runs.append({match.captured(2), RunStyle::bold});
        else if (match.hasCaptured(3))
            runs.append({match.captured(3), RunStyle::bold});
        else if (match.hasCaptured(4))
            runs.append({match.captured(4).toUpper(), RunStyle::empty});
        else if (match.hasCaptured(5))
            runs.append({match.captured(5), RunStyle::italic});
        else {
            // Group 6 is the only alternative left here; it gets two line breaks before it so it
            // starts a new paragraph.
            runs.append({QStringLiteral("\n\n"), std::nullopt});
            runs.append({match.captured(6), RunStyle::bold});
        }
        position = match.capturedEnd();
    }
    if (position < text.size())
        runs.append({text.mid(position), std::nullopt});
    return runs;
}

QString TextUtils::cleanTextForDisplay(const QString &input)
{
    QString text = input;
    text.replace(QChar(0x25A0), QChar(u'\n'));
    text.replace(QStringLiteral(" \u00E2 "), QStringLiteral("\n"));
    QString kept;
    kept.reserve(text.size());
    for (const QChar c : std::as_const(text)) {
        if (keptForDisplay(c.unicode()))
            kept.append(c);
    }
    return trimWhiteSpace(kept);
}

} // namespace kestrine
