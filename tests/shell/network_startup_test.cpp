/*
 * Tests startup of the network services and the listener that reacts when the connection returns.
 * Fakes stand in for connectivity, the current user, the app controller and the live game, and a
 * manual clock drives every sleep and timer. Running initializeNetworkServices registers only the
 * missing services, warms the user cache once while online, defers the warm-up while offline, and
 * gives it up after 10s. The listener remembers whether the app was last online. A return of the
 * connection notifies the live game and arms a 3s timer, which reruns the network step and tells
 * the controller. Going offline cancels that timer.
 */
#include "foundation/connectivity_utils.h"
#include "foundation/services.h"
#include "shell/network_startup.h"
#include "shell/shell_links.h"
#include "support/log_capture.h"
#include "support/manual_clock.h"
#include "support/started_task.h"
#include "support/task_runner.h"

#include <gtest/gtest.h>

namespace kestrine::test {
namespace {

using namespace Qt::StringLiterals;

using namespace std::chrono_literals;

class FakeChecker final : public ConnectivityChecker
{
public:
    QCoro::Task<ConnectivityResult> check() override
    {
        ConnectivityResult result = current;
        co_return result;
    }

    // Sets the result later checks will return and emits changed, so subscribers react at once
    // rather than on the next poll.
    void go(bool online)
    {
        current = online ? ConnectivityResult{ConnectionKind::Wifi}
                         : ConnectivityResult{ConnectionKind::None};
        Q_EMIT changed(current);
    }

    ConnectivityResult current{ConnectionKind::Wifi};
};

class FakeUser final : public CurrentUserSource
{
public:
    // Counts each request; when answerNow is false it sleeps 20s on the overridable clock, longer
    // than the 10s startup limit.
    QCoro::Task<std::optional<Json>> getCurrentUser() override
    {
        ++asked;
        if (!answerNow)
            co_await clock().sleep(20s);
        std::optional<Json> answer = user;
        co_return answer;
    }
    void cacheCurrentUser(const Json &record) override { cached = record; }

    bool answerNow = true;
    std::optional<Json> user;
    std::optional<Json> cached;
    int asked = 0;
};

class FakeController final : public AppControllerLink
{
public:
    const Rx<bool> &isDataReady() const override { return ready; }
    std::optional<QString> validArmyListName() const override { return std::nullopt; }
    void loadArmyList(const QVariant &) override {}
    void onConnectivityRestored() override { ++restored; }

    Rx<bool> ready{true};
    int restored = 0;
};

class FakeLiveGame final : public LiveGameLink
{
public:
    void onNetworkChanged() override { ++changes; }
    const Rx<std::optional<QString>> &pendingJoinCode() const override { return code; }
    void clearPendingJoinCode() override {}
    void stagePendingJoinCode(const QString &) override {}
    void joinLiveGame(const QString &) override {}

