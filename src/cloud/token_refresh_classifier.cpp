/*
 * Classifies failed answers from the token service by the "error.message" string of their JSON
 * body. Both public calls share errorMessage, which gives none for non-JSON bodies or a missing or
 * non-string message.
 */
#include "cloud/token_refresh_classifier.h"

#include "foundation/json.h"

#include <QRegularExpression>

namespace kestrine {

namespace {

std::optional<QString> errorMessage(const QString &body)
{
    const std::optional<Json> json = tryParseJson(body.toUtf8());
    if (!json || !json->is_object() || !json->contains("error"))
        return std::nullopt;
    const Json &error = (*json)["error"];
    if (!error.is_object() || !error.contains("message") || !error["message"].is_string())
        return std::nullopt;
    return error["message"].get<QString>();
}

} // namespace

TokenRefreshClassification TokenRefreshClassifier::classify(int status, const QString &body)
{
    // Only a 400 can end a session. Any other status, or a body without a message, gives a
    // non-terminal result with no code.
    if (status != 400)
        return {};
    const std::optional<QString> message = errorMessage(body);
    if (!message)
        return {};
    static const char *const codes[] = {"TOKEN_EXPIRED", "USER_DISABLED", "USER_NOT_FOUND",
                                        "INVALID_REFRESH_TOKEN", "MISSING_REFRESH_TOKEN"};
    for (const char *code : codes) {
        const QString name = QString::fromLatin1(code);
        // A code matches only as a whole word. "TOKEN_EXPIRED" and "TOKEN_EXPIRED : x" match, but
        // "TOKEN_EXPIREDX" does not.
        if (*message == name || message->startsWith(name + QLatin1Char(' '))
            || message->startsWith(name + QLatin1Char(':')))
            return {true, name};
    }
    return {};
}

std::optional<QString> TokenRefreshClassifier::errorCodeOf(const QString &body)
{
    const std::optional<QString> message = errorMessage(body);
    if (!message || message->isEmpty())
        return std::nullopt;
    static const QRegularExpression separators(QStringLiteral("[ :]"));
    // The message is split at the first blank or colon. "INVALID_REFRESH_TOKEN : x" gives
    // "INVALID_REFRESH_TOKEN".
    const QString first = message->split(separators).first();
    // A message that starts with a blank or colon has an empty first word, which gives none.
    if (first.isEmpty())
        return std::nullopt;
    return first.left(40);
}

} // namespace kestrine
