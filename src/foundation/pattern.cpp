#include "foundation/pattern.h"

#include <stdexcept>

namespace kestrine {

namespace {

// Members of \s, written for use inside a character class.
const QString kWhiteSpaceClassBody = QStringLiteral(
    "\\t\\n\\x{0B}\\f\\r \\x{85}\\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}"
    "\\x{205F}\\x{3000}\\x{FEFF}");

bool isHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

} // namespace

bool isWhiteSpace(QChar c)
{
    // The same set as the class body above, so trimming and \s agree.
    const char16_t u = c.unicode();
    return (u >= 0x09 && u <= 0x0D) || u == 0x20 || u == 0x85 || u == 0xA0 || u == 0x1680 ||
           (u >= 0x2000 && u <= 0x200A) || u == 0x2028 || u == 0x2029 || u == 0x202F ||
           u == 0x205F || u == 0x3000 || u == 0xFEFF;
}

QString trimWhiteSpace(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    // A text made only of white space ends with begin equal to end and gives an empty string.
    while (begin < end && isWhiteSpace(text[begin]))
        ++begin;
    while (end > begin && isWhiteSpace(text[end - 1]))
        --end;
    return text.mid(begin, end - begin).toString();
}

QString translatePattern(QStringView pattern)
{
    QString out;
    out.reserve(pattern.size() + 16);
    bool inClass = false;
    qsizetype classStart = -1; // position in pattern of the first member of the open class
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        // A lone backslash at the very end is copied as an ordinary character.
        if (c == u'\\' && i + 1 < pattern.size()) {
            const QChar next = pattern[i + 1];
            if (next == u's') {
                // Example: a\sb becomes a, the bracketed class, then b, while in [\s,] only the
                // members are inserted between the brackets.
                out += inClass ? kWhiteSpaceClassBody : u'[' + kWhiteSpaceClassBody + u']';
                ++i;
                continue;
            }
            if (next == u'S') {
                if (inClass)
                    throw std::invalid_argument("\\S inside a character class is not supported");
                out += QStringLiteral("[^") + kWhiteSpaceClassBody + u']';
                ++i;
                continue;
            }
            if (next == u'u' && i + 5 < pattern.size() && isHexDigit(pattern[i + 2]) &&
                isHexDigit(pattern[i + 3]) && isHexDigit(pattern[i + 4]) &&
                isHexDigit(pattern[i + 5])) {
                out += QStringLiteral("\\x{");
                out += pattern.mid(i + 2, 4);
                out += u'}';
                i += 5;
                continue;
            }
            // Any other escape, \] included, is copied as a pair and so never opens or closes a
            // class.
            out += c;
            out += next;
            ++i;
            continue;
        }
        if (!inClass && c == u'[') {
            inClass = true;
            out += c;
            if (i + 1 < pattern.size() && pattern[i + 1] == u'^') {
                out += u'^';
                ++i;
            }
            // Points past a ^, so in []a] or [^]a] the first ] is a member of the class and does
            // not close it.
            classStart = i + 1;
            continue;
        }
        if (inClass && c == u']' && i != classStart) {
            inClass = false;
        }
        out += c;
    }
    return out;
}

QRegularExpression compilePattern(QStringView pattern, QRegularExpression::PatternOptions options)
{
    // Cleared so that \d and \w keep their ASCII-only meaning.
    options &= ~QRegularExpression::UseUnicodePropertiesOption;
    QRegularExpression expression(translatePattern(pattern), options);
    if (!expression.isValid())
        throw std::invalid_argument(expression.errorString().toStdString());
    return expression;
}

} // namespace kestrine
