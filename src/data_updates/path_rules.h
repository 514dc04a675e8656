#pragma once

#include <QString>
#include <QStringList>

namespace kestrine {

// One path segment with each of < > : " / \ | ? * replaced by "_".
[[nodiscard]] QString sanitizePathSegment(const QString &segment);

// The segments of a relative path taken from an archive, a tree or a listing: split at "/",
// empty, "." and ".." segments dropped, the rest sanitised. Empty when nothing is left.
[[nodiscard]] QStringList cleanPathSegments(const QString &path);

// The file path of segments below root, or empty when it would not lie inside root.
[[nodiscard]] QString placeInside(const QString &root, const QStringList &segments);

} // namespace kestrine
