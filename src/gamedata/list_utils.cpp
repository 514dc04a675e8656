/*
 * Pulls a share id out of pasted text, first by parsing it as a share-link URL and otherwise by
 * plain string slicing.
 */
#include "gamedata/list_utils.h"

#include <QUrl>

namespace kestrine {

QString extractListIdFromUrl(const QString &text, const QString &shareLinkHost)
{
    const QString trimmed = text.trimmed();
    if (!shareLinkHost.isEmpty() && trimmed.contains(shareLinkHost + QLatin1Char('/'))) {
        const QUrl url(trimmed, QUrl::StrictMode);
        QString path = url.path(QUrl::FullyDecoded);
        if (path.startsWith(QLatin1Char('/')))
            path.remove(0, 1);
        // As URI path segments go, a trailing "/" leaves an empty last segment.
        if (url.isValid() && !path.isEmpty())
            return path.section(QLatin1Char('/'), -1);
    }
    // This fallback covers invalid URLs and other text: "abc/def" gives "def", and text ending in
    // "/" gives "".
    const qsizetype slash = trimmed.lastIndexOf(QLatin1Char('/'));
    if (slash >= 0)
        return trimmed.mid(slash + 1);
    return trimmed;
}

} // namespace kestrine
