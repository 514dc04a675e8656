/*
 * Tests parseHttpRequest with small limits, 256 bytes for the header block and 16 for the body, so
 * the too-large results are reachable with short inputs. The status table checks how each request
 * shape is classed. The field test checks that only the first of two back-to-back requests is
 * consumed, and the keep-alive test checks version defaults and the Connection header.
 */
#include "viewer/overlay/http_request_parser.h"

#include <gtest/gtest.h>

namespace kestrine {
namespace {

constexpr qsizetype headerLimit = 256;
constexpr qsizetype bodyLimit = 16;

HttpParseResult parse(const QByteArray &text)
{
    return parseHttpRequest(text, headerLimit, bodyLimit);
}

TEST(HttpRequestParserTest, StatusOfEachShape)
{
    // Traced from the cases: a leading blank line is skipped and an unknown method is accepted. A
    // body shorter than its Content-Length is incomplete. Double spaces, HTTP/2.0, a bad method or
    // header-name character, a control byte in a value, a header line without a colon, a negative
    // length and chunked encoding are all malformed. A length of 17 over the 16-byte limit is too
    // large, and so are 300 header bytes, with or without the blank line that ends them.
    const struct
    {
        QByteArray text;
        HttpParseStatus status;
    } cases[] = {
        {"GET /api/state HTTP/1.1\r\nHost: localhost:8080\r\n\r\n", HttpParseStatus::complete},
        {"\r\nGET / HTTP/1.0\r\n\r\n", HttpParseStatus::complete},
        {"BREW /pot HTTP/1.1\r\n\r\n", HttpParseStatus::complete},
        {"GET /api/state HTTP/1.1\r\nHost: local", HttpParseStatus::incomplete},
        {"POST / HTTP/1.1\r\nContent-Length: 5\r\n\r\nab", HttpParseStatus::incomplete},
        {"GARBAGE\r\n\r\n", HttpParseStatus::malformed},
        {QByteArray::fromHex("16030100"), HttpParseStatus::malformed},
        {"GET  /  HTTP/1.1\r\n\r\n", HttpParseStatus::malformed},
        {"GET / HTTP/2.0\r\n\r\n", HttpParseStatus::malformed},
        {"G(T / HTTP/1.1\r\n\r\n", HttpParseStatus::malformed},
        {"GET / HTTP/1.1\r\nNoColon\r\n\r\n", HttpParseStatus::malformed},
        {"GET / HTTP/1.1\r\nBad Name: x\r\n\r\n", HttpParseStatus::malformed},
        {"GET / HTTP/1.1\r\nX: a\x01b\r\n\r\n", HttpParseStatus::malformed},
        {"POST / HTTP/1.1\r\nContent-Length: -1\r\n\r\n", HttpParseStatus::malformed},
        {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", HttpParseStatus::malformed},
        {"POST / HTTP/1.1\r\nContent-Length: 17\r\n\r\n", HttpParseStatus::tooLarge},
        {"GET / HTTP/1.1\r\nX: " + QByteArray(300, 'a') + "\r\n\r\n", HttpParseStatus::tooLarge},
        {"GET / HTTP/1.1\r\nX: " + QByteArray(300, 'a'), HttpParseStatus::tooLarge},
    };
    for (const auto &c : cases)
        EXPECT_EQ(parse(c.text).status, c.status) << c.text.toStdString();
}

TEST(HttpRequestParserTest, ReadsFieldsAndConsumesTheBody)
{
    const QByteArray first = "POST /x?side=player2 HTTP/1.1\r\nHOST: 127.0.0.1:9\r\n"
                             "Content-Length: 3\r\n\r\nabc";
    // A second request follows the first body. consumed must stop right after abc so the caller
    // can parse the rest next.
    const HttpParseResult result = parse(first + "GET / HTTP/1.1\r\n\r\n");
    ASSERT_EQ(result.status, HttpParseStatus::complete);
    EXPECT_EQ(result.request.method, "POST");
    EXPECT_EQ(result.request.target, "/x?side=player2");
    // Header lookup ignores case, so HOST is found as host.
    EXPECT_EQ(result.request.header("host"), "127.0.0.1:9");
    EXPECT_EQ(result.consumed, first.size());
}

TEST(HttpRequestParserTest, KeepAliveByVersionAndConnectionHeader)
{
    // HTTP/1.1 keeps the connection alive unless Connection says close, in any case. HTTP/1.0
    // closes it unless Connection says keep-alive.
    EXPECT_TRUE(parse("GET / HTTP/1.1\r\n\r\n").request.keepAlive());
    EXPECT_FALSE(parse("GET / HTTP/1.1\r\nConnection: Close\r\n\r\n").request.keepAlive());
    EXPECT_FALSE(parse("GET / HTTP/1.0\r\n\r\n").request.keepAlive());
    EXPECT_TRUE(parse("GET / HTTP/1.0\r\nConnection: keep-alive\r\n\r\n").request.keepAlive());
}

} // namespace
} // namespace kestrine
