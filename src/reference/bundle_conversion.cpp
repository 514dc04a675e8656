/*
 * Extracts the reference-data tables from a web script bundle: it finds the bundle's address in a
 * page, locates the object literal after a "data_version:" marker, rewrites that script literal as
 * JSON text and parses it. The rewrite is a chain of text passes in a fixed order:
 * objectLiteralToJson cleans text, whitespace and control characters, tokenPass quotes keys and
 * rewrites strings, escapeStrayBackslashes then makes every backslash a valid escape, and
 * repairQuotes runs last because it reads backslashes as escapes. Parse errors are logged with
 * surrounding context and rethrown as FormatError.
 */
#include "reference/bundle_conversion.h"

#include "foundation/errors.h"
#include "foundation/logging_service.h"
#include "foundation/pattern.h"
#include "reference/reference_text_normalizer.h"

#include <QRegularExpression>

namespace kestrine::BundleConversion {

namespace {

const QRegularExpression &dataVersionPattern()
{
    // One compiled pattern per thread, shared by findDataVersion and tablesFromBundle; capture 1
    // holds the digits.
    thread_local const QRegularExpression pattern = compilePattern(u"data_version:\\s*(\\d+)");
    return pattern;
}

// ASCII only, so a key containing any other letter is not matched and stays unquoted.
bool isWordChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_';
}

// Only space and tab; newlines are not blank here.
bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

// The content of a quoted script string as the body of a JSON string.
QString jsonStringBody(QString content, bool doubleBackslashes)
{
    // Single-quoted and backtick strings have every backslash doubled so it stays a literal
    // character; double-quoted strings keep their escapes.
    if (doubleBackslashes)
        content.replace(u'\\', QStringLiteral("\\\\"));
    QString escaped;
    escaped.reserve(content.size() + 8);
    for (qsizetype i = 0; i < content.size(); ++i) {
        const QChar c = content.at(i);
        // A quote not already preceded by a backslash is escaped: content a"b becomes a\"b.
        if (c == u'"' && (i == 0 || content.at(i - 1) != u'\\'))
            escaped += u'\\';
        escaped += c;
    }
    for (QChar &c : escaped) {
        if (c == QChar(0x2018) || c == QChar(0x2019))
            c = u'\'';
        else if (c == QChar(0x201C) || c == QChar(0x201D))
            c = u'"';
    }
    return u'"' + escaped + u'"';
}

// Unquoted keys quoted, script strings turned into JSON strings, lone curly quotes replaced.
QString tokenPass(const QString &s)
{
    QString out;
    out.reserve(s.size() + s.size() / 8);
    const qsizetype n = s.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = s.at(i);
        // After "{" or ",", optional whitespace, then word characters and a colon form a key:
        // "{id:1" becomes "{\"id\":1".
        if (c == u'{' || c == u',') {
            qsizetype j = i + 1;
            while (j < n && isWhiteSpace(s.at(j)))
                ++j;
            const qsizetype start = j;
            while (j < n && isWordChar(s.at(j)))
                ++j;
            // At least one word character is needed, so an already quoted key, starting with a
            // quote, is copied as is; without a colon the character falls through to be copied.
            if (j > start && j < n && s.at(j) == u':') {
                out += c;
                out += u'"';
                out += QStringView(s).mid(start, j - start);
                out += QStringLiteral("\":");
                i = j + 1;
                continue;
            }
        } else if (c == u'`' || c == u'\'') {
            // The string ends at the next identical quote character, with no escape handling; when
            // none follows, the quote is copied literally.
            const qsizetype end = s.indexOf(c, i + 1);
            if (end >= 0) {
                out += jsonStringBody(s.mid(i + 1, end - i - 1), true);
                i = end + 1;
                continue;
            }
        } else if (c == u'"') {
            qsizetype j = i + 1;
            bool closed = false;
            while (j < n) {
                const QChar d = s.at(j);
                // A backslash skips the next character, so an escaped quote does not close the
                // string; a trailing lone backslash leaves it unclosed.
                if (d == u'\\') {
                    if (j + 1 >= n)
                        break;
                    j += 2;
                } else if (d == u'"') {
                    closed = true;
                    break;
                } else {
                    ++j;
                }
            }
            // An unclosed double-quoted string falls through and the quote is copied as is.
            if (closed) {
                out += jsonStringBody(s.mid(i + 1, j - i - 1), false);
                i = j + 1;
                continue;
            }
        } else if (c == QChar(0x2018) || c == QChar(0x2019)) {
            out += u'\'';
            ++i;
            continue;
        } else if (c == QChar(0x201C) || c == QChar(0x201D)) {
            // A curly double quote outside every string has no JSON form; it is dropped.
            ++i;
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}

bool isHex(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Every backslash that does not start a JSON escape is doubled.
QString escapeStrayBackslashes(const QString &s)
{
    QString out;
    out.reserve(s.size() + 16);
    const qsizetype n = s.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = s.at(i);
        out += c;
        if (c != u'\\')
            continue;
        bool valid = false;
        if (i + 1 < n) {
            const QChar next = s.at(i + 1);
            valid = QStringView(u"\"\\/bfnrt").contains(next);
            if (!valid && next == u'u' && i + 5 < n)
                valid = isHex(s.at(i + 2)) && isHex(s.at(i + 3)) && isHex(s.at(i + 4)) && isHex(s.at(i + 5));
        }
        if (!valid)
            out += u'\\';
    }
    return out;
}

// Inner double quotes of a string that are not followed by a JSON separator are escaped.
QString repairQuotes(const QString &s)
{
    QString out;
    out.reserve(s.size() + 16);
    const qsizetype n = s.size();
    bool escaped = false;
    bool inString = false;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = s.at(i);
        // The character after a backslash is copied without being examined, so an escaped quote
        // never changes the state.
        if (escaped) {
            out += c;
            escaped = false;
        } else if (c == u'\\') {
            out += c;
            escaped = true;
        } else if (c != u'"') {
            out += c;
        } else if (inString) {
            qsizetype j = i + 1;
            while (j < n && isBlank(s.at(j)))
                ++j;
            if (j < n && QStringView(u":,}]").contains(s.at(j))) {
                out += c;
                inString = false;
            } else {
                out += QStringLiteral("\\\"");
            }
        } else {
            // Outside a string a quote opens one only when the previous non-blank character is a
            // colon, comma or opening bracket; any other quote is copied and the state stays
            // outside.
            qsizetype j = i - 1;
            while (j >= 0 && isBlank(s.at(j)))
                --j;
            out += c;
            if (j >= 0 && QStringView(u":,{[").contains(s.at(j)))
                inString = true;
        }
    }
    return out;
}

void logParseFailure(const QString &text, qsizetype p)
{
    // Logs the position, 100 characters either side, the character itself, a 200-each-side window,
    // and up to five suspicious quotes from that window.
    const qsizetype n = text.size();
    const QString tag = QStringLiteral("[StratagemService] ");
    LoggingService::error(tag + QStringLiteral("JSON parse error at position ") + QString::number(p));
    const qsizetype from = std::max<qsizetype>(0, p - 100);
    LoggingService::error(tag + QStringLiteral("Context: ...") + text.mid(from, std::min(p + 100, n) - from)
                          + QStringLiteral("..."));
    if (p < n)
        LoggingService::error(tag + QStringLiteral("Character at error: \"") + text.at(p) + QStringLiteral("\" (code: ")
                              + QString::number(text.at(p).unicode()) + u')');
    const qsizetype w = std::max<qsizetype>(0, p - 200);
    const QString window = text.mid(w, std::min(p + 200, n) - w);
    LoggingService::error(tag + QStringLiteral("Detailed context (400 chars): ") + window);
    QList<qsizetype> quotes;
    for (qsizetype i = 0; i < window.size(); ++i) {
        if (window.at(i) != u'"' || (i > 0 && window.at(i - 1) == u'\\'))
            continue;
        // A quote followed by a comma, closing bracket or whitespace looks like a closing quote;
        // other unescaped quotes are listed, but one at the window's very end is not.
        const bool separated = i + 1 < window.size()
                               && (QStringView(u",}]").contains(window.at(i + 1)) || isWhiteSpace(window.at(i + 1)));
        if (!separated)
            quotes.append(i);
    }
    if (quotes.isEmpty())
        return;
    LoggingService::error(tag + QStringLiteral("Found %1 potentially unescaped quotes in error region").arg(quotes.size()));
    for (qsizetype k = 0; k < std::min<qsizetype>(5, quotes.size()); ++k) {
        // Window offsets are shifted back to positions in the whole text.
        const qsizetype q = w + quotes.at(k);
        const qsizetype start = std::max<qsizetype>(0, q - 30);
        LoggingService::error(tag + QStringLiteral("Unescaped quote at position %1: ...").arg(q)
                              + text.mid(start, std::min(q + 30, n) - start) + QStringLiteral("..."));
    }
}

Json parseConverted(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    try {
        Json parsed = Json::parse(utf8.constBegin(), utf8.constEnd());
        // A parsed non-object throws FormatError, which is not a parse_error, so it skips the
        // context logging below.
        if (!parsed.is_object())
            throw FormatError(QStringLiteral("Data is not a JSON object"));
        return parsed;
    } catch (const nlohmann::json::parse_error &error) {
        // The error byte is one-based, so the bytes before it are decoded back to get a UTF-16
        // index: in ASCII text, byte 10 gives position 9.
        const qsizetype p = QString::fromUtf8(utf8.left(qsizetype(error.byte) > 0 ? qsizetype(error.byte) - 1 : 0)).size();
        logParseFailure(text, p);
        throw FormatError(QString::fromUtf8(error.what()));
    }
}

} // namespace

