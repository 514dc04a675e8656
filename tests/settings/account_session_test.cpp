/*
 * Tests the settings account session against a recording backend and recording services. Each fake
 * appends to one shared call list, so a test can compare the exact order of steps across services.
 * A manual clock drives the session's waits, and hooks capture the e-mail field and the sign-in
 * handoff. The tests cover the sign-out order and its failure guard, the login error texts, and
 * sign-in outcomes. They also cover expired sessions, the fallback to the token's e-mail, a slow
 * status check, the periodic recheck, and username repair.
 */
#include "settings/settings_account_backend.h"
#include "settings/settings_account_session.h"

#include "support/log_capture.h"
#include "support/manual_clock.h"
#include "support/started_task.h"
#include "support/task_runner.h"

#include "app/app_services.h"
#include "cloud/firebase_auth_exception.h"
#include "quiet_hobby.h"
#include "foundation/app_snackbar.h"
#include "foundation/services.h"
#include "shell/start_up_services.h"

#include <gtest/gtest.h>

namespace kestrine {
namespace {

using Calls = std::shared_ptr<QStringList>;

QStringList names(std::initializer_list<const char *> items)
{
    QStringList result;
    for (const char *item : items)
        result.append(QString::fromUtf8(item));
    return result;
}

// Records every call of the account section and answers as the test sets it up.
class RecordingBackend final : public SettingsAccountBackend
{
public:
    explicit RecordingBackend(Calls calls) : calls(std::move(calls)) {}

    // Logs first, then throws signInFailure when set. The correct password stores a three-part
    // token whose middle part is Base64url JSON with an e-mail; any other password throws an
    // INVALID_PASSWORD auth error.
    QCoro::Task<> signIn(QString email, QString password) override
    {
        calls->append(QStringLiteral("signIn ") + email);
        if (signInFailure)
            std::rethrow_exception(signInFailure);
        if (password == correctPassword)
            token = QStringLiteral("x.") + QString::fromLatin1(QByteArray(R"({"email":"token@example.com"})").toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)) + QStringLiteral(".y");
        else
            throw FirebaseAuthException(QStringLiteral("INVALID_PASSWORD"), QStringLiteral("Wrong password"));
        co_return;
    }
    QCoro::Task<> signOut() override
    {
        // A failing sign-out is logged and throws before the token is cleared, so the token
        // survives.
        calls->append(QStringLiteral("signOut"));
        if (signOutFails)
            throw std::runtime_error("storage locked");
        token.reset();
        co_return;
    }
    // Token reads are not logged, so call lists show only the steps the tests compare.
    QCoro::Task<std::optional<QString>> getIdToken() override
    {
        std::optional<QString> copy = token;
        co_return copy;
    }
    QCoro::Task<std::optional<Json>> getCurrentUser() override
    {
        calls->append(QStringLiteral("getCurrentUser"));
        // With no serverUser set, the call fails like an unreachable server.
        if (!serverUser)
            throw std::runtime_error("SocketException: unreachable");
        std::optional<Json> copy = serverUser;
        co_return copy;
    }
    QCoro::Task<> updateFirestoreUsername(QString name) override
    {
        calls->append(QStringLiteral("firestore ") + name);
        co_return;
    }
    QCoro::Task<std::optional<QString>> storedEmail() override
    {
        std::optional<QString> copy = savedEmail;
        co_return copy;
    }
    QCoro::Task<std::optional<QString>> storedUsername() override
    {
        std::optional<QString> copy = savedName;
        co_return copy;
    }
    QCoro::Task<> saveEmail(QString email) override
    {
        savedEmail = email;
        co_return;
    }
    QCoro::Task<> saveUsername(QString name) override
    {
        savedName = name;
        co_return;
    }
    [[nodiscard]] bool isSessionExpired() const override { return expired; }

