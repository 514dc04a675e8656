#include "gamedata/list_utils.h"

#include <QUrl>

namespace kestrine {

QString extractListIdFromUrl(const QString &text, const QString &shareLinkHost)
{
    const QString trimmed = text.trimmed();
    if (!shareLinkHost.isEmpty() && trimmed.contains(shareLinkHost + QLatin1Char('/'))) {
        const QUrl url(trimmed, QUrl::StrictMode);
        if (url.isValid()) {
            const QStringList segments = url.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
            if (!segments.isEmpty())
                return segments.last();
        }
    }
    const qsizetype slash = trimmed.lastIndexOf(QLatin1Char('/'));
    if (slash >= 0)
        return trimmed.mid(slash + 1);
    return trimmed;
}

} // namespace kestrine
