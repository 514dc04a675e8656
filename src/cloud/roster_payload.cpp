/*
 * Reads a few fields from roster text with regular expressions instead of a full parse. Each
 * pattern is compiled once, on first use, and kept in a function-local static.
 */
#include "cloud/roster_payload.h"

#include "foundation/pattern.h"

#include <QRegularExpression>

namespace kestrine::roster_payload {

namespace {

const QRegularExpression &rosterNamePattern()
{
    // Matches the first name attribute inside a "<roster" start tag followed by whitespace; the
    // captured name may be empty.
    static const QRegularExpression pattern =
        compilePattern(translatePattern(uR"re(<roster\s[^>]*?\bname="([^"]*)")re"));
    return pattern;
}

const QRegularExpression &anyNamePattern()
{
    // Fallback that matches any non-empty name attribute anywhere in the text, for example on a
    // child element.
    static const QRegularExpression pattern = compilePattern(translatePattern(uR"re(\bname="([^"]+)")re"));
    return pattern;
}

const QRegularExpression &gameSystemPattern()
{
    static const QRegularExpression pattern = compilePattern(translatePattern(uR"re(gameSystemId="([^"]+)")re"));
    return pattern;
}

} // namespace

bool lacksName(const QString &text)
{
    const QRegularExpressionMatch match = rosterNamePattern().match(text);
    // A name made only of whitespace counts as lacking.
    return !match.hasMatch() || trimWhiteSpace(match.captured(1)).isEmpty();
}

bool isUsable(const QString &text)
{
    return !trimWhiteSpace(text).isEmpty() && text.contains(u"<roster") && text.contains(u"</roster>")
           && !lacksName(text);
}

QString listName(const QString &text)
{
    // A roster name is returned even when it is blank; the fallbacks run only when the roster tag
    // has no name attribute.
    if (const QRegularExpressionMatch match = rosterNamePattern().match(text); match.hasMatch())
        return match.captured(1);
    if (const QRegularExpressionMatch match = anyNamePattern().match(text); match.hasMatch())
        return match.captured(1);
    return QStringLiteral("Unknown List");
}

QString gameSystemId(const QString &text)
{
    const QRegularExpressionMatch match = gameSystemPattern().match(text);
    return match.hasMatch() ? match.captured(1) : QString();
}

} // namespace kestrine::roster_payload
