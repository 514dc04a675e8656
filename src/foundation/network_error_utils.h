#pragma once

#include <QString>

#include <exception>
#include <optional>

namespace kestrine {

struct HttpResponse;

// An error as the network helpers judge it: the kind the platform tells, and its text.
struct ErrorInfo
{
    enum class Kind {
        Other,
        Socket,
        TimeOut,
        TlsHandshake,
    };
    Kind kind = Kind::Other;
    QString text;

    static ErrorInfo fromException(const std::exception &error);
    // Absent for a null pointer; a non-standard exception counts as Other with no text.
    static std::optional<ErrorInfo> fromExceptionPtr(const std::exception_ptr &error);
    // Absent when the response carries no error.
    static std::optional<ErrorInfo> fromResponse(const HttpResponse &response);
};

// Tells network failures from other errors and names them in a short lower-case phrase that
// callers build into their own sentences. Accepts any error, an absent one included; never throws.
class NetworkErrorUtils final
{
public:
    [[nodiscard]] static bool isNetworkError(const std::optional<ErrorInfo> &error);
    // Absent when the error is not a network error.
    [[nodiscard]] static std::optional<QString> describe(const std::optional<ErrorInfo> &error);

    [[nodiscard]] static bool isNetworkError(const HttpResponse &response);
    [[nodiscard]] static std::optional<QString> describe(const HttpResponse &response);
};

} // namespace kestrine
