/*
 * Turns untrusted relative paths into file paths kept below a root folder. Each segment is
 * sanitised, empty, "." and ".." segments are dropped, and the joined path is checked to lie
 * inside the root.
 */
#include "data_updates/path_rules.h"

#include "foundation/storage_core.h"

#include <QDir>

namespace kestrine {

QString sanitizePathSegment(const QString &segment)
{
    static const QString forbidden = QStringLiteral("<>:\"/\\|?*");
    QString result = segment;
    for (QChar &character : result) {
        if (forbidden.contains(character))
            character = QLatin1Char('_');
    }
    return result;
}

QStringList cleanPathSegments(const QString &path)
{
    QStringList segments;
    // Example: "a/../b:c" gives ["a", "b_c"]. ".." is dropped, not resolved, so "a" is kept.
    for (const QString &segment : path.split(QLatin1Char('/'))) {
        if (segment.isEmpty() || segment == QLatin1String(".") || segment == QLatin1String(".."))
            continue;
        segments.append(sanitizePathSegment(segment));
    }
    return segments;
}

QString placeInside(const QString &root, const QStringList &segments)
{
    if (segments.isEmpty())
        return {};
    const QString path = QDir(root).filePath(segments.join(QLatin1Char('/')));
    // The containment check is the final guard; a failure gives an empty path, which callers treat
    // as a skip.
    if (!isPathInside(root, path))
        return {};
    return path;
}

} // namespace kestrine
