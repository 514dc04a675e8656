/*
 * Turns raw reference text into display text and matching keys. cleanReferenceText is the base
 * step: escaped breaks become real, known tags become breaks or bullets, all other tags are
 * stripped, entities are decoded and blank-line runs are collapsed, in that order.
 * normalizeDetachmentName runs it first and then reduces a name to an order-free key. Regular
 * expressions come from a per-thread cache.
 */
#include "reference/reference_text_normalizer.h"

#include "foundation/pattern.h"
#include "gamedata/catalog_text_utils.h"
#include "reference/reference_tables.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace kestrine {

namespace {

// The cache is keyed by the literal's address, not its text. The case flag passed on the first
// call for a literal is therefore the one kept for every later call with it.
const QRegularExpression &pattern(const char16_t *text, bool caseInsensitive = false)
{
    // One compiled expression per pattern text, compiled on first use in each thread.
    thread_local QHash<const char16_t *, QRegularExpression> compiled;
    auto found = compiled.find(text);
    if (found == compiled.end())
        found = compiled.insert(text, compilePattern(text, caseInsensitive ? QRegularExpression::CaseInsensitiveOption
                                                                             : QRegularExpression::NoPatternOption));
    return *found;
}

QString replaced(QString text, const char16_t *expression, const QString &with, bool caseInsensitive = true)
{
    return text.replace(pattern(expression, caseInsensitive), with);
}

} // namespace

QString cleanReferenceText(const std::optional<QString> &text, bool keepBold)
{
    if (!text)
        return {};
    QString s = CatalogTextUtils::normalizeGlyphs(*text);
    // The two-character pair is replaced first; otherwise the "\\n" step would leave a stray "\\r"
    // in front of each break.
    s.replace(QStringLiteral("\\r\\n"), QStringLiteral("\n"));
    s.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
    s.replace(QStringLiteral("\\t"), QStringLiteral(" "));
    s.replace(QStringLiteral("/n"), QStringLiteral("\n"));
    s.replace(QStringLiteral("&#x20;"), QStringLiteral(" "));
    if (keepBold) {
        // Opening and closing b, strong and u tags each become "**", so "<b>Hit</b>" gives
        // "**Hit**". Without keepBold every asterisk is dropped, and the tags are later stripped
        // by the general tag rule.
        s = replaced(s, u"<\\s*/?\\s*(b|strong|u)\\s*>", QStringLiteral("**"));
    } else {
        s.remove(QStringLiteral("**"));
        s.remove(u'*');
    }
    // Drops a literal backslash-x escape with exactly two hex digits that does not follow a word
    // character.
    s = replaced(s, u"(?<![a-zA-Z0-9_])\\\\x[0-9A-Fa-f]{2}(?![0-9A-Fa-f])", {}, false);
    // Breaks, list and paragraph tags, and list items must be converted before the catch-all rule
    // below removes every remaining tag.
    s = replaced(s, u"<\\s*br\\s*/?\\s*>", QStringLiteral("\n"));
    s = replaced(s, u"<\\s*/?\\s*(ul|ol|p)\\s*>", QStringLiteral("\n"));
    s = replaced(s, u"<\\s*li\\s*>", QStringLiteral("\n\u2022 "));
    s = replaced(s, u"<\\s*/\\s*li\\s*>", {});
    s = replaced(s, u"<[^>]+>", {}, false);
    // Entities are decoded after tags are stripped, so an escaped "&lt;b&gt;" survives as visible
    // text instead of being removed as a tag.
    s.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    s.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    s.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    s.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    s.replace(QStringLiteral("&#39;"), QStringLiteral("'"));
    s.replace(QStringLiteral("&apos;"), QStringLiteral("'"));
    // Three or more breaks become one blank line; trailing breaks are then chopped before
    // trimming.
    s = replaced(s, u"\\n{3,}", QStringLiteral("\n\n"), false);
    while (s.endsWith(u'\n'))
        s.chop(1);
    return trimWhiteSpace(s);
}

