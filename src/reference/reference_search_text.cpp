#include "reference/reference_search.h"

#include "reference/reference_match_text.h"

namespace kestrine::ReferenceSearchText {

namespace {

// The plain letters of an accented one; null when the letter has no folding.
const char16_t *accentFolded(char16_t c)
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
    case u'ß':
        return u"ss";
    default:
        return nullptr;
    }
}

// Letters, digits and the blanks left by the separators.
bool isKept(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u' ';
}

} // namespace

QString normalizeForMatching(const QString &text)
{
    const QString folded = foldForMatching(text);
    QString out;
    out.reserve(folded.size());
    for (const QChar c : folded) {
        if (const char16_t *plain = accentFolded(c.unicode()))
            out.append(QString::fromUtf16(plain));
        else if (isKept(c.unicode()))
            out.append(c);
    }
    return out.trimmed();
}

int matchScore(const QString &candidate, const QString &query)
{
    if (candidate == query)
        return 3;
    return candidate.startsWith(query) ? 2 : 1;
}

} // namespace kestrine::ReferenceSearchText
