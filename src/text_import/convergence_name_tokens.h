#pragma once

#include <QString>
#include <QStringList>

// Word-level name comparison of unit convergence: tokens are runs of a-z and 0-9 of two or more
// characters other than "with"; word order, case, punctuation and one plural ending play no part.
namespace kestrine {

class ConvergenceNameTokens final
{
public:
    ConvergenceNameTokens() = delete;

    // The tokens of text in text order, repeats kept.
    [[nodiscard]] static QStringList orderedTokens(const QString &text);
    // The distinct tokens of text, in order of first appearance.
    [[nodiscard]] static QStringList tokens(const QString &text);
    // Equal, or one is the other followed by "s", "es" or "z".
    [[nodiscard]] static bool tokenEq(const QString &a, const QString &b);
    // Every token of a is the same word as some token of b; false when a has no token.
    [[nodiscard]] static bool tokenSubset(const QString &a, const QString &b);
    // The names share a word outside the decoration tokens, and every word only one of them has is
    // a decoration (a word of the unit's own name).
    [[nodiscard]] static bool decoratedTokenMatch(const QString &importedName,
                                                  const QString &entryName,
                                                  const QStringList &decorationTokens);
};

} // namespace kestrine
