/*
 * Implements the account section's backend by forwarding each call to the cloud account service or
 * to secure storage, both looked up from the service registry on every call. Account calls need
 * the registered account service to be the Firebase one; otherwise they throw StateError before
 * doing anything.
 */
#include "settings/settings_account_backend.h"

#include "app/account_service.h"
#include "app/auth_session_state.h"
#include "cloud/firebase_account_service.h"
#include "foundation/errors.h"
#include "foundation/secure_storage_service.h"
#include "foundation/services.h"

namespace kestrine {

namespace {

// The cloud account behind the registered FirebaseRestService.
class CloudAccountBackend final : public SettingsAccountBackend
{
public:
    QCoro::Task<> signIn(QString email, QString password) override
    {
        // The returned string is discarded; a failure reaches the caller as the thrown exception.
        QCoro::Task<QString> signing = account().signInWithUsernameOrEmail(email, password);
        co_await std::move(signing);
    }
    QCoro::Task<> signOut() override { return account().signOut(); }
    QCoro::Task<std::optional<QString>> getIdToken() override { return account().getIdToken(); }
    QCoro::Task<std::optional<Json>> getCurrentUser() override { return account().getCurrentUser(); }
    QCoro::Task<> updateFirestoreUsername(QString name) override
    {
        return account().updateFirestoreUsername(std::move(name));
    }
    QCoro::Task<std::optional<QString>> storedEmail() override { return storage().getUserEmail(); }
    QCoro::Task<std::optional<QString>> storedUsername() override { return storage().getUserUsername(); }
    QCoro::Task<> saveEmail(QString email) override { return storage().saveUserEmail(std::move(email)); }
    QCoro::Task<> saveUsername(QString name) override { return storage().saveUserUsername(std::move(name)); }
    [[nodiscard]] bool isSessionExpired() const override
    {
        // Reports false when no AuthSessionState is registered.
        const AuthSessionState *session = Services::tryFind<AuthSessionState>();
        return session && session->expired.value();
    }

private:
    static FirebaseAccountService &account()
    {
        // Looked up anew on each call, so a later change in the registry is seen by later calls.
        auto *cloud = dynamic_cast<FirebaseAccountService *>(&accountService());
        if (!cloud)
            throw StateError(QStringLiteral("The cloud account is not available"));
        return *cloud;
    }
    static SecureStorageService &storage() { return Services::find<SecureStorageService>(); }
};

} // namespace

std::shared_ptr<SettingsAccountBackend> registeredAccountBackend()
{
    return std::make_shared<CloudAccountBackend>();
}

} // namespace kestrine
