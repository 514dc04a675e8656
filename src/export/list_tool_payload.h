#pragma once

#include <QByteArray>
#include <QString>

namespace kestrine {

// The payload the outside list tools read from their URL: the UTF-8 text deflated as zlib does at
// level 6, framed as one gzip member of the tools' own form (fixed ten-byte header, CRC-32, length)
// and encoded as padded standard Base64. Empty for an empty text.
namespace ListToolPayload {

[[nodiscard]] QString encode(const QString &text);
// The gzip member of the bytes.
[[nodiscard]] QByteArray gzipMember(const QByteArray &input);
[[nodiscard]] quint32 crc32(const QByteArray &bytes);

} // namespace ListToolPayload

} // namespace kestrine
