/*
 * Recognises attachment marker names by repeatedly stripping trailing parenthesised parts, so
 * "Support (Bodyguard) (x2)" reduces to "support", and then comparing without case.
 */
#include "rules/engine/attachment_marker.h"

#include <QRegularExpression>

namespace kestrine {

bool isAttachmentMarkerName(const QString &name)
{
    static const QRegularExpression trailingPart(QStringLiteral("\\s*\\([^()]*\\)\\s*$"));
    QString text = name.trimmed();
    while (true) {
        QString stripped = text;
        stripped.remove(trailingPart);
        stripped = stripped.trimmed();
        if (stripped == text)
            break;
        text = stripped;
    }
    const QString lower = text.toLower();
    return lower == u"leader" || lower == u"support" || lower == u"attached unit";
}

} // namespace kestrine
