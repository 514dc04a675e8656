/*
 * Compares unit names as collections of words rather than as strings. Text is lower-cased and
 * split into tokens, and the tokens are deduplicated for the set comparisons. containsWord applies
 * tokenEq against a list, so the subset and decorated matchers treat a word and its plural-like
 * forms as one.
 */
#include "text_import/convergence_name_tokens.h"

#include "foundation/pattern.h"

#include <QRegularExpression>

#include <algorithm>

namespace kestrine {

namespace {

bool containsWord(const QStringList &set, const QString &token)
{
    return std::any_of(set.begin(), set.end(), [&](const QString &other) {
        return ConvergenceNameTokens::tokenEq(token, other);
    });
}

} // namespace

QStringList ConvergenceNameTokens::orderedTokens(const QString &text)
{
    // The text is lower-cased before splitting, so this ASCII class covers the letters; any other
    // character, accented ones included, separates tokens.
    static const QRegularExpression separator = compilePattern(u"[^a-z0-9]+");
    QStringList out;
    for (const QString &piece : text.toLower().split(separator)) {
        // Drops one-letter pieces, the empty pieces left by leading or trailing separators, and
        // "with": "Scouts with Long Rifles" gives scouts, long, rifles.
        if (piece.size() >= 2 && piece != u"with")
            out.append(piece);
    }
    return out;
}

QStringList ConvergenceNameTokens::tokens(const QString &text)
{
    QStringList out = orderedTokens(text);
    out.removeDuplicates();
    return out;
}

bool ConvergenceNameTokens::tokenEq(const QString &a, const QString &b)
{
    const auto endsAs = [](const QString &longer, const QString &shorter, QStringView ending) {
        // longer must be exactly shorter plus the ending: "box" and "boxes" match, but "boys" and
        // "boyz" do not, as neither is the other with an ending added.
        return longer.size() == shorter.size() + ending.size() && longer.startsWith(shorter) &&
               longer.endsWith(ending);
    };
    if (a == b)
        return true;
    for (const QStringView ending : {u"s", u"es", u"z"}) {
        if (endsAs(a, b, ending) || endsAs(b, a, ending))
            return true;
    }
    return false;
}

bool ConvergenceNameTokens::tokenSubset(const QString &a, const QString &b)
{
    const QStringList tokensA = tokens(a);
    // Without this guard an empty a would count as a subset of anything.
    if (tokensA.isEmpty())
        return false;
    const QStringList tokensB = tokens(b);
    return std::all_of(tokensA.begin(), tokensA.end(),
                       [&](const QString &t) { return containsWord(tokensB, t); });
}

bool ConvergenceNameTokens::decoratedTokenMatch(const QString &importedName,
                                                const QString &entryName,
                                                const QStringList &decorationTokens)
{
    const QStringList a = tokens(importedName);
    const QStringList b = tokens(entryName);
    if (a.isEmpty() || b.isEmpty())
        return false;
    bool sharesPlainWord = false;
    for (const QString &t : a) {
        if (containsWord(b, t)) {
            // A shared word only counts when it is not a decoration, so decorations alone never
            // make a match.
            sharesPlainWord = sharesPlainWord || !containsWord(decorationTokens, t);
        } else if (!containsWord(decorationTokens, t)) {
            return false;
        }
    }
    if (!sharesPlainWord)
        return false;
    // With decorations ["captain"], "Captain Guard" against "Guard" gives a = captain, guard and b
    // = guard. captain is a decoration, guard is shared and plain, and every word of b is in a, so
    // the result is true.
    return std::all_of(b.begin(), b.end(), [&](const QString &t) {
        return containsWord(a, t) || containsWord(decorationTokens, t);
    });
}

} // namespace kestrine