    Calls calls;
    QString correctPassword = QStringLiteral("right");
    // Set, it overrides the password check with the given exception.
    std::exception_ptr signInFailure;
    bool signOutFails = false;
    std::optional<QString> token;
    std::optional<Json> serverUser;
    std::optional<QString> savedEmail;
    std::optional<QString> savedName;
    bool expired = false;
};

// Logs the given name when cleared, so one class serves every store that has clearLocalStore.
template <typename Interface> class RecordingClear final : public Interface
{
public:
    RecordingClear(Calls calls, QString name) : _calls(std::move(calls)), _name(std::move(name)) {}
    QCoro::Task<> clearLocalStore() override
    {
        _calls->append(_name);
        co_return;
    }

private:
    Calls _calls;
    QString _name;
};

class RecordingHobby final : public test::QuietHobby
{
public:
    explicit RecordingHobby(Calls calls) : _calls(std::move(calls)) {}
    QCoro::Task<> clearLocalStore() override
    {
        _calls->append(QStringLiteral("hobby"));
        co_return;
    }

private:
    Calls _calls;
};

// Logs only the flush before sign-out and the signed-out step; sync itself does nothing.
class RecordingPreferenceSync final : public PreferenceSyncService
{
public:
    explicit RecordingPreferenceSync(Calls calls) : _calls(std::move(calls)) {}
    QCoro::Task<> sync() override { co_return; }
    QCoro::Task<> flushBeforeSignOut() override
    {
        _calls->append(QStringLiteral("flushPreferences"));
        co_return;
    }
    QCoro::Task<> onSignedOut() override
    {
        _calls->append(QStringLiteral("preferencesSignedOut"));
        co_return;
    }

private:
    Calls _calls;
};

class RecordingQvAccount final : public QvAccountService
{
public:
    explicit RecordingQvAccount(Calls calls) : _calls(std::move(calls)) {}
    QCoro::Task<> clearOnSignOut() override
    {
        _calls->append(QStringLiteral("quorvane"));
        co_return;
    }

private:
    Calls _calls;
};

class RecordingProfiles final : public PublicProfileApiService
{
public:
    explicit RecordingProfiles(Calls calls) : _calls(std::move(calls)) {}
    // A name is free unless it is listed in taken or takeAll is set; failChecks throws after the
    // check is logged.
    QCoro::Task<UsernameAvailability> checkUsername(QString name) override
    {
        _calls->append(QStringLiteral("check ") + name);
        if (failChecks)
            throw std::runtime_error("HTTP 500");
        co_return UsernameAvailability{!taken.contains(name) && !takeAll};
    }
    QCoro::Task<> updateUsername(QString name) override
    {
        _calls->append(QStringLiteral("profile ") + name);
        co_return;
    }

    QStringList taken;
    bool takeAll = false;
    bool failChecks = false;

private:
    Calls _calls;
};

class BarRecorder final : public MessageBarPresenter
{
public:
    // Installs itself for its lifetime and puts the previous presenter back afterwards.
    BarRecorder() : _previous(AppSnackbar::installPresenter(this)) {}
    ~BarRecorder() override { AppSnackbar::installPresenter(_previous); }
    void present(const MessageBar &bar) override { texts.append(bar.title + QStringLiteral(" / ") + bar.message); }
    QStringList texts;

private:
    MessageBarPresenter *_previous;
};

class AccountSessionTest : public ::testing::Test
{
protected:
    AccountSessionTest()
    {
        // The guards are static across sessions, so every test starts and ends with them reset.
        SettingsAccountSession::resetGuards();
        backend = std::make_shared<RecordingBackend>(calls);
        SettingsAccountSession::Hooks hooks;
        hooks.cleanupSyncService = [c = calls] { c->append(QStringLiteral("cleanupSync")); };
        hooks.emailFieldText = [this] { return emailField; };
        hooks.setEmailFieldText = [this](const QString &text) { emailField = text; };
        // Logs the handoff and calls done at once, so the sign-in path continues without waiting.
        hooks.handleUserSignIn = [c = calls](std::function<void()> done) -> QCoro::Task<> {
            c->append(QStringLiteral("handleUserSignIn"));
            done();
            co_return;
        };
        session = std::make_shared<SettingsAccountSession>(backend, hooks);
    }
    ~AccountSessionTest() override { SettingsAccountSession::resetGuards(); }

    // Registers a recording implementation for every store the sign-out path may clear.
    void registerEveryStore()
    {
        Services::add<PreferenceSyncService>(std::make_shared<RecordingPreferenceSync>(calls));
        Services::add<MatchHistoryService>(std::make_shared<RecordingClear<MatchHistoryService>>(calls, QStringLiteral("matchHistory")));
        Services::add<MatchEventService>(std::make_shared<RecordingClear<MatchEventService>>(calls, QStringLiteral("matchEvents")));
        Services::add<TeamEventService>(std::make_shared<RecordingClear<TeamEventService>>(calls, QStringLiteral("teamEvents")));
        Services::add<HobbyCollectionService>(std::make_shared<RecordingHobby>(calls));
        Services::add<QvAccountService>(std::make_shared<RecordingQvAccount>(calls));
    }

