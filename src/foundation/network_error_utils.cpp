/*
 * Turns exceptions and HTTP responses into an ErrorInfo and judges from it whether a failure was a
 * network one. Any kind other than Other counts as network at once; for Other, the lower-cased
 * text is searched for known words. describe then picks one phrase by checking for timeout, DNS,
 * TLS, refused and reset in that order, with a generic phrase as the last resort.
 */
#include "foundation/network_error_utils.h"

#include "foundation/errors.h"
#include "foundation/http_client.h"

#include <initializer_list>

namespace kestrine {

namespace {

bool containsAny(const QString &text, std::initializer_list<const char16_t *> words)
{
    // Plain substring search; callers lower-case the text first, which is why every word is lower
    // case.
    for (const auto *word : words) {
        if (text.contains(QStringView(word)))
            return true;
    }
    return false;
}

} // namespace

ErrorInfo ErrorInfo::fromException(const std::exception &error)
{
    return {Kind::Other, errorText(error)};
}

std::optional<ErrorInfo> ErrorInfo::fromExceptionPtr(const std::exception_ptr &error)
{
    if (!error)
        return std::nullopt;
    try {
        // Rethrown only to reach the exception object; a std::exception keeps its text.
        std::rethrow_exception(error);
    } catch (const std::exception &caught) {
        return fromException(caught);
    } catch (...) {
        return ErrorInfo{};
    }
}

std::optional<ErrorInfo> ErrorInfo::fromResponse(const HttpResponse &response)
{
    // Only timeouts, TLS and connection-level errors get a kind; HTTP status errors and aborts
    // stay Other and count as network only if their text holds one of the words.
    switch (response.error) {
    case HttpError::None:
        return std::nullopt;
    case HttpError::TimedOut:
        return ErrorInfo{Kind::TimeOut, response.errorText};
    case HttpError::Tls:
        return ErrorInfo{Kind::TlsHandshake, response.errorText};
    case HttpError::HostNotFound:
    case HttpError::ConnectionRefused:
    case HttpError::ConnectionReset:
    case HttpError::Network:
        return ErrorInfo{Kind::Socket, response.errorText};
    case HttpError::HttpStatus:
    case HttpError::Aborted:
        return ErrorInfo{Kind::Other, response.errorText};
    }
    // Reached only for a value outside the listed enumerators.
    return ErrorInfo{Kind::Other, response.errorText};
}

bool NetworkErrorUtils::isNetworkError(const std::optional<ErrorInfo> &error)
{
    if (!error)
        return false;
    if (error->kind != ErrorInfo::Kind::Other)
        return true;
    // Example: an error of kind Other whose text is Connection refused matches connection, so it
    // counts, and describe names it the connection was refused.
    return containsAny(error->text.toLower(),
                       {u"socketexception", u"timeoutexception", u"clientexception",
                        u"handshakeexception", u"failed host lookup", u"network", u"connection",
                        u"no such host"});
}

std::optional<QString> NetworkErrorUtils::describe(const std::optional<ErrorInfo> &error)
{
    if (!isNetworkError(error))
        return std::nullopt;
    const QString text = error->text.toLower();
    // The order of checks decides the phrase: a timeout wins over every other word in the same
    // text, and a DNS failure wins over TLS.
    if (error->kind == ErrorInfo::Kind::TimeOut || text.contains(u"timeoutexception"))
        return QStringLiteral("the request timed out");
    if (containsAny(text, {u"failed host lookup", u"no such host"}))
        return QStringLiteral("DNS lookup failed");
    if (error->kind == ErrorInfo::Kind::TlsHandshake ||
        containsAny(text, {u"handshakeexception", u"certificate_verify_failed", u"handshake"}))
        return QStringLiteral("the secure connection failed");
    if (text.contains(u"refused"))
        return QStringLiteral("the connection was refused");
    if (containsAny(text, {u"reset", u"closed before full header"}))
        return QStringLiteral("the connection was reset");
    return QStringLiteral("the server could not be reached");
}

bool NetworkErrorUtils::isNetworkError(const HttpResponse &response)
{
    return isNetworkError(ErrorInfo::fromResponse(response));
}

std::optional<QString> NetworkErrorUtils::describe(const HttpResponse &response)
{
    return describe(ErrorInfo::fromResponse(response));
}

} // namespace kestrine
