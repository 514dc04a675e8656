/*
 * Tests for NetworkErrorUtils, which decides whether an ErrorInfo is a network error and, if so,
 * gives a short phrase, and for the WindowsSslOverrides host list. Each case pairs an error kind
 * and text with the expected phrase. isNetworkError must agree with whether describe returns a
 * phrase. Socket, TimeOut and TlsHandshake kinds decide by kind alone, and Other falls back to
 * matching the text. Errors built from exceptions and absent errors are checked separately.
 */
#include "foundation/network_error_utils.h"

#include "foundation/errors.h"
#include "foundation/ssl_overrides.h"

#include <gtest/gtest.h>

using namespace kestrine;

namespace {

// One row of the table. phrase is null when describe must return nullopt.
struct DescribeCase
{
    const char *name;
    ErrorInfo::Kind kind;
    const char *text;
    // Null when the error is not a network error.
    const char *phrase;
};

// Rule order matters. TimeOut beats host-lookup text, "Failed host lookup during handshake" gives
// the DNS phrase and not the secure-connection one, and "stream reset" alone is not a network
// error while "Connection reset" is.
const DescribeCase kDescribeCases[] = {
    {"socket kind", ErrorInfo::Kind::Socket, "anything", "the server could not be reached"},
    {"time-out kind wins over text", ErrorInfo::Kind::TimeOut, "Failed host lookup",
     "the request timed out"},
    {"tls kind", ErrorInfo::Kind::TlsHandshake, "bad", "the secure connection failed"},
    {"timeout text", ErrorInfo::Kind::Other, "TimeoutException after 0:00:10",
     "the request timed out"},
    {"host lookup before handshake", ErrorInfo::Kind::Other,
     "SocketException: Failed host lookup during handshake", "DNS lookup failed"},
    {"no such host", ErrorInfo::Kind::Other, "connection: No such host is known",
     "DNS lookup failed"},
    {"certificate", ErrorInfo::Kind::Other, "HandshakeException: CERTIFICATE_VERIFY_FAILED",
     "the secure connection failed"},
    {"refused", ErrorInfo::Kind::Other, "SocketException: Connection refused",
     "the connection was refused"},
    {"closed before full header", ErrorInfo::Kind::Other,
     "ClientException: Connection closed before full header was received",
     "the connection was reset"},
    {"reset", ErrorInfo::Kind::Other, "Connection reset by peer", "the connection was reset"},
    {"network word only", ErrorInfo::Kind::Other, "Network is unreachable",
     "the server could not be reached"},
    {"unrelated", ErrorInfo::Kind::Other, "Permission denied", nullptr},
    {"reset alone is not network", ErrorInfo::Kind::Other, "stream reset", nullptr},
};

} // namespace

TEST(NetworkErrorUtils, DescribesErrorsByTheFirstRuleThatApplies)
{
    for (const auto &c : kDescribeCases) {
        SCOPED_TRACE(c.name);
        const ErrorInfo error{c.kind, QString::fromUtf8(c.text)};
        EXPECT_EQ(NetworkErrorUtils::isNetworkError(error), c.phrase != nullptr);
        const auto phrase = NetworkErrorUtils::describe(error);
        if (c.phrase)
            EXPECT_EQ(phrase, QString::fromUtf8(c.phrase));
        else
            EXPECT_EQ(phrase, std::nullopt);
    }
}

// An absent error is never a network error. A null exception_ptr gives no ErrorInfo. A thrown
// IoError keeps its message for matching, and a thrown int does not count as a network error.
TEST(NetworkErrorUtils, AbsentAndThrownErrors)
{
    EXPECT_FALSE(NetworkErrorUtils::isNetworkError(std::nullopt));
    EXPECT_EQ(NetworkErrorUtils::describe(std::nullopt), std::nullopt);
    EXPECT_EQ(ErrorInfo::fromExceptionPtr(nullptr), std::nullopt);

    const auto thrown = ErrorInfo::fromExceptionPtr(
        std::make_exception_ptr(IoError(QStringLiteral("Connection refused"))));
    EXPECT_EQ(NetworkErrorUtils::describe(thrown), QStringLiteral("the connection was refused"));
    const auto odd = ErrorInfo::fromExceptionPtr(std::make_exception_ptr(42));
    EXPECT_FALSE(NetworkErrorUtils::isNetworkError(odd));
}

// The trusted set is shared state, so it is cleared before and after. Names are trimmed of spaces
// and tabs and lower-cased, an all-space name is ignored, and isTrusted ignores case.
TEST(WindowsSslOverrides, TrustHostRecordsTrimmedLowerCaseNames)
{
    WindowsSslOverrides::clearForTesting();
    WindowsSslOverrides::trustHost(QStringLiteral("  Data.Example.ORG \t"));
    WindowsSslOverrides::trustHost(QStringLiteral("   "));

    EXPECT_EQ(WindowsSslOverrides::trustedHosts(),
              QSet<QString>({QStringLiteral("data.example.org")}));
    EXPECT_TRUE(WindowsSslOverrides::isTrusted(QStringLiteral("DATA.example.org")));
    WindowsSslOverrides::clearForTesting();
}