    Rx<std::optional<QString>> code;
    int changes = 0;
};

// The members are ordered so the clock and checker exist before the overrides that install them,
// and the overrides are removed before they are destroyed.
class NetworkStartupTest : public ::testing::Test
{
protected:
    ManualClock manualClock;
    ScopedClockOverride clockOverride{manualClock};
    ScopedServices services;
    FakeChecker checker;
    ScopedConnectivityChecker installed{checker};
};

TEST_F(NetworkStartupTest, RegistersWhatIsMissingAndWarmsTheUserOnce)
{
    auto user = std::make_shared<FakeUser>();
    user->user = Json{{"uid", "u1"}};
    Services::add<CurrentUserSource>(user);
    int registered = 0;
    bool present = false;
    // Each entry is a name, a presence test and a register action; registering sets present, so
    // the second run sees Profile as registered.
    NetworkStartup startup({{u"Profile"_s, [&] { return present; }, [&] { ++registered; present = true; }}});
    LogCapture log;
    runTask(startup.initializeNetworkServices());
    // A second run registers nothing, asks for the user once in total, and logs the initialized
    // line only once.
    runTask(startup.initializeNetworkServices());
    EXPECT_EQ(registered, 1);
    EXPECT_EQ(user->asked, 1);
    EXPECT_EQ(user->cached, (Json{{"uid", "u1"}}));
    EXPECT_TRUE(startup.isUserCacheWarmed());
    EXPECT_EQ(log.messages(LogLevel::Info).count(u"Network services initialized: Firebase, ProfileAPI, "_s
                                                 u"TournamentAPI, SyncAPI, AutoRepublish"_s),
              1);
}

TEST_F(NetworkStartupTest, OfflineDefersTheWarmUp)
{
    checker.current = {ConnectionKind::None};
    Services::add<CurrentUserSource>(std::make_shared<FakeUser>());
    NetworkStartup startup;
    LogCapture log;
    runTask(startup.initializeNetworkServices());
    EXPECT_FALSE(startup.isUserCacheWarmed());
    EXPECT_TRUE(log.messages(LogLevel::Info)
                    .contains(u"Network services registered; user cache deferred (offline)"_s));
}

TEST_F(NetworkStartupTest, AWarmUpThatOutlastsTenSecondsIsAbandoned)
{
    auto user = std::make_shared<FakeUser>();
    user->answerNow = false;
    user->user = Json{{"uid", "late"}};
    Services::add<CurrentUserSource>(user);
    NetworkStartup startup;
    LogCapture log;
    StartedTask<void> run(startup.initializeNetworkServices());
    processEvents();
    // Exactly 10s ends the run without the user answering; the later 15s takes the fake past its
    // 20s sleep, but its answer is discarded.
    manualClock.advance(10s);
    ASSERT_TRUE(run.finish());
    EXPECT_FALSE(startup.isUserCacheWarmed());
    EXPECT_TRUE(log.messages(LogLevel::Warning).contains(u"getCurrentUser timed out during initialization"_s));
    manualClock.advance(15s);
    processEvents();
    EXPECT_EQ(user->cached, std::nullopt) << "the late answer is not cached";
}

TEST_F(NetworkStartupTest, AReturnOfTheConnectionRerunsTheNetworkStepAfterThreeSeconds)
{
    auto controller = std::make_shared<FakeController>();
    auto liveGame = std::make_shared<FakeLiveGame>();
    Services::add<AppControllerLink>(controller);
    Services::add<LiveGameLink>(liveGame);
    checker.current = {ConnectionKind::None};
    int reruns = 0;
    ConnectivityReconnectListener listener([&] { ++reruns; });
    runTask(listener.start());
    // Calling start twice is allowed; afterwards the listener records that the last state seen was
    // offline.
    runTask(listener.start());
    processEvents();
    EXPECT_EQ(listener.lastOnline(), false);

    checker.go(true);
    processEvents();
    EXPECT_EQ(liveGame->changes, 1);
    // Two seconds into the 3s wait the connection drops, which cancels the armed timer.
    manualClock.advance(2s);
    // Offline, then online again: the earlier timer is replaced, so the step runs once.
    checker.go(false);
    processEvents();
    EXPECT_FALSE(listener.isTimerPending());
    checker.go(true);
    processEvents();
    // The timer was re-armed at the second return, so 2s is too short and the step runs only at
    // 3s, together with one restore.
    manualClock.advance(2s);
    EXPECT_EQ(reruns, 0);
    manualClock.advance(1s);
    EXPECT_EQ(reruns, 1);
    EXPECT_EQ(controller->restored, 1);

    // Online while already online: the live game hears of it, no timer is armed.
    checker.go(true);
    processEvents();
    EXPECT_EQ(liveGame->changes, 3);
    EXPECT_FALSE(listener.isTimerPending());
}

TEST_F(NetworkStartupTest, GoingOfflineCancelsAPendingReconnect)
{
    checker.current = {ConnectionKind::None};
    int reruns = 0;
    ConnectivityReconnectListener listener([&] { ++reruns; });
    runTask(listener.start());
    // Offline to online arms the timer; going offline again before it fires means nothing runs
    // even 5s later.
    checker.go(true);
    processEvents();
    EXPECT_TRUE(listener.isTimerPending());
    checker.go(false);
    processEvents();
    manualClock.advance(5s);
    EXPECT_EQ(reruns, 0);
}

} // namespace
} // namespace kestrine::test
