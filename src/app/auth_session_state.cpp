/*
 * Confirms terminal sign-in refresh failures in two steps and drives the expired state. The first
 * failure opens a pending window. A later failure at least 30 and at most 1,800 seconds after it
 * calls markExpired, which sets expired and shows a notice at most once until clear resets
 * everything.
 */
#include "app/auth_session_state.h"

#include "foundation/app_snackbar.h"
#include "foundation/logging_service.h"

namespace kestrine {

bool AuthSessionState::recordTerminalFailure(const QString &code, Timestamp now)
{
    // Once expired, further failures change nothing and keep reporting expired.
    if (expired())
        return true;
    const std::int64_t micros = 1'000'000;
    // Example: a first failure at t=0 opens the window and returns false. One at t=10 is too early
    // and returns false. One at t=40 expires the session. One at t=2000 is past the lifetime and
    // restarts the window.
    if (!_firstTerminalFailureAt
        || now.microsSinceEpoch() - _firstTerminalFailureAt->microsSinceEpoch()
               > kPendingLifetimeSeconds * micros) {
        _firstTerminalFailureAt = now;
        LoggingService::warning(QStringLiteral("[AuthSession] Terminal refresh failure (%1); "
                                               "awaiting confirmation before pausing sync")
                                    .arg(code));
        return false;
    }
    if (now.microsSinceEpoch() - _firstTerminalFailureAt->microsSinceEpoch()
        < kConfirmAfterSeconds * micros)
        return false;
    markExpired(code);
    return true;
}

void AuthSessionState::markExpired(const QString &code)
{
    if (expired())
        return;
    _expiredCode = code;
    expired.setValue(true);
    LoggingService::warning(QStringLiteral("[AuthSession] Session expired (%1); network auth and "
                                           "sync paused until re-sign-in, local data untouched")
                                .arg(code));
    if (_expiryNoticeShown)
        return;
    _expiryNoticeShown = true;
    try {
        AppSnackbar::show(QStringLiteral("Session Expired"),
                          QStringLiteral("Please sign in again in Settings to resume syncing. "
                                         "Your lists are safe on this device."));
    } catch (...) {
        // The notice is best effort.
    }
}

void AuthSessionState::clear()
{
    // The pending window is dropped even when the session never expired, so a later failure starts
    // fresh.
    _firstTerminalFailureAt.reset();
    if (!expired() && !_expiredCode)
        return;
    expired.setValue(false);
    _expiredCode.reset();
    _expiryNoticeShown = false;
    LoggingService::info(QStringLiteral("[AuthSession] Session state cleared"));
}

} // namespace kestrine
