/*
 * Builds a redirect HTML page by placing the target, as an escaped JSON string, into an inline
 * script.
 */
#include "export/redirect_page.h"

#include "foundation/json.h"

namespace kestrine {

namespace {

QString scriptSafeLiteral(const QString &text)
{
    QString literal = dumpCompact(Json(text));
    literal.replace(u'<', QStringLiteral("\\u003C"));
    literal.replace(u'>', QStringLiteral("\\u003E"));
    literal.replace(u'&', QStringLiteral("\\u0026"));
    literal.replace(QChar(0x2028), QStringLiteral("\\u2028"));
    literal.replace(QChar(0x2029), QStringLiteral("\\u2029"));
    return literal;
}

} // namespace

QString redirectPageHtml(const QString &target)
{
    return QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>Redirecting...</title>\n"
                          "<script>\nconst target = %1;\nwindow.location.replace(target);\n</script>\n"
                          "</head>\n<body></body>\n</html>\n")
        .arg(scriptSafeLiteral(target));
}

} // namespace kestrine
