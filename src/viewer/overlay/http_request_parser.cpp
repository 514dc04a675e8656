/*
 * Frames and checks one HTTP/1.x request at the front of a buffer that a connection keeps
 * appending to. parseHttpRequest reports incomplete until the header block and any Content-Length
 * body have arrived, and refuses bad framing at once. It returns the request line, the headers and
 * the byte count to drop; the body is never copied. header() and keepAlive() then read the parsed
 * headers.
 */
#include "viewer/overlay/http_request_parser.h"

#include <QByteArrayView>

namespace kestrine {

namespace {

// RFC 9110 token characters.
bool isToken(QByteArrayView text)
{
    static constexpr QByteArrayView extra = "!#$%&'*+-.^_`|~";
    if (text.isEmpty())
        return false;
    for (const char c : text) {
        const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!alnum && !extra.contains(c))
            return false;
    }
    return true;
}

bool hasControlCharacters(QByteArrayView text)
{
    for (const char c : text) {
        // Compared unsigned, so bytes of 0x80 and above, as in UTF-8, are not control characters;
        // tab is allowed and DEL is not.
        const auto u = static_cast<unsigned char>(c);
        if ((u < 0x20 && u != '\t') || u == 0x7f)
            return true;
    }
    return false;
}

HttpParseResult failed(HttpParseStatus status)
{
    HttpParseResult result;
    result.status = status;
    return result;
}

} // namespace

QByteArray HttpRequest::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

bool HttpRequest::keepAlive() const
{
    const QByteArray connection = header("Connection").toLower();
    if (version == "HTTP/1.0")
        return connection.contains("keep-alive");
    return !connection.contains("close");
}

HttpParseResult parseHttpRequest(const QByteArray &buffer, qsizetype maxHeaderBytes,
                                 qsizetype maxBodyBytes)
{
    // Empty lines before a request line are ignored.
    qsizetype start = 0;
    while (buffer.mid(start, 2) == "\r\n")
        start += 2;
    // A stream that cannot be HTTP (a TLS handshake, binary noise) is refused without waiting.
    const qsizetype firstLineEnd = buffer.indexOf("\r\n", start);
    // Only the first line is checked here, up to its CRLF or the end of the buffer, so a stream
    // opening with a byte below 0x20 fails on its first read instead of waiting for a blank line.
    if (hasControlCharacters(QByteArrayView(buffer).sliced(
            start, (firstLineEnd < 0 ? buffer.size() : firstLineEnd) - start))) {
        return failed(HttpParseStatus::malformed);
    }
    // end is an index into the whole buffer, not relative to start, so consumed below also covers
    // the skipped empty lines.
    const qsizetype end = buffer.indexOf("\r\n\r\n", start);
    if (end < 0) {
        // With no blank line yet, more than maxHeaderBytes already buffered can never become a
        // valid request.
        return failed(buffer.size() - start > maxHeaderBytes ? HttpParseStatus::tooLarge
                                                             : HttpParseStatus::incomplete);
    }
    if (end - start > maxHeaderBytes)
        return failed(HttpParseStatus::tooLarge);

    // The block leaves out the final CRLFCRLF, so after splitting on '\n' every line but the last
    // ends in '\r'; a bare '\n' leaves an earlier line without it, which is malformed.
    const QList<QByteArray> lines = buffer.mid(start, end - start).split('\n');
    HttpParseResult result;
    HttpRequest &request = result.request;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        if (!line.endsWith('\r') && i + 1 < lines.size())
            return failed(HttpParseStatus::malformed);
        if (line.endsWith('\r'))
            line.chop(1);
        if (hasControlCharacters(line))
            return failed(HttpParseStatus::malformed);
        if (i == 0) {
            const QList<QByteArray> parts = line.split(' ');
            // A doubled space yields an empty part and a fourth entry, so it is refused.
            if (parts.size() != 3 || !isToken(parts[0]) || parts[1].isEmpty()
                || (parts[2] != "HTTP/1.1" && parts[2] != "HTTP/1.0")) {
                return failed(HttpParseStatus::malformed);
            }
            request.method = parts[0];
            request.target = parts[1];
            request.version = parts[2];
            continue;
        }
        const qsizetype colon = line.indexOf(':');
        // A colon at index 0, or a space before the colon, makes the name a non-token.
        if (colon <= 0 || !isToken(QByteArrayView(line).first(colon)))
            return failed(HttpParseStatus::malformed);
        request.headers.append({line.left(colon), line.mid(colon + 1).trimmed()});
    }

    // Any Transfer-Encoding is refused, so framing rests on Content-Length alone.
    if (!request.header("Transfer-Encoding").isEmpty())
        return failed(HttpParseStatus::malformed);
    qsizetype bodyLength = 0;
    const QByteArray contentLength = request.header("Content-Length");
    if (!contentLength.isEmpty()) {
        bool ok = false;
        bodyLength = contentLength.toLongLong(&ok);
        if (!ok || bodyLength < 0)
            return failed(HttpParseStatus::malformed);
        if (bodyLength > maxBodyBytes)
            return failed(HttpParseStatus::tooLarge);
    }
    // Example: "GET / HTTP/1.1\r\nHost: a" ends at 23, so with Content-Length 5 the request takes
    // 23 + 4 + 5 = 32 bytes.
    const qsizetype total = end + 4 + bodyLength;
    if (buffer.size() < total)
        return failed(HttpParseStatus::incomplete);
    result.status = HttpParseStatus::complete;
    result.consumed = total;
    return result;
}

} // namespace kestrine
