/*
 * Rewrites catalogue text for display and matching. `normalizeGlyphs` drops variation selectors,
 * folds square glyphs to two symbols and turns `ins` tags into bold markers, with `insTagLength`
 * recognising the tags. `restoreFlattenedBullets` breaks inline " - " lists back into lines. The
 * two fold functions replace look-alike apostrophes and dashes with their ASCII forms; every
 * function returns new text and keeps no state.
 */
#include "gamedata/catalog_text_utils.h"

namespace kestrine::CatalogTextUtils {

namespace {

bool isBlank(QChar c)
{
    // Counts U+FEFF as blank alongside Unicode whitespace, so it may appear inside a tag.
    return c.isSpace() || c == QChar(0xFEFF);
}

// Length of an `ins` tag (`<ins>`, `</ ins >`, any case) starting at `start`, or 0.
qsizetype insTagLength(const QString &text, qsizetype start)
{
    const qsizetype size = text.size();
    // Scanning starts after the '<' at `start`. For "</ ins >" at 0, the '/' moves i to 2, a blank
    // to 3, "ins" to 6 and a blank to 7, and the '>' gives a length of 8.
    qsizetype i = start + 1;
    auto skipBlanks = [&] {
        while (i < size && isBlank(text.at(i)))
            ++i;
    };
    skipBlanks();
    if (i < size && text.at(i) == u'/')
        ++i;
    skipBlanks();
    // The bounds test stops `mid` from running past the end; a tail shorter than three characters
    // means no tag.
    if (i + 3 > size || QStringView(text).mid(i, 3).compare(u"ins", Qt::CaseInsensitive) != 0)
        return 0;
    i += 3;
    skipBlanks();
    if (i >= size || text.at(i) != u'>')
        return 0;
    return i + 1 - start;
}

} // namespace

QString normalizeGlyphs(const QString &text)
{
    if (text.isEmpty())
        return text;
    // A first pass looks for any character the rewrite would touch; without one the input is
    // returned as is and no new string is built. Any '<' forces the second pass even when no tag
    // follows it.
    bool needsWork = false;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'<' || u == 0xFE0F || u == u'▪' || u == u'◾' || u == u'◼' || u == u'⬛' ||
            u == u'▫' || u == u'◽' || u == u'◻' || u == u'⬜') {
            needsWork = true;
            break;
        }
    }
    if (!needsWork)
        return text;

    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text.at(i).unicode();
        switch (u) {
        case 0xFE0F:
            break;
        case u'▪':
        case u'◾':
        case u'◼':
        case u'⬛':
            result.append(u'■');
            break;
        case u'▫':
        case u'◽':
        case u'◻':
        case u'⬜':
            result.append(u'◦');
            break;
        case u'<': {
            const qsizetype length = insTagLength(text, i);
            if (length > 0) {
                result.append(u"**");
                // Skips the rest of the tag; the loop's ++i then lands on the character after '>'.
                i += length - 1;
            } else {
                result.append(u'<');
            }
            break;
        }
        default:
            result.append(QChar(u));
        }
    }
    return result;
}

QString restoreFlattenedBullets(const QString &text)
{
    if (!text.contains(u" - "))
        return text;
    QString result;
    result.reserve(text.size());
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        // A bullet needs a character before it (':' or '.') and one after the " - " to test, hence
        // i > 0 and i + 3 < size.
        const bool bullet = i > 0 && i + 3 < size && text.at(i) == u' ' && text.at(i + 1) == u'-' &&
                            text.at(i + 2) == u' ' &&
                            (text.at(i - 1) == u':' || text.at(i - 1) == u'.');
        if (bullet) {
            const char16_t next = text.at(i + 3).unicode();
            if ((next >= u'A' && next <= u'Z') || next == u'*' || next == u'^' || next == u'+' ||
                next == u'[') {
                result.append(u"\n- ");
                // Together with the loop's ++i, this consumes the space, dash and space, so "Roll:
                // - Hit" becomes "Roll:\n- Hit".
                i += 2;
                continue;
            }
        }
        result.append(text.at(i));
    }
    return result;
}

QString foldApostrophes(const QString &text)
{
    QString result = text;
    for (QChar &c : result) {
        const char16_t u = c.unicode();
        if (u == 0x2018 || u == 0x2019 || u == 0x02BC)
            c = u'\'';
    }
    return result;
}

QString foldDashes(const QString &text)
{
    QString result = text;
    for (QChar &c : result) {
        const char16_t u = c.unicode();
        if ((u >= 0x2010 && u <= 0x2015) || u == 0x2212)
            c = u'-';
    }
    return result;
}

} // namespace kestrine::CatalogTextUtils
