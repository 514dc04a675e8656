#pragma once

#include "foundation/errors.h"

namespace kestrine {

// A refused sign-in: the identity service's code and the text for the user.
class FirebaseAuthException final : public KestrineError
{
public:
    FirebaseAuthException(QString code, QString message)
        : KestrineError(QStringLiteral("FirebaseAuthException: %1 (code: %2)").arg(message, code))
        , _code(std::move(code))
        , _userMessage(std::move(message))
    {
    }
    [[nodiscard]] const QString &code() const { return _code; }
    [[nodiscard]] const QString &userMessage() const { return _userMessage; }

private:
    QString _code;
    QString _userMessage;
};

} // namespace kestrine
