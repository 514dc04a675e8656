/*
 * Defines the text normalisation and scoring that both the cache builder and the search apply, so
 * that names and queries compare in the same folded, symbol-free form. The helpers classify one
 * UTF-16 unit at a time.
 */
#include "reference/reference_search.h"

namespace kestrine::ReferenceSearchText {

namespace {

bool isDash(char16_t c)
{
    return (c >= 0x2010 && c <= 0x2015) || c == 0x2212;
}

bool isApostrophe(char16_t c)
{
    return c == u'\'' || c == 0x2018 || c == 0x2019;
}

bool isSeparator(QChar c)
{
    return c == u'-' || c == u'_' || c == u'.' || c.isSpace() || c.unicode() == 0xFEFF;
}

// The plain letters of an accented one; null when the letter has no folding.
const char16_t *folded(char16_t c)
{
    switch (c) {
    case u'ô': case u'ò': case u'ó': case u'õ': case u'ö': case u'ø': case u'ō': case u'º':
        return u"o";
    case u'â': case u'à': case u'á': case u'ã': case u'ä': case u'å': case u'ā': case u'ă':
        return u"a";
    case u'ê': case u'è': case u'é': case u'ë': case u'ē': case u'ė':
        return u"e";
    case u'î': case u'ì': case u'í': case u'ï': case u'ī':
        return u"i";
    case u'û': case u'ù': case u'ú': case u'ü': case u'ū':
        return u"u";
    case u'ç': case u'ć': case u'č':
        return u"c";
    case u'ñ': case u'ň':
        return u"n";
    // The only folding that yields two letters, so the output can outgrow the reserved size.
    case u'ß':
        return u"ss";
    default:
        return nullptr;
    }
}

bool isKept(char16_t c)
{
    // Only ASCII letters and digits survive; accented letters without a folding, and other
    // scripts, are dropped entirely.
    return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
}

} // namespace

QString normalizeForMatching(const QString &text)
{
    const QString lower = text.toLower();
    QString out;
    out.reserve(lower.size());
    // A run of separators becomes one blank; a dropped symbol ends the run, an apostrophe does not.
    bool inRun = false;
    for (const QChar c : lower) {
        // Dashes become a hyphen first, so that they then count as separators.
        const char16_t code = isDash(c.unicode()) ? u'-' : c.unicode();
        if (isApostrophe(code))
            continue;
        if (isSeparator(QChar(code))) {
            if (!inRun)
                out.append(u' ');
            inRun = true;
            continue;
        }
        inRun = false;
        if (const char16_t *plain = folded(code))
            out.append(QString::fromUtf16(plain));
        else if (isKept(code))
            out.append(QChar(code));
    }
    // Trimming removes the blank left by leading or trailing separators. Example: "Space-Marines'
    // Chapter" gives "space marines chapter", while "a ! b" gives "a  b" with two blanks, because
    // the dropped ! ends the first run.
    return out.trimmed();
}

// Example: the candidate "hive tyrant" scores 3 for the query "hive tyrant", 2 for "hive" and 1
// for "tyrant".
int matchScore(const QString &candidate, const QString &query)
{
    if (candidate == query)
        return 3;
    return candidate.startsWith(query) ? 2 : 1;
}

} // namespace kestrine::ReferenceSearchText