    // Runs a task that waits on the manual clock by moving the clock a second at a time.
    template <typename T> void runOnClock(QCoro::Task<T> task, int maxSeconds = 30)
    {
        // Each round runs pending events, then moves the clock one second, for at most maxSeconds
        // rounds; the task must have finished by then.
        test::StartedTask<T> started(std::move(task));
        for (int i = 0; i < maxSeconds && !started.done(); ++i) {
            test::processEvents();
            manualClock.advance(std::chrono::seconds(1));
        }
        ASSERT_TRUE(started.finish());
        started.value();
    }

    ScopedServices services;
    test::ManualClock manualClock;
    // Declared after manualClock, so the clock exists before the override takes it.
    ScopedClockOverride clockOverride{manualClock};
    BarRecorder bars;
    Calls calls = std::make_shared<QStringList>();
    std::shared_ptr<RecordingBackend> backend;
    std::shared_ptr<SettingsAccountSession> session;
    QString emailField;
};

TEST_F(AccountSessionTest, SignOutRunsItsStepsInOrder)
{
    registerEveryStore();
    session->isLoggedIn.setValue(true);
    session->userEmail.setValue(QStringLiteral("a@b.c"));
    runOnClock(session->handleLogout());
    // The preferences are flushed before signOut. The stores are cleared after it, then the
    // signed-out step runs, then the `quorvane` account is cleared, and the cleanup hook comes
    // last.
    EXPECT_EQ(*calls, names({"flushPreferences", "signOut", "matchHistory", "matchEvents", "teamEvents", "hobby",
                                   "preferencesSignedOut", "quorvane", "cleanupSync"}));
    EXPECT_FALSE(session->isLoggedIn.value());
    EXPECT_TRUE(session->userEmail.value().isEmpty());
    EXPECT_EQ(bars.texts, QStringList{QStringLiteral("Success / Successfully logged out")});
}

TEST_F(AccountSessionTest, SignOutSkipsWhatIsNotRegistered)
{
    Services::add<HobbyCollectionService>(std::make_shared<RecordingHobby>(calls));
    runOnClock(session->handleLogout());
    // Services that are not registered are skipped with no error; signOut, the hobby store and the
    // cleanup hook still run.
    EXPECT_EQ(*calls, names({"signOut", "hobby", "cleanupSync"}));
}

TEST_F(AccountSessionTest, FailedSignOutStopsAndChecksResumeThreeSecondsLater)
{
    registerEveryStore();
    backend->signOutFails = true;
    backend->token = QStringLiteral("t");
    // The sign-out throws, so none of the later steps run, and a single error bar carries the
    // exception text.
    test::runTask(session->handleLogout());
    EXPECT_EQ(*calls, QStringList{QStringLiteral("flushPreferences")} << QStringLiteral("signOut"));
    EXPECT_EQ(bars.texts, QStringList{QStringLiteral("Error / Failed to log out: storage locked")});
    EXPECT_TRUE(SettingsAccountSession::isLoggingOut());

    // A check during and shortly after the sign-out is skipped.
    test::runTask(session->checkLoginStatus());
    EXPECT_FALSE(session->isLoggedIn.value());
    manualClock.advance(std::chrono::milliseconds(2900));
    test::runTask(session->checkLoginStatus());
    EXPECT_FALSE(session->isLoggedIn.value());
    manualClock.advance(std::chrono::milliseconds(100));
    EXPECT_FALSE(SettingsAccountSession::isLoggingOut());
    test::runTask(session->checkLoginStatus());
    EXPECT_TRUE(session->isLoggedIn.value());
}

TEST(LoginErrorText, EveryRowOfTheTable)
{
    struct Case
    {
        const char *name;
        std::exception_ptr error;
        const char *expected;
    } cases[] = {
        {"timeout", std::make_exception_ptr(std::runtime_error("TimeoutException: no answer within 30000 ms")),
         "Network error: the request timed out. Please check your connection, VPN, firewall or security software and try again."},
        {"unknown user", std::make_exception_ptr(FirebaseAuthException(QStringLiteral("user-not-found"), QStringLiteral("x"))),
         "No user found with that email."},
        {"invalid password", std::make_exception_ptr(FirebaseAuthException(QStringLiteral("INVALID_PASSWORD"), QStringLiteral("x"))),
         "Incorrect password."},
        {"wrong password", std::make_exception_ptr(FirebaseAuthException(QStringLiteral("wrong-password"), QStringLiteral("x"))),
         "Incorrect password."},
        {"other refusal", std::make_exception_ptr(FirebaseAuthException(QStringLiteral("USER_DISABLED"), QStringLiteral("x"))),
         "Failed to log in. Please check your email and password and try again."},
        {"anything else", std::make_exception_ptr(std::logic_error("boom")),
         "Failed to log in. Please check your email and password and try again."},
    };
    // Timeout and socket errors map to the network message, both spellings of a wrong password map
    // to "Incorrect password.", and any other auth code or exception gets the generic text.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(loginErrorText(c.error), QString::fromUtf8(c.expected));
    }
    EXPECT_TRUE(loginErrorText(std::make_exception_ptr(std::runtime_error("SocketException: refused")))
                    .startsWith(QStringLiteral("Network error: ")));
}

