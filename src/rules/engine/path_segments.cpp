#include "rules/engine/path_segments.h"

namespace kestrine {

namespace {

constexpr QStringView separator = u"::";

} // namespace

bool pathHasSegment(QStringView path, QStringView segment)
{
    qsizetype start = 0;
    while (true) {
        const qsizetype end = path.indexOf(separator, start);
        const QStringView current =
            end < 0 ? path.mid(start) : path.mid(start, end - start);
        if (current.size() == segment.size() && current == segment)
            return true;
        if (end < 0)
            return false;
        start = end + separator.size();
    }
}

QStringView pathLastSegment(QStringView path)
{
    // The last separator found scanning from the left: with ":::" the colon stays in front of
    // the following segment.
    qsizetype start = 0;
    qsizetype found = path.indexOf(separator, start);
    while (found >= 0) {
        start = found + separator.size();
        found = path.indexOf(separator, start);
    }
    return path.mid(start);
}

bool pathLastSegmentIs(QStringView path, QStringView segment)
{
    const QStringView last = pathLastSegment(path);
    return last.size() == segment.size() && last == segment;
}

QStringList pathSegments(const QString &path)
{
    return path.split(QStringLiteral("::"));
}

} // namespace kestrine
