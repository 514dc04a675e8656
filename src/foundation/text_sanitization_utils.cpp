/*
 * Strips user-typed text in fixed stages, each working on the output of the one before. Quotes,
 * ";", braces, brackets and backslashes go first, then markup tags, then the "javascript:" and
 * "data:" schemes, then control and zero-width characters. Trimming and the length cut come last.
 * Because tags go before the schemes, "java<b>script:" is first joined into "javascript:" and then
 * removed.
 */
#include "foundation/text_sanitization_utils.h"

namespace kestrine::TextSanitizationUtils {

namespace {

bool isRemovedPunctuation(char16_t c)
{
    switch (c) {
    case u'\'':
    case u'"':
    case u';':
    case u'{':
    case u'}':
    case u'[':
    case u']':
    case u'\\':
        return true;
    default:
        return false;
    }
}

// A "<" is dropped together with everything up to the next ">"; a "<" with no ">" after it stays.
// For example "a<b>c" gives "ac", while "a<b" is kept whole.
QString removeTags(const QString &text)
{
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        if (text.at(i) == u'<') {
            const qsizetype close = text.indexOf(u'>', i + 1);
            if (close >= 0) {
                i = close + 1;
                continue;
            }
        }
        out.append(text.at(i));
        ++i;
    }
    return out;
}

QString removeAll(QString text, QLatin1StringView needle)
{
    // Removes every occurrence in any letter case, so "JavaScript:" and "DATA:" go as well.
    return text.remove(needle, Qt::CaseInsensitive);
}

} // namespace

QString sanitizeText(const QString &text, int maxLength, bool allowNewlines, bool trim)
{
    QString step;
    step.reserve(text.size());
    for (const QChar ch : text) {
        if (!isRemovedPunctuation(ch.unicode()))
            step.append(ch);
    }
    step = removeTags(step);
    step = removeAll(step, QLatin1StringView("javascript:"));
    step = removeAll(step, QLatin1StringView("data:"));

    QString out;
    out.reserve(step.size());
    for (const QChar ch : step) {
        const char16_t c = ch.unicode();
        // C0 controls, DEL and C1 controls; the tab and carriage return are dropped even when
        // allowNewlines keeps the line feed.
        const bool control = c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F);
        if (control && !(allowNewlines && c == u'\n'))
            continue;
        // Zero-width space, zero-width non-joiner, zero-width joiner and the byte order mark.
        if (c == 0x200B || c == 0x200C || c == 0x200D || c == 0xFEFF)
            continue;
        out.append(ch);
    }
    if (trim)
        out = out.trimmed();
    // A negative maxLength means no limit. The cut counts UTF-16 units, so a character outside the
    // Basic Multilingual Plane counts as two.
    if (maxLength >= 0 && out.size() > maxLength) {
        qsizetype keep = maxLength;
        // Never leave half of a surrogate pair behind.
        if (keep > 0 && out.at(keep - 1).isHighSurrogate())
            --keep;
        out.truncate(keep);
    }
    return out;
}

} // namespace kestrine::TextSanitizationUtils

namespace kestrine {

bool isHomebrewCatalogueName(const QString &catalogueName)
{
    // The suffix test is case-sensitive, so " [homebrew]" does not count.
    return catalogueName.endsWith(QLatin1StringView(" [Homebrew]"));
}

QString homebrewListDisplayName(const QString &listName, const QString &catalogueName)
{
    if (isHomebrewCatalogueName(catalogueName))
        return listName + QLatin1StringView(" [HB]");
    return listName;
}

} // namespace kestrine