TEST_F(AccountSessionTest, SignInFailuresAndSuccess)
{
    // An empty password is refused before the backend is called.
    test::runTask(session->handleLogin(QStringLiteral("a@b.c"), QString()));
    EXPECT_TRUE(calls->isEmpty());
    EXPECT_EQ(bars.texts.takeLast(), QStringLiteral("Error / Please enter both email and password"));

    // Signed out, a refused sign-in drops any half-made session.
    test::runTask(session->handleLogin(QStringLiteral("a@b.c"), QStringLiteral("wrong")));
    // When signed out, a refused sign-in is followed by signOut to drop the half-made session.
    EXPECT_EQ(*calls, names({"signIn a@b.c", "signOut"}));
    EXPECT_EQ(bars.texts.takeLast(), QStringLiteral("Error / Incorrect password."));
    manualClock.advance(std::chrono::seconds(1));

    // A network failure does not sign out.
    calls->clear();
    backend->signInFailure = std::make_exception_ptr(std::runtime_error("TimeoutException: late"));
    // A timeout during sign-in logs only the attempt: no signOut and no user read.
    test::runTask(session->handleLogin(QStringLiteral("a@b.c"), QStringLiteral("right")));
    EXPECT_EQ(*calls, QStringList{QStringLiteral("signIn a@b.c")});
    manualClock.advance(std::chrono::seconds(1));

    calls->clear();
    backend->signInFailure = nullptr;
    // On success, the server user's username is stored on the session and saved, and the sign-in
    // hook runs after the user read.
    backend->serverUser = Json{{"email", "a@b.c"}, {"username", "ann"}};
    test::runTask(session->handleLogin(QStringLiteral("a@b.c"), QStringLiteral("right")));
    EXPECT_EQ(*calls, names({"signIn a@b.c", "getCurrentUser", "handleUserSignIn"}));
    EXPECT_TRUE(session->isLoggedIn.value());
    EXPECT_EQ(session->username.value(), QStringLiteral("ann"));
    EXPECT_EQ(backend->savedName, QStringLiteral("ann"));
    EXPECT_EQ(bars.texts.takeLast(), QStringLiteral("Success / Successfully logged in"));
}

// The refused attempt's check still holds the guard for a moment; the accepted sign-in right
// after it must read the new session all the same.
TEST_F(AccountSessionTest, SignInAtOnceAfterARefusedOneReadsTheNewSession)
{
    test::runTask(session->handleLogin(QStringLiteral("a@b.c"), QStringLiteral("wrong")));
    // The refused attempt leaves the global check guard set, yet the next sign-in still reads the
    // new user.
    ASSERT_TRUE(SettingsAccountSession::globalLoginCheckInProgress());
    backend->serverUser = Json{{"email", "a@b.c"}};
    test::runTask(session->handleLogin(QStringLiteral("a@b.c"), QStringLiteral("right")));
    EXPECT_TRUE(session->isLoggedIn.value());
    EXPECT_EQ(session->userEmail.value(), QStringLiteral("a@b.c"));
}

