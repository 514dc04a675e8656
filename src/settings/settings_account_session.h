#pragma once

#include "foundation/clock.h"
#include "foundation/rx.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace kestrine {

class SettingsAccountBackend;

// The text shown for a failed sign-in.
[[nodiscard]] QString loginErrorText(const std::exception_ptr &error);

// The account state of one settings screen: sign-in, sign-out, the login status check and the
// repair of user names with spaces. Failures are reported to the user and logged here; no call
// throws. Two process-wide guards keep a status check out while another runs and while, or
// shortly after, a sign-out runs.
class SettingsAccountSession final : public QObject,
                                     public std::enable_shared_from_this<SettingsAccountSession>
{
    Q_OBJECT
public:
    static constexpr std::chrono::seconds kCheckTimeout{5};
    static constexpr std::chrono::milliseconds kGlobalGuardReset{500};
    static constexpr std::chrono::seconds kLogoutFlagReset{3};
    static constexpr std::chrono::seconds kRecheckInterval{300};
    static constexpr int kUsernameCandidates = 100;
    static constexpr int kUsernameMaxLength = 30;

    // What the screen lends the session; each hook may be empty.
    struct Hooks
    {
        std::function<QString()> emailFieldText;
        std::function<void(const QString &)> setEmailFieldText;
        std::function<void()> clearLoginFields;
        // The screen is shown.
        std::function<bool()> isShown;
        // Shows the post-sign-in sync dialog without waiting for it.
        std::function<void()> showSyncModal;
        std::function<void()> rebuild;
        // Runs the controller's sign-in follow-up; the callback closes the dialogs.
        std::function<QCoro::Task<>(std::function<void()>)> handleUserSignIn;
        std::function<void()> cleanupSyncService;
    };

    // Held by a shared pointer: running operations keep the session alive.
    explicit SettingsAccountSession(std::shared_ptr<SettingsAccountBackend> backend, Hooks hooks = {});
    void setHooks(Hooks hooks) { _hooks = std::move(hooks); }
    ~SettingsAccountSession() override;

    Rx<bool> isLoggedIn{false};
    Rx<QString> userEmail{QString()};
    Rx<QString> username{QString()};
    Rx<bool> isCheckingLoginStatus{false};
    // Set while a sign-in request runs; disables "Log In".
    Rx<bool> isSigningIn{false};

    QCoro::Task<> handleLogin(QString email, QString password);
    QCoro::Task<> handleLogout();
    QCoro::Task<> checkLoginStatus();
    // The repaired name written to both servers, or none when nothing changed.
    QCoro::Task<std::optional<QString>> fixUsernameSpaces(QString name);

    // Every 300 seconds a check while the screen is shown and signed in; replaces an earlier timer.
    void startRecheckTimer();
    void stopRecheckTimer();

    [[nodiscard]] bool isSessionExpired() const;
    [[nodiscard]] static bool globalLoginCheckInProgress();
    [[nodiscard]] static bool isLoggingOut();
    // Clears both process-wide guards (tests).
    static void resetGuards();

private:
    // The check itself, without the skip rules.
    QCoro::Task<> runLoginCheck();
    QCoro::Task<> refreshFromServer();
    void emailFromToken(const QString &token);
    void clearAccountState();
    void scheduleLogoutFlagReset();
    void scheduleGlobalGuardReset();
    std::shared_ptr<ClockTimerHandle> armCheckTimeout(std::shared_ptr<bool> timedOut);
    std::function<void()> signInCompletion();
    [[nodiscard]] bool shown() const;

    std::shared_ptr<SettingsAccountBackend> _backend;
    Hooks _hooks;
    std::unique_ptr<ClockTimer> _recheckTimer;
};

} // namespace kestrine
