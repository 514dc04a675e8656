#pragma once

#include <QByteArray>
#include <QString>

namespace kestrine {

// A zip archive holding exactly one deflate-compressed entry; throws IoError when libarchive
// fails.
[[nodiscard]] QByteArray zipSingleEntry(const QString &entryName, const QByteArray &contents);

} // namespace kestrine
