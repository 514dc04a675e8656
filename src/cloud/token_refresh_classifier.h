#pragma once

#include <QString>

#include <optional>

namespace kestrine {

struct TokenRefreshClassification
{
    bool terminal = false;
    std::optional<QString> code;
};

// Reads a failed answer of the token service.
class TokenRefreshClassifier final
{
public:
    TokenRefreshClassifier() = delete;

    // Terminal only for a 400 whose error message is, or starts with, one of the codes that end
    // a session, followed by nothing, a blank or ":".
    [[nodiscard]] static TokenRefreshClassification classify(int status, const QString &body);
    // The first word of the error message, at most 40 characters; none when there is none.
    [[nodiscard]] static std::optional<QString> errorCodeOf(const QString &body);
};

} // namespace kestrine
