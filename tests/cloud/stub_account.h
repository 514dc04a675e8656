/*
 * Test double for FirebaseRestService with fixed answers: there is never a current user or a
 * shared list, and the token and uid are whatever the test set. getIdToken and refreshIdToken each
 * count their calls and can first wait on the injectable clock, so a test can hold a lookup
 * pending and advance time.
 */
#pragma once

#include "app/app_services.h"
#include "foundation/clock.h"

namespace kestrine::test {

// An account whose token and user id are set by the test; token look-ups are counted.
class StubAccount final : public FirebaseRestService
{
public:
    QCoro::Task<std::optional<Json>> getCurrentUser() override { co_return std::nullopt; }
    QCoro::Task<std::optional<QString>> refreshIdToken() override
    {
        ++refreshes;
        if (refreshDelay.count() > 0)
            co_await clock().sleep(refreshDelay);
        // The token is copied after the wait, so the caller gets whatever the test set by the time
        // the wait ends.
        std::optional<QString> held = token;
        co_return held;
    }
    void resetOfflineFlag() override {}
    QCoro::Task<std::optional<SharedArmyList>> getSharedList(QString) override { co_return std::nullopt; }
    QCoro::Task<std::optional<QString>> getIdToken() override
    {
        ++lookups;
        if (delay.count() > 0)
            co_await clock().sleep(delay);
        std::optional<QString> held = token;
        co_return held;
    }
    QCoro::Task<std::optional<QString>> getCurrentUserId() override
    {
        std::optional<QString> held = uid;
        co_return held;
    }

    std::optional<QString> token;
    std::optional<QString> uid;
    // Zero skips the wait; any positive delay sleeps on clock(), which a test can override.
    std::chrono::milliseconds delay{0};
    std::chrono::milliseconds refreshDelay{0};
    int lookups = 0;
    int refreshes = 0;
};

} // namespace kestrine::test
