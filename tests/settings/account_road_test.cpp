/*
 * Runs the settings account section end to end over the real cloud account backend and fake
 * identity servers. The test goes through a wrong password, a correct sign-in and a sign-out. It
 * checks the message bar texts, the session's state, the secure store and the hobby store. The
 * fixture registers the account, installs a recording bar presenter and a hobby service, and
 * restores the presenter and session guards when it ends.
 */
#include "settings/settings_account_backend.h"
#include "settings/settings_account_session.h"

#include "cloud_fixture.h"

#include "quiet_hobby.h"
#include "foundation/app_snackbar.h"

namespace kestrine::test {
namespace {

class BarTitles final : public MessageBarPresenter
{
public:
    // Each bar is recorded as "title / message".
    void present(const MessageBar &bar) override { texts.append(bar.title + QStringLiteral(" / ") + bar.message); }
    QStringList texts;
};

class EmptiedHobby final : public QuietHobby
{
public:
    QCoro::Task<> clearLocalStore() override
    {
        entries = 0;
        co_return;
    }
    // Starts at 3, so a sign-out that clears the local store shows up as 0.
    int entries = 3;
};

// The account section over the real cloud account and fake identity servers.
class AccountRoadTest : public CloudFixture
{
protected:
    AccountRoadTest()
    {
        // The session guards are static, so they are reset before and after each test.
        SettingsAccountSession::resetGuards();
        registerAccount();
        hobby = std::make_shared<EmptiedHobby>();
        Services::add<HobbyCollectionService>(hobby);
        previous = AppSnackbar::installPresenter(&bars);
        session = std::make_shared<SettingsAccountSession>(registeredAccountBackend());
    }
    ~AccountRoadTest() override
    {
        AppSnackbar::installPresenter(previous);
        SettingsAccountSession::resetGuards();
    }

    // Runs the task, moving the clock only to the short waits of the section (never to the
    // requests' time-outs), so the servers' answers arrive first.
    template <typename T> void runOnClock(QCoro::Task<T> task)
    {
        StartedTask<T> started(std::move(task));
        const bool ended = pumpUntil([&] {
            if (started.done())
                return true;
            const std::optional<Micros> due = manualClock.nextDue();
            // A wait due within 3 s is jumped to exactly: one due in 2.5 s moves the clock 2500
            // ms, while one due in 30 s is left alone.
            if (due && *due - manualClock.now() <= std::chrono::seconds(3))
                manualClock.advance(std::chrono::duration_cast<std::chrono::milliseconds>(*due - manualClock.now()));
            return started.done();
        });
        ASSERT_TRUE(ended);
        started.value();
    }

    BarTitles bars;
    MessageBarPresenter *previous = nullptr;
    std::shared_ptr<EmptiedHobby> hobby;
    std::shared_ptr<SettingsAccountSession> session;
};

TEST_F(AccountRoadTest, WrongPasswordThenSignInThenSignOut)
{
    // The identity server refuses with INVALID_PASSWORD, which the session shows as "Incorrect
    // password."
    identity.on("/v1/accounts:signInWithPassword",
                FakeResponse::error(400, R"({"error":{"message":"INVALID_PASSWORD"}})"));
    runOnClock(session->handleLogin(QStringLiteral("ann@example.com"), QStringLiteral("wrong")));
    EXPECT_EQ(bars.texts.last(), QStringLiteral("Error / Incorrect password."));
    EXPECT_FALSE(session->isLoggedIn.value());

    serveAccount(QStringLiteral("uid-1"), QStringLiteral("ann@example.com"));
    runOnClock(session->handleLogin(QStringLiteral("ann@example.com"), QStringLiteral("right")));
    EXPECT_EQ(bars.texts.last(), QStringLiteral("Success / Successfully logged in"));
    EXPECT_TRUE(session->isLoggedIn.value());
    EXPECT_EQ(session->userEmail.value(), QStringLiteral("ann@example.com"));
    // A successful sign-in leaves entries in the secure store.
    EXPECT_FALSE(secureStore->entries.isEmpty());

    runOnClock(session->handleLogout());
    EXPECT_EQ(bars.texts.last(), QStringLiteral("Success / Successfully logged out"));
    EXPECT_FALSE(session->isLoggedIn.value());
    EXPECT_EQ(hobby->entries, 0);
    // After sign-out, no stored email remains and no key containing "token" is left in the secure
    // store.
    EXPECT_FALSE(runTask(storage->getUserEmail()));
    for (const QString &key : secureStore->entries.keys())
        EXPECT_FALSE(key.contains(QStringLiteral("token"))) << key.toStdString();
}

} // namespace
} // namespace kestrine::test
