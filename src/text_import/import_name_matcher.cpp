/*
 * Scores how closely two names match by turning each into a comparison key and climbing a fixed
 * ladder from exact equality down to a bounded edit distance. normalize builds the key, score
 * tries each rung in turn and returns at the first that holds, and levenshtein is reached only
 * when no equality, plural, prefix or substring rung applies.
 */
#include "text_import/import_name_matcher.h"

#include "foundation/pattern.h"

#include <QRegularExpression>

#include <algorithm>
#include <vector>

namespace kestrine {

namespace {

// The folded form of a lower-cased character, 0 for a character that folds to nothing, or the
// character itself.
char32_t fold(char32_t c)
{
    // Characters not listed pass through unchanged, so an unlisted accented letter is later
    // dropped by the a-z/0-9 filter in normalize rather than folded.
    switch (c) {
    case U'á':
    case U'à':
    case U'â':
    case U'ä':
    case U'ã':
    case U'å':
        return U'a';
    case U'é':
    case U'è':
    case U'ê':
    case U'ë':
        return U'e';
    case U'í':
    case U'ì':
    case U'î':
    case U'ï':
        return U'i';
    case U'ó':
    case U'ò':
    case U'ô':
    case U'ö':
    case U'õ':
        return U'o';
    case U'ú':
    case U'ù':
    case U'û':
    case U'ü':
        return U'u';
    case U'ý':
    case U'ÿ':
        return U'y';
    case U'ñ':
        return U'n';
    case U'ç':
        return U'c';
    // Curly quotes fold to 0, which fails the a-z/0-9 filter, so they vanish from the key.
    case U'’':
    case U'‘':
    case U'“':
    case U'”':
        return 0;
    default:
        return c;
    }
}

} // namespace

QString ImportNameMatcher::normalize(const QString &text)
{
    static const QRegularExpression withWord = compilePattern(u"\\bwith\\b");
    QString s = text.toLower();
    // The "&" must be replaced before the character filter, which would otherwise drop it: "Bolt &
    // Chain" becomes "boltandchain".
    s.replace(u'&', QStringLiteral(" and "));
    s.replace(QStringLiteral("armour"), QStringLiteral("armor"));
    // The word boundaries leave "without" alone while a standalone "with" becomes "w".
    s.replace(withWord, QStringLiteral("w"));
    QString key;
    key.reserve(s.size());
    // Walking code points lets fold see characters beyond one UTF-16 unit; only a-z and 0-9 are
    // appended, so the char16_t cast never truncates.
    for (const char32_t c : s.toUcs4()) {
        const char32_t f = fold(c);
        if ((f >= U'a' && f <= U'z') || (f >= U'0' && f <= U'9'))
            key.append(QChar(char16_t(f)));
    }
    return key;
}

bool ImportNameMatcher::isPluralVariant(const QString &a, const QString &b)
{
    const auto pluralOf = [](const QString &longer, const QString &shorter) {
        // Only the suffixes "s" and "es" count: "box"/"boxes" qualify, an irregular plural does
        // not.
        return longer == shorter + u's' || longer == shorter + QStringLiteral("es");
    };
    return pluralOf(a, b) || pluralOf(b, a);
}

int ImportNameMatcher::levenshtein(const QString &a, const QString &b, int k)
{
    // The length difference is a lower bound on the distance, so a larger gap is rejected before
    // any table is built.
    if (std::abs(a.size() - b.size()) > k)
        return -1;
    std::vector<int> previous(b.size() + 1);
    std::vector<int> current(b.size() + 1);
    for (qsizetype j = 0; j <= b.size(); ++j)
        previous[j] = int(j);
    // Two rolling rows keep memory at b.size()+1 ints instead of a full table.
    for (qsizetype i = 1; i <= a.size(); ++i) {
        current[0] = int(i);
        int rowMin = current[0];
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const int cost = a[i - 1] == b[j - 1] ? 0 : 1;
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + cost});
            rowMin = std::min(rowMin, current[j]);
        }
        // No cell of a later row can be smaller than this row's minimum, so once the whole row
        // exceeds k the final distance must too.
        if (rowMin > k)
            return -1;
        std::swap(previous, current);
    }
    const int distance = previous[b.size()];
    return distance > k ? -1 : distance;
}

int ImportNameMatcher::score(const QString &a, const QString &b)
{
    // Raw equality is tested before normalizing, so identical texts score 100 even when their key
    // would be empty.
    if (a == b)
        return 100;
    const QString ka = normalize(a);
    const QString kb = normalize(b);
    // Differing texts whose key has no letters or digits match nothing.
    if (ka.isEmpty() || kb.isEmpty())
        return 0;
    if (ka == kb)
        return 95;
    if (isPluralVariant(ka, kb))
        return 90;
    if (kb.startsWith(ka) || ka.startsWith(kb))
        return 75;
    if (kb.contains(ka) || ka.contains(kb))
        return 65;
    // Keys shorter than 10 allow one edit, longer keys two; the near score is 60+k-d, e.g. length
    // 12 at distance 1 gives 61 and length 5 at distance 1 gives 60.
    const int k = std::min(ka.size(), kb.size()) < 10 ? 1 : 2;
    const int d = levenshtein(ka, kb, k);
    return d < 0 ? 0 : 60 + k - d;
}

} // namespace kestrine
