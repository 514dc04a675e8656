#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

namespace kestrine {

// One HTTP/1.x request as read from a connection; the body is skipped.
struct HttpRequest
{
    QByteArray method;
    QByteArray target;
    // "HTTP/1.1" or "HTTP/1.0".
    QByteArray version;
    QList<QPair<QByteArray, QByteArray>> headers;

    // The first value of a header (name case-insensitive), trimmed; empty when absent.
    [[nodiscard]] QByteArray header(const QByteArray &name) const;
    // HTTP/1.1 keeps the connection unless "Connection: close"; HTTP/1.0 only with "keep-alive".
    [[nodiscard]] bool keepAlive() const;
};

enum class HttpParseStatus { incomplete, complete, malformed, tooLarge };

struct HttpParseResult
{
    HttpParseStatus status = HttpParseStatus::incomplete;
    HttpRequest request;
    // Bytes of the buffer the complete request took, body included.
    qsizetype consumed = 0;
};

// Reads the first request of buffer. The request line and headers may take at most
// maxHeaderBytes and a body at most maxBodyBytes; a chunked body is not accepted.
[[nodiscard]] HttpParseResult parseHttpRequest(const QByteArray &buffer, qsizetype maxHeaderBytes,
                                               qsizetype maxBodyBytes);

} // namespace kestrine
