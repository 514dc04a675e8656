/*
 * Test scaffolding for the settings screen: an in-memory account backend and a fixture that
 * registers it and a controller as services, then opens a SettingsScreen and waits for its login
 * check to settle. A test builds the fixture, optionally writes environment lines or seeds the
 * backend with signedInAs, and calls open last, because the screen only sees what was set up
 * before it is built. Teardown destroys the screen first, then resets the session guards and
 * clears the loaded environment, so no state carries into the next test.
 */
#pragma once

#include "settings/settings_account_backend.h"
#include "settings/settings_account_session.h"
#include "settings/ui/settings_screen.h"

#include "app/app_fixture.h"
#include "shell/app_environment.h"
#include "support/screenshot.h"
#include "support/started_task.h"
#include "uikit/app_theme.h"

#include <QTemporaryDir>
#include <QTextStream>

namespace kestrine::test {

// An account that answers from memory.
class MemoryAccountBackend final : public SettingsAccountBackend
{
public:
    // Any email is accepted and the password ignored; the token is a fixed string, and the user
    // record holds only the email, with no username.
    QCoro::Task<> signIn(QString email, QString) override
    {
        token = QStringLiteral("token");
        user = Json{{"email", email.toStdString()}};
        co_return;
    }
    QCoro::Task<> signOut() override
    {
        token.reset();
        user.reset();
        co_return;
    }
    QCoro::Task<std::optional<QString>> getIdToken() override
    {
        // Yields the token as it stands when called: empty before any sign-in and after signOut.
        std::optional<QString> copy = token;
        co_return copy;
    }
    QCoro::Task<std::optional<Json>> getCurrentUser() override
    {
        std::optional<Json> copy = user;
        co_return copy;
    }
    QCoro::Task<> updateFirestoreUsername(QString) override { co_return; }
    QCoro::Task<std::optional<QString>> storedEmail() override { co_return std::nullopt; }
    QCoro::Task<std::optional<QString>> storedUsername() override { co_return std::nullopt; }
    QCoro::Task<> saveEmail(QString) override { co_return; }
    QCoro::Task<> saveUsername(QString) override { co_return; }
    bool isSessionExpired() const override { return false; }

    // Seeds a signed-in state without going through signIn, adding the fixed username ann, so a
    // screen opened afterwards finds a logged-in user during its first status check.
    void signedInAs(const QString &email)
    {
        token = QStringLiteral("token");
        user = Json{{"email", email.toStdString()}, {"username", "ann"}};
    }

    std::optional<QString> token;
    std::optional<Json> user;
};

// A controller over the real 10th-edition data and a settings screen over a memory account.
class SettingsFixture : public AppFixture
{
protected:
    SettingsFixture()
    {
        SettingsAccountSession::resetGuards();
        backend = std::make_shared<MemoryAccountBackend>();
        Services::add<SettingsAccountBackend>(backend);
        // The aliasing constructor with an empty owner makes a shared_ptr that points at the
        // fixture's controller without owning it, so dropping the registration never deletes the
        // controller.
        Services::add<AppController>(std::shared_ptr<AppController>(std::shared_ptr<void>(), &makeController()));
    }
    ~SettingsFixture() override
    {
        // The screen goes first so it is destroyed while the session guards and environment it may
        // still touch are intact.
        screen.reset();
        SettingsAccountSession::resetGuards();
        AppEnvironment::clear();
    }

    // Loads a ".env" of the given lines.
    void environment(const QString &lines)
    {
        // The file lives in a temporary directory owned by the fixture, so each test gets its own
        // .env, removed with the fixture.
        const QString path = envDir.filePath(QStringLiteral(".env"));
        writeFileBytes(path, lines.toUtf8());
        runTask(AppEnvironment::load(path));
    }

    SettingsScreen &open(int width = 600, int height = 900)
    {
        applyAppTheme();
        screen = std::make_unique<SettingsScreen>();
        screen->resize(width, height);
        screen->show();
        // Waits until both the screen's own check and the global check are finished; on timeout
        // the expectation fails, but the screen is still returned.
        EXPECT_TRUE(pumpUntil([this] { return !screen->session()->isCheckingLoginStatus.value()
                                               && !SettingsAccountSession::globalLoginCheckInProgress(); }));
        processEvents(10);
        return *screen;
    }

    QTemporaryDir envDir;
    std::shared_ptr<MemoryAccountBackend> backend;
    std::unique_ptr<SettingsScreen> screen;
};

} // namespace kestrine::test
