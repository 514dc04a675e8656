#include "foundation/text_sanitization_utils.h"

#include "foundation/pattern.h"

namespace kestrine {

namespace {

QString withoutChars(const QString &text, auto &&drop)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (!drop(c.unicode()))
            out.append(c);
    }
    return out;
}

} // namespace

QString TextSanitizationUtils::sanitizeText(const QString &input, int maxLength,
                                            SanitizeOptions options)
{
    static const QRegularExpression tag = compilePattern(u"<[^>]*>");
    static const QRegularExpression script =
        compilePattern(u"javascript:", QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression data =
        compilePattern(u"data:", QRegularExpression::CaseInsensitiveOption);

    QString text = withoutChars(input, [](char16_t u) {
        return u == u'\'' || u == u'"' || u == u';' || u == u'{' || u == u'}' || u == u'[' ||
               u == u']' || u == u'\\';
    });
    text.replace(tag, QString());
    text.replace(script, QString());
    text.replace(data, QString());
    text = withoutChars(text, [&](char16_t u) {
        if (u == u'\n' && options.allowNewlines)
            return false;
        return u <= 0x1F || u == 0x7F || (u >= 0x80 && u <= 0x9F);
    });
    text = withoutChars(
        text, [](char16_t u) { return u == 0x200B || u == 0x200C || u == 0x200D || u == 0xFEFF; });
    if (options.trim)
        text = trimWhiteSpace(text);
    const qsizetype limit = std::max(maxLength, 0);
    if (text.size() > limit) {
        qsizetype cut = limit;
        // Never keep the first half of a surrogate pair without its second half.
        if (cut > 0 && text[cut - 1].isHighSurrogate())
            --cut;
        text.truncate(cut);
    }
    return text;
}

} // namespace kestrine