std::optional<QString> findBundleAddress(const QString &html)
{
    // Takes the first script source containing "index" and ending in ".js", in either quote:
    // src="/assets/index-a.js" gives "/assets/index-a.js".
    thread_local const QRegularExpression pattern = compilePattern(u"src=[\"']([^\"']*index[^\"']*\\.js)[\"']");
    const QRegularExpressionMatch match = pattern.match(html);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1);
}

QString absoluteBundleAddress(const QString &siteBase, const QString &address)
{
    // Anything starting with "http" is returned unchanged; otherwise base "B" with "a.js" or
    // "/a.js" gives "B/a.js".
    if (address.startsWith(QLatin1String("http")))
        return address;
    return siteBase + (address.startsWith(u'/') ? QString() : QStringLiteral("/")) + address;
}

std::optional<QString> findDataVersion(const QString &text)
{
    const QRegularExpressionMatch match = dataVersionPattern().match(text);
    if (!match.hasMatch())
        return std::nullopt;
    // The digits are returned as text, not converted to a number.
    return match.captured(1);
}

QString objectLiteralToJson(const QString &literal)
{
    QString s = cleanReferenceText(literal);
    // Minified booleans are replaced textually, including any inside strings.
    s.replace(QStringLiteral("!0"), QStringLiteral("true"));
    s.replace(QStringLiteral("!1"), QStringLiteral("false"));
    QString collapsed;
    collapsed.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        // Runs of spaces and tabs collapse to one space, so tabs never reach the control-character
        // removal below.
        if (isBlank(s.at(i))) {
            collapsed += u' ';
            while (i + 1 < s.size() && isBlank(s.at(i + 1)))
                ++i;
        } else {
            collapsed += s.at(i);
        }
    }
    s = std::move(collapsed);
    // Line breaks become the four characters \n\n, which escapeStrayBackslashes keeps as valid
    // escapes.
    s.replace(QChar(0x2028), QStringLiteral("\\n\\n"));
    s.replace(QChar(0x2029), QStringLiteral("\\n\\n"));
    s.replace(u'\n', QStringLiteral("\\n\\n"));
    s.removeIf([](QChar c) {
        const char16_t u = c.unicode();
        return u <= 0x09 || (u >= 0x0B && u <= 0x1F) || (u >= 0x7F && u <= 0x9F);
    });
    // The hex escape for a backtick is written as the character itself before tokenPass reads the
    // string delimiters.
    s.replace(QStringLiteral("\\x60"), QStringLiteral("`"));
    // The passes' order matters: strings are rewritten before stray backslashes are escaped, and
    // quote repair comes last.
    return repairQuotes(escapeStrayBackslashes(tokenPass(s)));
}

