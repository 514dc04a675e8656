#pragma once

#include "foundation/rx.h"
#include "foundation/timestamp.h"

#include <QString>

#include <optional>

namespace kestrine {

// Whether the sign-in is confirmed expired. A terminal refresh failure counts only once a second
// one, 30 to 1,800 seconds later, confirms it; until a sign-in or a successful refresh clears the
// state, network sync pauses. Local data is never touched because of it.
class AuthSessionState
{
public:
    static constexpr std::int64_t kConfirmAfterSeconds = 30;
    static constexpr std::int64_t kPendingLifetimeSeconds = 1800;

    Rx<bool> expired{false};

    // Gives whether the session is (now) expired.
    bool recordTerminalFailure(const QString &code, Timestamp now);
    void markExpired(const QString &code);
    void clear();

    [[nodiscard]] const std::optional<QString> &expiredCode() const { return _expiredCode; }
    [[nodiscard]] const std::optional<Timestamp> &firstTerminalFailureAt() const
    {
        return _firstTerminalFailureAt;
    }

private:
    std::optional<QString> _expiredCode;
    std::optional<Timestamp> _firstTerminalFailureAt;
    bool _expiryNoticeShown = false;
};

} // namespace kestrine