TEST_F(AccountSessionTest, FailedSignInWithAnExpiredSessionKeepsTheUserSignedIn)
{
    // An expired session with a stored token and e-mail still checks in as signed in.
    backend->token = QStringLiteral("old");
    backend->expired = true;
    backend->savedEmail = QStringLiteral("kept@example.com");
    backend->serverUser = Json{{"email", "kept@example.com"}};
    test::runTask(session->checkLoginStatus());
    ASSERT_TRUE(session->isLoggedIn.value());
    // The stored e-mail fills the empty field so that only the password is needed.
    EXPECT_EQ(emailField, QStringLiteral("kept@example.com"));
    manualClock.advance(std::chrono::seconds(1));

    calls->clear();
    test::runTask(session->handleLogin(QStringLiteral("kept@example.com"), QStringLiteral("wrong")));
    // With the session expired, a wrong password neither signs out nor clears the signed-in state.
    EXPECT_FALSE(calls->contains(QStringLiteral("signOut")));
    EXPECT_TRUE(session->isLoggedIn.value());
}

TEST_F(AccountSessionTest, UnreachableServerFallsBackToTheTokenEmail)
{
    // The middle part is Base64url JSON with an e-mail. With no serverUser, the user read fails,
    // so the session takes its e-mail from the token and still ends the check.
    backend->token = QStringLiteral("h.") + QString::fromLatin1(QByteArray(R"({"email":"jwt@example.com"})").toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)) + QStringLiteral(".s");
    test::runTask(session->checkLoginStatus());
    EXPECT_TRUE(session->isLoggedIn.value());
    EXPECT_EQ(session->userEmail.value(), QStringLiteral("jwt@example.com"));
    EXPECT_FALSE(session->isCheckingLoginStatus.value());
}

TEST_F(AccountSessionTest, SlowCheckTimesOutButStillLands)
{
    backend->token = QStringLiteral("t");
    auto gate = std::make_shared<bool>(false);
    // The stored e-mail read stays pending until the gate opens.
    class SlowBackend final : public SettingsAccountBackend
    {
    public:
        SlowBackend(std::shared_ptr<RecordingBackend> inner, std::shared_ptr<bool> gate)
            : _inner(std::move(inner)), _gate(std::move(gate)) {}
        QCoro::Task<> signIn(QString e, QString p) override { return _inner->signIn(e, p); }
        QCoro::Task<> signOut() override { return _inner->signOut(); }
        QCoro::Task<std::optional<QString>> getIdToken() override { return _inner->getIdToken(); }
        QCoro::Task<std::optional<Json>> getCurrentUser() override { return _inner->getCurrentUser(); }
        QCoro::Task<> updateFirestoreUsername(QString n) override { return _inner->updateFirestoreUsername(n); }
        QCoro::Task<std::optional<QString>> storedEmail() override
        {
            // Polls the manual clock a second at a time until the test opens the gate.
            while (!*_gate) {
                QCoro::Task<> waiting = clock().sleep(std::chrono::seconds(1));
                co_await std::move(waiting);
            }
            co_return QStringLiteral("late@example.com");
        }
        QCoro::Task<std::optional<QString>> storedUsername() override { return _inner->storedUsername(); }
        QCoro::Task<> saveEmail(QString e) override { return _inner->saveEmail(e); }
        QCoro::Task<> saveUsername(QString n) override { return _inner->saveUsername(n); }
        bool isSessionExpired() const override { return false; }

    private:
        std::shared_ptr<RecordingBackend> _inner;
        std::shared_ptr<bool> _gate;
    };
    auto slow = std::make_shared<SettingsAccountSession>(std::make_shared<SlowBackend>(backend, gate));
    test::StartedTask<void> check(slow->checkLoginStatus());
    test::processEvents();
    EXPECT_TRUE(slow->isCheckingLoginStatus.value());
    // After 5 s the check is shown as finished and a timeout bar appears, though the task is still
    // pending.
    manualClock.advance(std::chrono::seconds(5));
    EXPECT_FALSE(slow->isCheckingLoginStatus.value());
    EXPECT_EQ(bars.texts.takeLast(), QStringLiteral("Timeout / Login status check took too long. Please try again."));
    *gate = true;
    // Once the gate opens, the polling loop wakes within one clock second; three rounds are
    // allowed.
    for (int i = 0; i < 3 && !check.done(); ++i) {
        manualClock.advance(std::chrono::seconds(1));
        test::processEvents();
    }
    ASSERT_TRUE(check.finish());
    // The late result is still applied, and it carries the gated e-mail.
    EXPECT_TRUE(slow->isLoggedIn.value());
    EXPECT_EQ(slow->userEmail.value(), QStringLiteral("late@example.com"));
}

