/*
 * Keeps the settings account section's view of the user in step with the account backend, and runs
 * login, logout and login-status checks. Its observable values are written here, while UI work
 * goes through optional hooks. Two file-wide flags are shared by every session: one blocks new
 * status checks after a recent check, the other during a logout. Each flag is cleared only by a
 * delayed timer or by resetGuards. Coroutines take shared_from_this, so a session must be owned by
 * a shared_ptr and stays alive until its awaits finish.
 */
#include "settings/settings_account_session.h"

#include "settings/settings_account_backend.h"

#include "app/app_services.h"
#include "cloud/firebase_auth_exception.h"
#include "editor/hobby_collection_service.h"
#include "foundation/app_snackbar.h"
#include "foundation/background_task.h"
#include "foundation/logging_service.h"
#include "foundation/network_error_utils.h"
#include "foundation/services.h"
#include "shell/navigation_service.h"
#include "shell/start_up_services.h"

#include <QByteArray>
#include <QRegularExpression>

namespace kestrine {

namespace {

// Set by runLoginCheck and cleared kGlobalGuardReset after the check ends, so checkLoginStatus
// calls from any session inside that window are skipped.
bool gGlobalLoginCheck = false;
// Set for the whole logout and kept until kLogoutFlagReset after it ends, so status checks stay
// off while the account is being cleared.
bool gLoggingOut = false;

QString errorText(const std::exception_ptr &error)
{
    try {
        // Rethrowing is how the stored exception is read; a non-standard exception gives the
        // fallback text.
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("unknown error");
}

QString errorTypeName(const std::exception_ptr &error)
{
    try {
        // FirebaseAuthException is caught first, so it is named before the general std::exception
        // case.
        std::rethrow_exception(error);
    } catch (const FirebaseAuthException &) {
        return QStringLiteral("FirebaseAuthException");
    } catch (const std::exception &) {
        return QStringLiteral("Exception");
    } catch (...) {
    }
    return QStringLiteral("unknown");
}

bool isNetworkFailure(const std::exception_ptr &error)
{
    return NetworkErrorUtils::isNetworkError(ErrorInfo::fromExceptionPtr(error));
}

void logDebug(const QString &message)
{
    LoggingService::debug([message] { return message; });
}

bool isValidUsername(const QString &name)
{
    static const QRegularExpression pattern(QStringLiteral(R"(^[a-zA-Z0-9_.\-]{3,30}$)"));
    return pattern.match(name).hasMatch();
}

QString quoted(const QString &text)
{
    return u'"' + text + u'"';
}

QString usernameCandidate(const QString &repaired, int index, int maxLength)
{
    // Index 0 is the repaired name itself, and later indexes add "_N", cutting the name to make
    // room. With maxLength 30, a 29-character name and index 2 give its first 28 characters plus
    // "_2".
    if (index == 0)
        return repaired;
    const QString suffix = u'_' + QString::number(index);
    if (repaired.size() + suffix.size() > maxLength)
        return repaired.left(maxLength - suffix.size()) + suffix;
    return repaired + suffix;
}

std::optional<QString> jsonText(const Json &record, const char *key)
{
    // A non-object record, a missing key or a non-string value all give none rather than throwing.
    if (!record.is_object() || !record.contains(key) || !record[key].is_string())
        return std::nullopt;
    return QString::fromStdString(record[key].get<std::string>());
}

} // namespace

QString loginErrorText(const std::exception_ptr &error)
{
    // Network failures are described first, whatever their type. Only then are the identity
    // service's codes matched, and any other failure gets the general email-and-password message.
    if (const std::optional<QString> described = NetworkErrorUtils::describe(ErrorInfo::fromExceptionPtr(error)))
        return QStringLiteral("Network error: ") + *described
            + QStringLiteral(". Please check your connection, VPN, firewall or security software and try again.");
    try {
        std::rethrow_exception(error);
    } catch (const FirebaseAuthException &refused) {
        if (refused.code() == u"user-not-found")
            return QStringLiteral("No user found with that email.");
        if (refused.code() == u"INVALID_PASSWORD" || refused.code() == u"wrong-password")
            return QStringLiteral("Incorrect password.");
    } catch (...) {
    }
    return QStringLiteral("Failed to log in. Please check your email and password and try again.");
}

SettingsAccountSession::SettingsAccountSession(std::shared_ptr<SettingsAccountBackend> backend, Hooks hooks)
    : _backend(std::move(backend))
    , _hooks(std::move(hooks))
{
}

SettingsAccountSession::~SettingsAccountSession() = default;

bool SettingsAccountSession::globalLoginCheckInProgress() { return gGlobalLoginCheck; }
bool SettingsAccountSession::isLoggingOut() { return gLoggingOut; }

// Clears both file-wide flags at once, without waiting for their timers.
void SettingsAccountSession::resetGuards()
{
    gGlobalLoginCheck = false;
    gLoggingOut = false;
}

bool SettingsAccountSession::isSessionExpired() const
{
    // No backend counts as not expired.
    return _backend && _backend->isSessionExpired();
}

bool SettingsAccountSession::shown() const
{
    // Without an isShown hook the section is treated as shown.
    return _hooks.isShown ? _hooks.isShown() : true;
}

void SettingsAccountSession::clearAccountState()
{
    isLoggedIn.setValue(false);
    userEmail.setValue(QString());
    username.setValue(QString());
}

std::function<void()> SettingsAccountSession::signInCompletion()
{
    // The callback holds only a weak reference, so it doesn't keep the session alive. It always
    // closes the dialog but rebuilds only when the session still exists and is shown.
    std::weak_ptr<SettingsAccountSession> weak = weak_from_this();
    return [weak] {
        NavigationService::closeDialog();
        if (auto self = weak.lock(); self && self->shown() && self->_hooks.rebuild)
            self->_hooks.rebuild();
    };
}

QCoro::Task<> SettingsAccountSession::handleLogin(QString email, QString password)
{
    const auto keep = shared_from_this();
    // An empty field shows an error snackbar and makes no sign-in attempt.
    if (email.isEmpty() || password.isEmpty()) {
        AppSnackbar::show(QStringLiteral("Error"), QStringLiteral("Please enter both email and password"));
        co_return;
    }
    std::exception_ptr failure;
    // isSigningIn stays true through sign-in, the check and the sync handler, and is cleared
    // before any failure handling.
    isSigningIn.setValue(true);
    try {
        QCoro::Task<> signing = _backend->signIn(email, password);
        co_await std::move(signing);
        if (_hooks.clearLoginFields)
            _hooks.clearLoginFields();
        // The new session is read even while an earlier check, which may have read the signed-out
        // state, still holds the guard.
        if (!gLoggingOut) {
            // runLoginCheck is called directly, bypassing checkLoginStatus's guards except the
            // logout flag.
            QCoro::Task<> checking = runLoginCheck();
            co_await std::move(checking);
        }
        if (_hooks.showSyncModal)
            _hooks.showSyncModal();
        LoggingService::info(QStringLiteral("Triggering list sync after login"));
        if (_hooks.handleUserSignIn) {
            // The sync handler gets the completion callback, which closes the dialog and rebuilds
            // the section when it runs.
            QCoro::Task<> following = _hooks.handleUserSignIn(signInCompletion());
            co_await std::move(following);
        }
        AppSnackbar::show(QStringLiteral("Success"), QStringLiteral("Successfully logged in"));
    } catch (...) {
        failure = std::current_exception();
    }
    isSigningIn.setValue(false);
    if (!failure)
        co_return;
    // On failure the dialog is closed first. Unless the failure was a network one or a check
    // already marked the user signed in, the partial session is then signed out. An error during
    // that sign-out is only logged, so the user still gets the login message.
    NavigationService::closeDialog();
    if (!isNetworkFailure(failure) && !isLoggedIn.value()) {
        try {
            QCoro::Task<> dropping = _backend->signOut();
            co_await std::move(dropping);
        } catch (const std::exception &error) {
            LoggingService::warning(QStringLiteral("Sign-out after a failed login failed: ")
                                    + QString::fromUtf8(error.what()));
        }
    }
    // The recheck goes through checkLoginStatus, so it is skipped while a recent check still holds
    // the global guard.
    QCoro::Task<> rechecking = checkLoginStatus();
    co_await std::move(rechecking);
    LoggingService::error(QStringLiteral("Login error (") + errorTypeName(failure) + QStringLiteral("): ")
                          + errorText(failure));
    AppSnackbar::show(QStringLiteral("Error"), loginErrorText(failure));
}

QCoro::Task<> SettingsAccountSession::handleLogout()
{
    const auto keep = shared_from_this();
    try {
        // Set before the first await, so checks started during logout are skipped. It is cleared
        // only by the timer scheduled at the end, on both success and failure.
        gLoggingOut = true;
        LoggingService::info(QStringLiteral("Starting logout process"));
        // Preferences are flushed while the account is still signed in, before the backend
        // sign-out.
        if (auto *preferences = Services::tryFind<PreferenceSyncService>()) {
            QCoro::Task<> flushing = preferences->flushBeforeSignOut();
            co_await std::move(flushing);
        }
        QCoro::Task<> signingOut = _backend->signOut();
        co_await std::move(signingOut);
        LoggingService::info(QStringLiteral("Firebase signOut completed"));
        // Observable values are cleared right after sign-out. Each registered per-account store is
        // then cleared in turn, and an exception at any step skips the rest and shows the error
        // snackbar.
        clearAccountState();
        LoggingService::info(QStringLiteral("Local state cleared"));
        if (auto *matches = Services::tryFind<MatchHistoryService>()) {
            QCoro::Task<> clearing = matches->clearLocalStore();
            co_await std::move(clearing);
        }
        if (auto *events = Services::tryFind<MatchEventService>()) {
            QCoro::Task<> clearing = events->clearLocalStore();
            co_await std::move(clearing);
        }
        if (auto *teams = Services::tryFind<TeamEventService>()) {
            QCoro::Task<> clearing = teams->clearLocalStore();
            co_await std::move(clearing);
        }
        if (auto *hobby = Services::tryFind<HobbyCollectionService>()) {
            QCoro::Task<> clearing = hobby->clearLocalStore();
            co_await std::move(clearing);
        }
        if (auto *preferences = Services::tryFind<PreferenceSyncService>()) {
            QCoro::Task<> resetting = preferences->onSignedOut();
            co_await std::move(resetting);
        }
        if (auto *quorvane = Services::tryFind<QvAccountService>()) {
            QCoro::Task<> unlinking = quorvane->clearOnSignOut();
            co_await std::move(unlinking);
        }
        LoggingService::info(QStringLiteral("Per-account local stores cleared"));
        if (_hooks.cleanupSyncService)
            _hooks.cleanupSyncService();
        // The two pauses, one second before the success message and two after it, keep the logout
        // flag set that much longer before the reset timer is even scheduled.
        QCoro::Task<> pause = clock().sleep(std::chrono::seconds(1));
        co_await std::move(pause);
        AppSnackbar::show(QStringLiteral("Success"), QStringLiteral("Successfully logged out"));
        LoggingService::info(QStringLiteral("Logout process completed successfully"));
        QCoro::Task<> settle = clock().sleep(std::chrono::seconds(2));
        co_await std::move(settle);
    } catch (const std::exception &error) {
        const QString text = QString::fromUtf8(error.what());
        LoggingService::error(QStringLiteral("Logout error: ") + text);
        AppSnackbar::error(QStringLiteral("Error"), QStringLiteral("Failed to log out: ") + text);
    }
    // Runs after both the success path and the catch.
    scheduleLogoutFlagReset();
}

void SettingsAccountSession::scheduleLogoutFlagReset()
{
    clock().schedule(kLogoutFlagReset, nullptr, [] {
        gLoggingOut = false;
        logDebug(QStringLiteral("Logout flag reset - login status checks can resume"));
    });
}

void SettingsAccountSession::scheduleGlobalGuardReset()
{
    clock().schedule(kGlobalGuardReset, nullptr, [] {
        gGlobalLoginCheck = false;
        logDebug(QStringLiteral("Global login status check guard reset"));
    });
}

std::shared_ptr<ClockTimerHandle> SettingsAccountSession::armCheckTimeout(std::shared_ptr<bool> timedOut)
{
    std::weak_ptr<SettingsAccountSession> weak = weak_from_this();
    // Does nothing if the session is gone or the check has already ended. Otherwise it clears
    // isCheckingLoginStatus early and sets timedOut, so runLoginCheck neither clears it again nor
    // logs completion.
    return clock().schedule(kCheckTimeout, nullptr, [weak, timedOut] {
        auto self = weak.lock();
        if (!self || !self->isCheckingLoginStatus.value())
            return;
        *timedOut = true;
        self->isCheckingLoginStatus.setValue(false);
        LoggingService::warning(QStringLiteral("Login status check timed out"));
        AppSnackbar::show(QStringLiteral("Timeout"), QStringLiteral("Login status check took too long. Please try again."));
    });
}

QCoro::Task<> SettingsAccountSession::checkLoginStatus()
{
    const auto keep = shared_from_this();
    // Three guards in order: any session's recent check, a logout in progress, and this session's
    // own running check. Each only logs and returns.
    if (gGlobalLoginCheck) {
        logDebug(QStringLiteral("Login status check already in progress globally, skipping"));
        co_return;
    }
    if (gLoggingOut) {
        logDebug(QStringLiteral("Logout in progress, skipping login status check"));
        co_return;
    }
    if (isCheckingLoginStatus.value()) {
        logDebug(QStringLiteral("Login status check already in progress, skipping"));
        co_return;
    }
    QCoro::Task<> checking = runLoginCheck();
    co_await std::move(checking);
}

QCoro::Task<> SettingsAccountSession::runLoginCheck()
{
    const auto keep = shared_from_this();
    // The global guard is set before any await and stays held after the check until the delayed
    // reset, not only while the check runs.
    gGlobalLoginCheck = true;
    auto timedOut = std::make_shared<bool>(false);
    const std::shared_ptr<ClockTimerHandle> timer = armCheckTimeout(timedOut);
    isCheckingLoginStatus.setValue(true);
    try {
        // Stored email and username are read before the token. A missing token means no session
        // and clears the account values, whatever storage holds.
        QCoro::Task<std::optional<QString>> readingEmail = _backend->storedEmail();
        const std::optional<QString> storedEmail = co_await std::move(readingEmail);
        QCoro::Task<std::optional<QString>> readingName = _backend->storedUsername();
        const std::optional<QString> storedName = co_await std::move(readingName);
        QCoro::Task<std::optional<QString>> readingToken = _backend->getIdToken();
        const std::optional<QString> token = co_await std::move(readingToken);
        if (!token) {
            clearAccountState();
            LoggingService::info(QStringLiteral("User logged out (no active session)"));
        } else {
            isLoggedIn.setValue(true);
            // With a token, stored values are loaded if either exists, and an absent one becomes
            // empty. If neither exists, the earlier values stay until the server refresh.
            if (storedEmail || storedName) {
                userEmail.setValue(storedEmail.value_or(QString()));
                username.setValue(storedName.value_or(QString()));
                LoggingService::info(QStringLiteral("User logged in (loaded from local storage)"));
            }
            // The email field is filled from storage only when it is empty and the session is
            // confirmed expired.
            if (storedEmail && _hooks.emailFieldText && _hooks.setEmailFieldText
                && _hooks.emailFieldText().isEmpty() && isSessionExpired())
                _hooks.setEmailFieldText(*storedEmail);
            QCoro::Task<> refreshing = refreshFromServer();
            co_await std::move(refreshing);
        }
    } catch (const std::exception &error) {
        // Any standard exception from the reads lands here, and the account values are cleared.
        LoggingService::error(QStringLiteral("Error checking login status: ") + QString::fromUtf8(error.what()));
        clearAccountState();
        LoggingService::info(QStringLiteral("Login status reset due to error - clearing all user data"));
    }
    if (!*timedOut) {
        isCheckingLoginStatus.setValue(false);
        logDebug(QStringLiteral("Login status check completed"));
    }
    // The timeout is cancelled whether the check ended normally, failed or had already timed out.
    timer->cancel();
    scheduleGlobalGuardReset();
}

QCoro::Task<> SettingsAccountSession::refreshFromServer()
{
    std::optional<QString> failure;
    try {
        QCoro::Task<std::optional<Json>> reading = _backend->getCurrentUser();
        const std::optional<Json> user = co_await std::move(reading);
        // An anonymous user, or no user at all, leaves the values as they are and counts as no
        // failure.
        const bool anonymous = user && user->is_object() && user->contains("isAnonymous")
            && (*user)["isAnonymous"].is_boolean() && (*user)["isAnonymous"].get<bool>();
        if (user && !anonymous) {
            if (const std::optional<QString> email = jsonText(*user, "email"); email && !email->isEmpty()) {
                userEmail.setValue(*email);
                QCoro::Task<> saving = _backend->saveEmail(*email);
                co_await std::move(saving);
            }
            // A username with spaces is repaired through fixUsernameSpaces. If that gives none or
            // throws, the name is kept with its spaces and saved as it is.
            if (std::optional<QString> name = jsonText(*user, "username"); name && !name->isEmpty()) {
                if (name->contains(u' ')) {
                    try {
                        QCoro::Task<std::optional<QString>> fixing = fixUsernameSpaces(*name);
                        const std::optional<QString> fixed = co_await std::move(fixing);
                        if (fixed)
                            name = fixed;
                    } catch (const std::exception &error) {
                        LoggingService::warning(QStringLiteral("Could not auto-fix username spaces: ")
                                                + QString::fromUtf8(error.what()));
                    }
                }
                username.setValue(*name);
                QCoro::Task<> saving = _backend->saveUsername(*name);
                co_await std::move(saving);
            }
        }
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!failure)
        co_return;
    LoggingService::warning(QStringLiteral("Could not refresh user data from server: ") + *failure);
    // The token fallback runs only when the refresh failed and both values are still empty; values
    // already loaded from storage are kept.
    if (!userEmail.value().isEmpty() || !username.value().isEmpty())
        co_return;
    try {
        QCoro::Task<std::optional<QString>> readingToken = _backend->getIdToken();
        const std::optional<QString> token = co_await std::move(readingToken);
        // emailFromToken sets userEmail only when the token carries an email claim, so the save
        // below runs only if some email is now present.
        if (token)
            emailFromToken(*token);
        if (!userEmail.value().isEmpty()) {
            QCoro::Task<> saving = _backend->saveEmail(userEmail.value());
            co_await std::move(saving);
            LoggingService::info(QStringLiteral("Extracted email from token as fallback"));
        }
    } catch (const std::exception &error) {
        LoggingService::warning(QStringLiteral("Could not extract email from token: ")
                                + QString::fromUtf8(error.what()));
    }
}

void SettingsAccountSession::emailFromToken(const QString &token)
{
    // The token is read as dot-separated parts, with a base64url JSON payload in the second. Fewer
    // than two parts leaves userEmail untouched.
    const QStringList parts = token.split(u'.');
    if (parts.size() < 2)
        return;
    const QByteArray payload = QByteArray::fromBase64(
        parts.at(1).toLatin1(), QByteArray::Base64UrlEncoding);
    const Json claims = Json::parse(payload.toStdString());
    if (const std::optional<QString> email = jsonText(claims, "email"); email && !email->isEmpty())
        userEmail.setValue(*email);
}

QCoro::Task<std::optional<QString>> SettingsAccountSession::fixUsernameSpaces(QString name)
{
    const auto keep = shared_from_this();
    QString repaired = name;
    // Example: "John Smith" becomes "John_Smith". A result that isn't 3–30 letters, digits,
    // underscores, dots or hyphens gives none without any network call.
    repaired.replace(u' ', u'_');
    if (!isValidUsername(repaired)) {
        LoggingService::warning(QStringLiteral("Auto-fixed username ") + quoted(repaired) + QStringLiteral(" still invalid"));
        co_return std::nullopt;
    }
    PublicProfileApiService *profiles = Services::tryFind<PublicProfileApiService>();
    if (!profiles)
        co_return std::nullopt;
    std::optional<QString> chosen;
    // Candidates are tried in order, the bare repaired name first, then "_1", "_2" and so on up to
    // kUsernameCandidates. The first available one wins, and a failed check gives none at once
    // rather than trying the next.
    for (int i = 0; i < kUsernameCandidates && !chosen; ++i) {
        const QString candidate = usernameCandidate(repaired, i, kUsernameMaxLength);
        std::optional<QString> checkFailure;
        bool available = false;
        try {
            QCoro::Task<UsernameAvailability> checking = profiles->checkUsername(candidate);
            const UsernameAvailability answer = co_await std::move(checking);
            available = answer.available;
        } catch (const std::exception &error) {
            checkFailure = QString::fromUtf8(error.what());
        }
        if (checkFailure) {
            LoggingService::warning(QStringLiteral("Username check failed for ") + quoted(candidate)
                                    + QStringLiteral(": ") + *checkFailure);
            co_return std::nullopt;
        }
        if (available)
            chosen = candidate;
    }
    if (!chosen) {
        LoggingService::warning(QStringLiteral("Could not find available username variant for ") + quoted(name));
        co_return std::nullopt;
    }
    // Both updates are attempted independently. A profile failure whose text contains 404 is not
    // logged, and neither failure stops the chosen name being returned.
    try {
        QCoro::Task<> updating = profiles->updateUsername(*chosen);
        co_await std::move(updating);
    } catch (const std::exception &error) {
        const QString text = QString::fromUtf8(error.what());
        if (!text.contains(QStringLiteral("404")))
            LoggingService::warning(QStringLiteral("Backend username update failed: ") + text);
    }
    try {
        QCoro::Task<> updating = _backend->updateFirestoreUsername(*chosen);
        co_await std::move(updating);
    } catch (const std::exception &error) {
        LoggingService::warning(QStringLiteral("Firestore username update failed: ") + QString::fromUtf8(error.what()));
    }
    // The snackbar appears only while the section is shown; the log line is written either way.
    if (shown())
        AppSnackbar::plain(QString(), QStringLiteral("Your username was updated to @") + *chosen);
    LoggingService::info(QStringLiteral("Auto-fixed username ") + quoted(name) + QStringLiteral(" → ") + quoted(*chosen));
    co_return chosen;
}

void SettingsAccountSession::startRecheckTimer()
{
    // Replacing the pointer drops any earlier timer object.
    _recheckTimer = std::make_unique<ClockTimer>();
    std::weak_ptr<SettingsAccountSession> weak = weak_from_this();
    _recheckTimer->start(
        kRecheckInterval, this,
        [weak] {
            auto self = weak.lock();
            // Rechecks only for a living, shown, logged-in session. It goes through
            // checkLoginStatus, so the guards apply, and runs the check in the background instead
            // of awaiting it.
            if (self && self->shown() && self->isLoggedIn.value())
                startInBackground(self->checkLoginStatus(), QStringLiteral("LoginRecheck"));
        },
        true);
}

void SettingsAccountSession::stopRecheckTimer()
{
    _recheckTimer.reset();
}

} // namespace kestrine
