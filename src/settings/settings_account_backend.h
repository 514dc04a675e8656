#pragma once

#include "foundation/json.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace kestrine {

// What the account section asks of the account service and of secure storage.
class SettingsAccountBackend
{
public:
    virtual ~SettingsAccountBackend() = default;
    // Throws the identity service's refusal or the network failure.
    virtual QCoro::Task<> signIn(QString email, QString password) = 0;
    // Drops the tokens, the cached user, the expired state and the stored account values.
    virtual QCoro::Task<> signOut() = 0;
    virtual QCoro::Task<std::optional<QString>> getIdToken() = 0;
    virtual QCoro::Task<std::optional<Json>> getCurrentUser() = 0;
    virtual QCoro::Task<> updateFirestoreUsername(QString name) = 0;
    virtual QCoro::Task<std::optional<QString>> storedEmail() = 0;
    virtual QCoro::Task<std::optional<QString>> storedUsername() = 0;
    virtual QCoro::Task<> saveEmail(QString email) = 0;
    virtual QCoro::Task<> saveUsername(QString name) = 0;
    // The session is confirmed expired.
    [[nodiscard]] virtual bool isSessionExpired() const = 0;
};

// The registered cloud account and secure storage.
[[nodiscard]] std::shared_ptr<SettingsAccountBackend> registeredAccountBackend();

} // namespace kestrine