TEST_F(AccountSessionTest, RecheckRunsEveryFiveMinutesWhileSignedIn)
{
    backend->token = QStringLiteral("t");
    backend->serverUser = Json{{"email", "a@b.c"}};
    session->startRecheckTimer();
    // While signed out, a 300 s tick makes no backend call.
    manualClock.advance(std::chrono::seconds(300));
    test::processEvents();
    EXPECT_TRUE(calls->isEmpty());

    session->isLoggedIn.setValue(true);
    manualClock.advance(std::chrono::seconds(300));
    // Once signed in, the next 300 s tick reads the current user.
    ASSERT_TRUE(test::pumpUntil([&] { return calls->contains(QStringLiteral("getCurrentUser")); }));
    // Stopping the timer keeps it from firing after the test.
    session->stopRecheckTimer();
}

class UsernameRepairTest : public AccountSessionTest
{
protected:
    UsernameRepairTest()
    {
        auto made = std::make_shared<RecordingProfiles>(calls);
        // Services owns the object, and the raw pointer lets tests set taken and the failure
        // flags.
        profiles = made.get();
        Services::add<PublicProfileApiService>(made);
    }
    RecordingProfiles *profiles;
};

TEST_F(UsernameRepairTest, FirstFreeCandidateIsWrittenToBothServers)
{
    // Spaces become underscores. The base name is tried first, then _1, _2 and so on. The first
    // free name is written to the profile first and then to Firestore. The bar has an empty title.
    profiles->taken = {QStringLiteral("Iron_Hand"), QStringLiteral("Iron_Hand_1")};
    const std::optional<QString> fixed = test::runTask(session->fixUsernameSpaces(QStringLiteral("Iron Hand")));
    EXPECT_EQ(fixed, QStringLiteral("Iron_Hand_2"));
    EXPECT_EQ(*calls, names({"check Iron_Hand", "check Iron_Hand_1", "check Iron_Hand_2", "profile Iron_Hand_2",
                                   "firestore Iron_Hand_2"}));
    EXPECT_EQ(bars.texts, QStringList{QStringLiteral(" / Your username was updated to @Iron_Hand_2")});
}

TEST_F(UsernameRepairTest, LongNamesAreCutAndTheSearchIsBounded)
{
    const QString name = QStringLiteral("abcdefghijklmn pqrstuvwxyz0123");
    ASSERT_EQ(name.size(), 30);
    profiles->taken = {QStringLiteral("abcdefghijklmn_pqrstuvwxyz0123")};
    // A 30-character name is cut so that name plus suffix stays at 30: the 28 characters
    // "abcdefghijklmn_pqrstuvwxyz01" plus "_1".
    EXPECT_EQ(test::runTask(session->fixUsernameSpaces(name)), QStringLiteral("abcdefghijklmn_pqrstuvwxyz01_1"));

    calls->clear();
    profiles->takeAll = true;
    EXPECT_FALSE(test::runTask(session->fixUsernameSpaces(QStringLiteral("a b"))));
    // The search is bounded at 100 checks, the base name and _1 through _99, then gives up with no
    // name.
    EXPECT_EQ(calls->size(), 100);
    EXPECT_EQ(calls->last(), QStringLiteral("check a_b_99"));

    calls->clear();
    // A name with "!" is refused before any check.
    EXPECT_FALSE(test::runTask(session->fixUsernameSpaces(QStringLiteral("bad name!"))));
    EXPECT_TRUE(calls->isEmpty());

    profiles->takeAll = false;
    profiles->failChecks = true;
    EXPECT_FALSE(test::runTask(session->fixUsernameSpaces(QStringLiteral("a b"))));
    // A failing check ends the search after one call, with no name.
    EXPECT_EQ(calls->size(), 1);
}

} // namespace
} // namespace kestrine
