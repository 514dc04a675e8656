/*
 * Builds the payload by turning the text into UTF-8, wrapping it as one gzip member and
 * Base64-encoding the result. gzipMember puts the fixed header before the raw deflate output and
 * appends the CRC-32 and the input length, both little-endian. crc32 computes the checksum bit by
 * bit, and the debug lines report the byte and string lengths.
 */
#include "export/list_tool_payload.h"

#include "foundation/errors.h"
#include "foundation/logging_service.h"

#include <zlib.h>

namespace kestrine::ListToolPayload {

namespace {

void appendLittleEndian(QByteArray &out, quint32 value)
{
    // Least significant byte first: 0x12345678 is written as 78 56 34 12.
    for (int i = 0; i < 4; ++i)
        out.append(char((value >> (8 * i)) & 0xFF));
}

// Raw deflate (no zlib or gzip wrapper) at level 6, 15-bit window, memory level 8.
QByteArray rawDeflate(const QByteArray &input)
{
    z_stream stream{};
    // Negative window bits make zlib write no wrapper, since gzipMember supplies its own framing.
    if (deflateInit2(&stream, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw IoError(QStringLiteral("Failed to compress export data"));
    // deflateBound sizes the buffer so that one Z_FINISH call can finish the stream; any status
    // but Z_STREAM_END counts as failure.
    QByteArray out(int(deflateBound(&stream, uLong(input.size()))), Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(input.constData()));
    stream.avail_in = uInt(input.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    const int status = deflate(&stream, Z_FINISH);
    const uLong written = stream.total_out;
    deflateEnd(&stream);
    if (status != Z_STREAM_END)
        throw IoError(QStringLiteral("Failed to compress export data"));
    out.truncate(qsizetype(written));
    return out;
}

} // namespace

quint32 crc32(const QByteArray &bytes)
{
    // Reflected bitwise CRC-32 with all-ones start and final xor; empty input gives 0.
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : bytes) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1u) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return crc ^ 0xFFFFFFFFu;
}

QByteArray gzipMember(const QByteArray &input)
{
    static const char header[] = {'\x1F', '\x8B', '\x08', '\x00', '\x00', '\x00', '\x00', '\x00', '\x00', '\x03'};
    QByteArray member(header, sizeof header);
    member.append(rawDeflate(input));
    appendLittleEndian(member, crc32(input));
    // The length is stored modulo 2^32.
    appendLittleEndian(member, quint32(quint64(input.size()) & 0xFFFFFFFFu));
    return member;
}

QString encode(const QString &text)
{
    // No gzip member is produced for empty text.
    if (text.isEmpty())
        return {};
    const QByteArray bytes = text.toUtf8();
    LoggingService::debug([size = bytes.size()] {
        return QStringLiteral("[ExportService] Input bytes length: %1").arg(size);
    });
    const QString encoded = QString::fromLatin1(gzipMember(bytes).toBase64());
    LoggingService::debug([&encoded] {
        return QStringLiteral("[ExportService] Final base64 string length: %1").arg(encoded.size());
    });
    LoggingService::debug([&encoded] {
        const bool special = encoded.contains(u'+') || encoded.contains(u'/') || encoded.contains(u'=');
        return QStringLiteral("[ExportService] Final base64 string contains special chars: ")
            + (special ? QStringLiteral("true") : QStringLiteral("false"));
    });
    return encoded;
}

} // namespace kestrine::ListToolPayload
