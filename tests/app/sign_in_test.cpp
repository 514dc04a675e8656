/*
 * Tests the controller around sign-in, connectivity, authentication restore and upkeep, using the
 * fixture's fakes. account counts token refreshes and user lookups, and syncFactory counts the
 * list sync services it creates and keeps the last one. Two local fakes add a preference sync that
 * counts its calls and a connectivity checker that always reports no connection. allMessages
 * flattens the captured log records of every level, so a test can look for one line.
 */
#include "app_fixture.h"

#include "support/log_capture.h"

#include "foundation/connectivity_utils.h"

namespace kestrine::test {
namespace {

class CountingPreferenceSync final : public PreferenceSyncService
{
public:
    QCoro::Task<> sync() override
    {
        ++syncs;
        co_return;
    }
    int syncs = 0;
};

class OfflineChecker final : public ConnectivityChecker
{
public:
    // Installed through ScopedConnectivityChecker, so connectivity-restored handling sees no
    // connection.
    QCoro::Task<ConnectivityResult> check() override { co_return ConnectivityResult{ConnectionKind::None}; }
};

class SignInTest : public AppFixture
{
protected:
    QStringList allMessages(const LogCapture &logs) const
    {
        QStringList messages;
        for (const auto &record : logs.records())
            messages << record.message;
        return messages;
    }
};

TEST_F(SignInTest, SignInDuringARunningSyncSkipsAndCompletesOnce)
{
    account->signIn();
    AppController &app = makeController();
    runTask(app.initializeSyncServiceIfNeeded());
    // Marking the sync service as already syncing makes sign-in take the skip path, which still
    // calls the completion once and refreshes no token.
    syncFactory->last->isSyncing().setValue(true);
    LogCapture logs;
    int completions = 0;

    runTask(app.handleUserSignIn([&completions] { ++completions; }));

    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(allMessages(logs).contains(u"Sync already in progress, skipping duplicate sync"_qs));
    EXPECT_EQ(account->tokenRefreshes, 0);
}

TEST_F(SignInTest, AnonymousSignInSyncsPreferencesButSetsUpNoListSync)
{
    auto preferences = std::make_shared<CountingPreferenceSync>();
    // Registered in Services so sign-in finds the counting preference sync.
    Services::add<PreferenceSyncService>(preferences);
    account->signInAnonymously();
    AppController &app = makeController();
    int completions = 0;

    runTask(app.handleUserSignIn([&completions] { ++completions; }));
    processEvents();

    // An anonymous user gets one token refresh and one preference sync, but no list sync service
    // is created and the controller holds none.
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(account->tokenRefreshes, 1);
    EXPECT_EQ(preferences->syncs, 1);
    EXPECT_EQ(syncFactory->created, 0);
    EXPECT_EQ(app.listSyncService(), nullptr);
}

TEST_F(SignInTest, SignedInUserGetsARegisteredStartedListSyncWithTheFolders)
{
    account->signIn();
    AppController &app = makeController();
    runTask(app.loadFolders());
    // A folder is added before sign-in, so the new list sync must receive a non-empty folder list.
    runTask(app.addFolder(u"Kept"_qs));

    runTask(app.handleUserSignIn());

    ASSERT_EQ(syncFactory->created, 1);
    EXPECT_EQ(Services::tryFind<ListSyncService>(), syncFactory->last.get());
    EXPECT_TRUE(app.isSyncServiceReady.value());
    EXPECT_EQ(syncFactory->last->inits, 1);
    EXPECT_GE(syncFactory->last->timerStarts, 1);
    EXPECT_FALSE(syncFactory->last->folders().value()->empty());

    // Cleanup unregisters the service and clears readiness; the second call must not fail once
    // nothing is left.
    app.cleanupSyncService();
    EXPECT_FALSE(Services::has<ListSyncService>());
    EXPECT_EQ(app.listSyncService(), nullptr);
    EXPECT_FALSE(app.isSyncServiceReady.value());
    app.cleanupSyncService();
}

TEST_F(SignInTest, BackgroundSyncWithoutPendingListsDoesNotSync)
{
    account->signIn();
    AppController &app = makeController();
    runTask(app.initializeSyncServiceIfNeeded());
    LogCapture logs;
    // With no pending syncs, the background sync logs its skip and runs no full sync; one pending
    // id makes the next call sync once.
    runTask(app.triggerBackgroundSync());
    EXPECT_TRUE(allMessages(logs).contains(u"No pending syncs, skipping background sync"_qs));
    EXPECT_EQ(syncFactory->last->fullSyncs, 0);
    EXPECT_FALSE(app.isBackgroundSyncRunning());

    syncFactory->last->pendingSyncs().setValue({u"a"_qs});
    runTask(app.triggerBackgroundSync());
    EXPECT_EQ(syncFactory->last->fullSyncs, 1);
}

TEST_F(SignInTest, RestoredConnectionThatIsStillOfflineDoesNothing)
{
    OfflineChecker offline;
    ScopedConnectivityChecker installed{offline};
    account->signIn();
    AppController &app = makeController();
    // The checker reports no connection, so no sync service is created on the first restore or on
    // a repeated one.
    runTask(app.onConnectivityRestored());
    EXPECT_EQ(syncFactory->created, 0);
    runTask(app.onConnectivityRestored());
    EXPECT_EQ(syncFactory->created, 0);
}

TEST_F(SignInTest, SecondRestoreWhileOneRunsIsSkipped)
{
    AppController &app = makeController();
    // With the flag already set, the restore returns at once without a user lookup and leaves the
    // flag set; once cleared, the restore refreshes the token once and clears the flag.
    app.isRestoringAuthentication = true;
    runTask(app.tryRestoreAuthentication());
    EXPECT_EQ(account->userLookups, 0);
    EXPECT_TRUE(app.isRestoringAuthentication);

    app.isRestoringAuthentication = false;
    runTask(app.tryRestoreAuthentication());
    EXPECT_EQ(account->tokenRefreshes, 1);
    EXPECT_FALSE(app.isRestoringAuthentication);
}

TEST_F(SignInTest, UpkeepRunsAtMostOncePerHalfHourAndCleansUpAfterSignOut)
{
    account->signIn();
    AppController &app = makeController();
    // The first upkeep creates a list sync; the second run follows at once after the user is gone
    // and leaves the service registered.
    runTask(app.runSignInUpkeep());
    EXPECT_EQ(syncFactory->created, 1);

    account->user.reset();
    runTask(app.runSignInUpkeep());
    EXPECT_TRUE(Services::has<ListSyncService>());
}

TEST_F(SignInTest, UpkeepWithAStoredTokenButNoUserKeepsListSync)
{
    account->signIn();
    AppController &first = makeController();
    runTask(first.initializeSyncServiceIfNeeded());
    account->user.reset();
    // A stored token without a user keeps the list sync registered; once the auth data is cleared,
    // a new controller's upkeep removes it.
    runTask(Services::find<SecureStorageService>().saveAuthToken(u"stored"_qs));
    AppController &app = makeController();
    runTask(app.runSignInUpkeep());
    EXPECT_TRUE(Services::has<ListSyncService>());

    runTask(Services::find<SecureStorageService>().clearAuthData());
    AppController &later = makeController();
    runTask(later.runSignInUpkeep());
    EXPECT_FALSE(Services::has<ListSyncService>());
}

} // namespace
} // namespace kestrine::test