Json tablesFromBundle(const QString &bundle)
{
    const QRegularExpressionMatch marker = dataVersionPattern().match(bundle);
    if (!marker.hasMatch())
        throw FormatError(QStringLiteral("Could not find data_version marker"));
    // The search starts one character past the marker's end.
    const qsizetype open = bundle.indexOf(u'{', marker.capturedEnd(0) + 1);
    if (open < 0)
        throw FormatError(QStringLiteral("Could not find data object after data_version"));
    qsizetype end = open;
    // Counts nested braces without regard to strings; if they never balance, end stays at open and
    // the literal is a single brace, which then fails to parse.
    int depth = 1;
    for (qsizetype i = open + 1; i < bundle.size(); ++i) {
        const QChar c = bundle.at(i);
        if (c == u'{') {
            ++depth;
        } else if (c == u'}' && --depth == 0) {
            end = i;
            break;
        }
    }
    const QString literal = bundle.mid(open, end - open + 1);
    Json tables;
    try {
        tables = parseConverted(objectLiteralToJson(literal));
        // Both tables must be present, or the data is rejected.
        if (!tables.contains("stratagem") || !tables.contains("detachment"))
            throw FormatError(QStringLiteral("Data does not contain expected structure"));
        bool ok = false;
        // The version comes from the marker's digits; if they do not convert, such as on overflow,
        // data_version is stored as null.
        const qlonglong version = marker.captured(1).toLongLong(&ok);
        tables.erase("data_version");
        tables["data_version"] = ok ? Json(version) : Json();
        const auto stratagems = tables.find("stratagem");
        const std::size_t count = stratagems->is_array() ? stratagems->size() : 0;
        LoggingService::debug([count, version] {
            return QStringLiteral("Found valid data with %1 stratagems (data_version=%2)").arg(count).arg(version);
        });
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("Error parsing data: ") + errorText(error));
        throw FormatError(QStringLiteral("Failed to parse data: ") + errorText(error));
    }
    return tables;
}

} // namespace kestrine::BundleConversion
