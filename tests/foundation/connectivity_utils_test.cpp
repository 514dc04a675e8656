/*
 * Tests ConnectivityUtils against a fake checker that each fixture test installs, plus proxy
 * overrides and the platform checker. A result counts as offline when it is empty or holds only
 * None, and a check that fails counts as online. onlineChanges runs one check without reporting
 * it, then passes each change on until its subscription is dropped. When that first check fails,
 * it ends without a value.
 */
#include "foundation/connectivity_utils.h"

#include "foundation/errors.h"
#include "foundation/system_proxy.h"
#include "support/started_task.h"
#include "support/task_runner.h"

#include <QNetworkAccessManager>

#include <gtest/gtest.h>

using namespace kestrine;
using namespace kestrine::test;

namespace {

class FakeConnectivityChecker final : public ConnectivityChecker
{
public:
    // Counts every call. When failing it throws, which reaches the caller once the task is
    // awaited; otherwise it returns current.
    QCoro::Task<ConnectivityResult> check() override
    {
        ++checks;
        if (failing)
            throw IoError(QStringLiteral("no backend"));
        co_return current;
    }

    bool failing = false;
    int checks = 0;
    ConnectivityResult current{ConnectionKind::Wifi};
};

class ConnectivityTest : public ::testing::Test
{
protected:
    FakeConnectivityChecker checker;
    // Declared after checker, so it is built after it and destroyed before it, as members are
    // destroyed in reverse order.
    ScopedConnectivityChecker installed{checker};
};

} // namespace

TEST(ConnectivityUtils, OfflineResult)
{
    // Empty and all-None results are offline; one Wifi entry beside None is enough to be online.
    EXPECT_TRUE(ConnectivityUtils::isOfflineResult({}));
    EXPECT_TRUE(ConnectivityUtils::isOfflineResult({ConnectionKind::None}));
    EXPECT_TRUE(ConnectivityUtils::isOfflineResult({ConnectionKind::None, ConnectionKind::None}));
    EXPECT_FALSE(ConnectivityUtils::isOfflineResult({ConnectionKind::None, ConnectionKind::Wifi}));
    EXPECT_FALSE(ConnectivityUtils::isOfflineResult({ConnectionKind::Ethernet}));
}

TEST_F(ConnectivityTest, AsksThePlatformAndCountsAFailedCheckAsOnline)
{
    EXPECT_TRUE(runTask(ConnectivityUtils::isOnline()));
    checker.current = {ConnectionKind::None};
    EXPECT_TRUE(runTask(ConnectivityUtils::isOffline()));
    EXPECT_FALSE(runTask(ConnectivityUtils::isOnline()));

    // A check that throws gives isOnline true and isOffline false.
    checker.failing = true;
    EXPECT_FALSE(runTask(ConnectivityUtils::isOffline()));
    EXPECT_TRUE(runTask(ConnectivityUtils::isOnline()));
}

TEST_F(ConnectivityTest, OnlineChangesPassOnEveryChangeButNotTheFirstCheck)
{
    QObject context;
    QList<bool> seen;
    bool ended = false;
    auto subscription = ConnectivityUtils::onlineChanges(
        &context, [&](bool online) { seen.append(online); }, [&] { ended = true; });
    // Waits for the initial check, whose result must not reach the callback.
    ASSERT_TRUE(pumpUntil([&] { return checker.checks == 1; }));
    processEvents();
    EXPECT_TRUE(seen.isEmpty());

    // Two online changes in a row are both passed on. A failed change is neither passed on nor
    // ends the stream, and None gives false.
    Q_EMIT checker.changed({ConnectionKind::Wifi});
    Q_EMIT checker.changed({ConnectionKind::Ethernet});
    Q_EMIT checker.changeFailed(QStringLiteral("dropped"));
    Q_EMIT checker.changed({ConnectionKind::None});
    EXPECT_EQ(seen, QList<bool>({true, true, false}));
    EXPECT_FALSE(ended);

    // Dropping the subscription stops delivery.
    subscription.reset();
    Q_EMIT checker.changed({ConnectionKind::Wifi});
    EXPECT_EQ(seen.size(), 3);
}

TEST_F(ConnectivityTest, OnlineChangesEndWithoutAValueWhenTheFirstCheckFails)
{
    checker.failing = true;
    QObject context;
    QList<bool> seen;
    bool ended = false;
    auto subscription = ConnectivityUtils::onlineChanges(
        &context, [&](bool online) { seen.append(online); }, [&] { ended = true; });
    // The failing first check calls the end callback, and later changes are ignored.
    ASSERT_TRUE(pumpUntil([&] { return ended; }));
    Q_EMIT checker.changed({ConnectionKind::Wifi});
    EXPECT_TRUE(seen.isEmpty());
}

TEST(SystemProxy, LinuxReportsNoProxyAndNothingIsInstalled)
{
    // On Linux no proxy is read, and installing overrides leaves nothing installed. Overrides
    // built by hand still give a client with that HTTP proxy host and port.
    EXPECT_EQ(runTask(SystemProxy::read()), std::nullopt);
    runTask(installSystemProxyOverrides());
    EXPECT_EQ(SystemProxyOverrides::installed(), nullptr);

    const SystemProxyOverrides overrides({QStringLiteral("proxy.local"), 3128});
    const auto manager = overrides.createHttpClient();
    EXPECT_EQ(manager->proxy().hostName(), QStringLiteral("proxy.local"));
    EXPECT_EQ(manager->proxy().port(), 3128);
    EXPECT_EQ(manager->proxy().type(), QNetworkProxy::HttpProxy);
}

// The desktop checker either answers or fails at once when no backend is available.
TEST(PlatformConnectivityChecker, AnswersOrFailsWithoutHanging)
{
    PlatformConnectivityChecker checker;
    bool finished = false;
    try {
        // Either outcome passes; the 5 s limit on runTask is what catches a hang.
        runTask(checker.check(), std::chrono::seconds(5));
        finished = true;
    } catch (const IoError &) {
        finished = true;
    }
    EXPECT_TRUE(finished);
}
