/*
 * Reads the claims piece of a JWT without checking its signature and turns it into a TokenPayload.
 * It also builds the offline user map from those claims. The claims piece is padded,
 * Base64url-decoded, checked as UTF-8 and parsed as a JSON object. Every failure after the split
 * throws FormatError.
 */
#include "cloud/token_payload.h"

#include "foundation/errors.h"

#include <QStringDecoder>
#include <QStringList>

namespace kestrine {

Json TokenPayload::userIdClaim() const
{
    // The value is returned as stored, whatever its JSON type. "user_id" wins over "sub".
    if (claims.contains("user_id"))
        return claims["user_id"];
    if (claims.contains("sub"))
        return claims["sub"];
    return nullptr;
}

std::optional<QString> TokenPayload::email() const
{
    // A non-string email counts as missing here.
    if (claims.contains("email") && claims["email"].is_string())
        return claims["email"].get<QString>();
    return std::nullopt;
}

std::optional<TokenPayload> readTokenPayload(const QString &token)
{
    const QStringList pieces = token.split(QLatin1Char('.'));
    // Only the second piece is read. A token with no dot gives none, and a token with more pieces
    // has the rest ignored.
    if (pieces.size() < 2)
        return std::nullopt;
    QByteArray piece = pieces.at(1).toLatin1();
    // Base64url tokens drop their padding, so '=' is added up to a multiple of four: 22 characters
    // become 24.
    while (piece.size() % 4 != 0)
        piece.append('=');
    const auto decoded = QByteArray::fromBase64Encoding(
        piece, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw FormatError(QStringLiteral("FormatException: Invalid base64url token payload"));
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(*decoded);
    if (utf8.hasError())
        throw FormatError(QStringLiteral("FormatException: Invalid UTF-8 token payload"));
    std::optional<Json> json = tryParseJson(text.toUtf8());
    if (!json || !json->is_object())
        throw FormatError(QStringLiteral("FormatException: Token payload is not a JSON object"));
    TokenPayload payload;
    payload.claims = std::move(*json);
    // A missing "exp" leaves exp empty, while a present non-integer, including a float such as
    // 1.5, throws.
    if (payload.claims.contains("exp")) {
        const Json &exp = payload.claims["exp"];
        if (!exp.is_number_integer())
            throw FormatError(QStringLiteral("TypeError: exp is not an integer"));
        payload.exp = exp.get<qint64>();
    }
    return payload;
}

Json offlineUserMap(const TokenPayload &payload)
{
    Json user = Json::object();
    user["localId"] = payload.userIdClaim();
    // Unlike email(), this copies the raw claim of any type, and null when it is absent.
    user["email"] = payload.claims.contains("email") ? payload.claims["email"] : Json(nullptr);
    user["isAnonymous"] = false;
    user["isOffline"] = true;
    return user;
}

} // namespace kestrine
