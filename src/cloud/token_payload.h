#pragma once

#include "foundation/json.h"

#include <QString>

#include <optional>

namespace kestrine {

// The claims of a JWT that the account reads. Tokens with fewer than two pieces have no payload.
struct TokenPayload
{
    std::optional<qint64> exp;
    Json claims = Json::object();

    // The "user_id" claim, else "sub"; none when neither is there.
    [[nodiscard]] Json userIdClaim() const;
    [[nodiscard]] std::optional<QString> email() const;
};

// None for a token with fewer than two pieces; throws FormatError when the payload piece is not
// Base64url JSON of an object or its "exp" is not an integer.
[[nodiscard]] std::optional<TokenPayload> readTokenPayload(const QString &token);

// The user map answered without the network: localId, email, isAnonymous false, isOffline true.
[[nodiscard]] Json offlineUserMap(const TokenPayload &payload);

} // namespace kestrine