QString normalizeDetachmentName(const std::optional<QString> &name)
{
    if (!name)
        return {};
    // Example: "Iron Hosts (Scouts), Alpha" lower-cases to "iron hosts (scouts), alpha". The parts
    // are "scouts", "iron hosts" and "alpha", sorted to "alpha iron hosts scouts". Trailing s is
    // dropped from "hosts" and "scouts", and the blanks are removed, giving "alphaironhostscout".
    const QString s = CatalogTextUtils::foldDashes(cleanReferenceText(name)).toLower();
    QStringList parts;
    QRegularExpressionMatchIterator groups = pattern(u"\\(([^)]+)\\)").globalMatch(s);
    while (groups.hasNext()) {
        const QString inner = trimWhiteSpace(groups.next().captured(1));
        if (!inner.isEmpty())
            parts.append(inner);
    }
    const QString outside = trimWhiteSpace(replaced(s, u"\\([^)]+\\)", {}, false));
    for (const QString &piece : outside.split(u',')) {
        const QString trimmed = trimWhiteSpace(piece);
        if (!trimmed.isEmpty())
            parts.append(trimmed);
    }
    // Only a name made of commas and blanks, or an empty cleaned name, has no parts; it is then
    // kept whole.
    if (parts.isEmpty())
        parts.append(s);
    std::sort(parts.begin(), parts.end());
    QStringList words = parts.join(u' ').split(u' ');
    for (QString &word : words) {
        // Every word of two or more letters ending in s loses it, so "hosts" matches "host", and
        // "chaos" also becomes "chao".
        if (word.size() >= 2 && word.endsWith(u's'))
            word.chop(1);
    }
    QString key = words.join(u' ');
    // Removes word breaks, apostrophes (straight and curly), punctuation and the 0x80 to 0x9F
    // control range, so spacing and separators never affect a match.
    key.removeIf([](QChar c) {
        const char16_t u = c.unicode();
        return u == u'-' || u == u'_' || u == u' ' || u == u'\'' || u == 0x2018 || u == 0x2019 || u == u'!'
               || u == u'(' || u == u')' || u == u',' || (u >= 0x80 && u <= 0x9F);
    });
    return key;
}

QString normalizeDetachmentNameIgnoringCommas(const std::optional<QString> &name)
{
    if (!name)
        return {};
    QString spaced = *name;
    // With commas as blanks the whole unparenthesised text is one part. "Iron, Alpha" gives
    // "ironalpha" here, but "alphairon" from normalizeDetachmentName.
    spaced.replace(u',', u' ');
    return normalizeDetachmentName(spaced);
}

QString referenceWeaponProfileName(const Json &row)
{
    const QString name = cleanReferenceText(ReferenceTables::textOf(row, "name"));
    const QString keyword = cleanReferenceText(ReferenceTables::textOf(row, "hunterProfileKeyword"));
    // A keyword reading "null" in any case counts as absent. A name "Bolter" with keyword "Anti"
    // gives "Bolter (Anti)", and an empty name gives the keyword alone.
    if (!keyword.isEmpty() && keyword.toLower() != u"null")
        return name.isEmpty() ? keyword : name + QStringLiteral(" (") + keyword + u')';
    return name;
}

QString normalizeDiacritics(const QString &text)
{
    if (text.isEmpty())
        return text;
    // Built once on first use; each UTF-16 unit maps one to one, and characters outside the table
    // pass through unchanged.
    static const QHash<QChar, QChar> folds = [] {
        QHash<QChar, QChar> map;
        const auto add = [&map](const char16_t *letters, char16_t base) {
            for (const char16_t *c = letters; *c; ++c)
                map.insert(QChar(*c), QChar(base));
        };
        add(u"âáàãäå", u'a');
        add(u"êéèë", u'e');
        add(u"îíìï", u'i');
        add(u"ôóòõöø", u'o');
        add(u"ûúùü", u'u');
        add(u"ýÿ", u'y');
        add(u"ñ", u'n');
        add(u"ç", u'c');
        add(u"š", u's');
        add(u"ž", u'z');
        add(u"ÂÁÀÃÄÅ", u'A');
        add(u"ÊÉÈË", u'E');
        add(u"ÎÍÌÏ", u'I');
        add(u"ÔÓÒÕÖØ", u'O');
        add(u"ÛÚÙÜ", u'U');
        add(u"ÝŸ", u'Y');
        add(u"Ñ", u'N');
        add(u"Ç", u'C');
        add(u"Š", u'S');
        add(u"Ž", u'Z');
        return map;
    }();
    QString result = text;
    for (QChar &c : result)
        c = folds.value(c, c);
    return result;
}

} // namespace kestrine
