#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

namespace kestrine {

// Entry id paths are segments joined with "::". The tests compare in place and allocate nothing.

// True when one of the path's segments equals the segment exactly.
[[nodiscard]] bool pathHasSegment(QStringView path, QStringView segment);
// True when the path's last segment equals the segment exactly.
[[nodiscard]] bool pathLastSegmentIs(QStringView path, QStringView segment);
// The last segment (the whole path when it has no separator).
[[nodiscard]] QStringView pathLastSegment(QStringView path);
// The segments, split from the left at every "::".
[[nodiscard]] QStringList pathSegments(const QString &path);

} // namespace kestrine
