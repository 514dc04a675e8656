/*
 * Tests for LifecycleService check what it logs and which controller hooks it calls for each app
 * lifecycle state. FakeController answers the three busy queries from public flags and appends a
 * tagged entry to one ordered list for every logToFile, check and resume call. Each test compares
 * that list, or the records held by LogCapture, with the expected sequence. Most tests call
 * didChangeAppLifecycleState directly. One test checks that notifications from the AppLifecycle
 * source reach the service only between start and stop, and a last test checks how Qt application
 * states map to AppLifecycleState.
 */
#include "foundation/lifecycle_service.h"

#include "foundation/errors.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

using namespace kestrine;
using namespace kestrine::test;

namespace {

// Every override either returns one of the public flags or appends a prefixed string to calls, so
// a test can assert the exact order in which the service used the controller.
class FakeController final : public LifecycleController
{
public:
    bool isReloadingLists() const override { return reloading; }
    bool isBackgroundSyncRunning() const override { return backgroundSync; }
    bool isListSyncing() const override { return listSyncing; }
    void logToFile(const QString &text) override { calls.append(QStringLiteral("log: ") + text); }
    void checkForInterruptedOperations() override
    {
        calls.append(QStringLiteral("check"));
        // The check is recorded before the throw, so a failing check still appears in calls as
        // "check" and then makes the service handle a StateError whose message is "boom".
        if (failCheck)
            throw StateError(QStringLiteral("boom"));
    }
    void handleAppResumed() override { calls.append(QStringLiteral("resumed")); }

    // Any one of these three flags being true is enough for a Paused change to be treated as
    // critical, as EachOngoingOperationCounts checks.
    bool reloading = false;
    bool backgroundSync = false;
    bool listSyncing = false;
    bool failCheck = false;
    QStringList calls;
};

// controller and source are declared before service, so both are fully constructed when the
// service is built from them.
class LifecycleTest : public ::testing::Test
{
protected:
    FakeController controller;
    AppLifecycle source;
    LifecycleService service{controller, source};
    LogCapture logs;
};

// Converts the literals with UTF-8 so expected lists can be written as brace lists of plain
// strings.
QStringList strings(std::initializer_list<const char *> texts)
{
    QStringList list;
    for (const char *text : texts)
        list.append(QString::fromUtf8(text));
    return list;
}

} // namespace

// Four info lines are expected, but only three reach the controller's logToFile: "App going to
// background" goes to the logger alone.
TEST_F(LifecycleTest, PausedWhileListsReloadLogsBothCriticalLines)
{
    controller.reloading = true;
    service.didChangeAppLifecycleState(AppLifecycleState::Paused);

    EXPECT_EQ(logs.messages(LogLevel::Info),
              strings({"App lifecycle state changed to: AppLifecycleState.paused",
                       "Critical operations detected, attempting to prevent backgrounding",
                       "App going to background",
                       "Critical operations in progress, requesting to stay in foreground"}));
    EXPECT_EQ(controller.calls,
              strings({"log: App lifecycle state changed to: AppLifecycleState.paused",
                       "log: Critical operations detected, attempting to prevent backgrounding",
                       "log: Critical operations in progress, requesting to stay in foreground"}));
}

// Each round makes exactly one flag true (0 reloading, 1 backgroundSync, 2 listSyncing), clears
// the captured logs and expects the same four info lines as the reloading-only case.
TEST_F(LifecycleTest, EachOngoingOperationCounts)
{
    for (int which = 0; which < 3; ++which) {
        SCOPED_TRACE(which);
        // Assigning a fresh fake resets every flag and clears calls on the same object the fixture
        // built the service with.
        controller = FakeController{};
        controller.reloading = which == 0;
        controller.backgroundSync = which == 1;
        controller.listSyncing = which == 2;
        logs.clear();
        service.didChangeAppLifecycleState(AppLifecycleState::Paused);
        EXPECT_EQ(logs.messages(LogLevel::Info).size(), 4);
    }
}

// With no busy flag set, a Hidden change logs only the state-change line and takes neither the
// background nor the critical path.
TEST_F(LifecycleTest, HiddenLogsOnlyTheChange)
{
    service.didChangeAppLifecycleState(AppLifecycleState::Hidden);
    EXPECT_EQ(logs.messages(LogLevel::Info),
              strings({"App lifecycle state changed to: AppLifecycleState.hidden"}));
}

// The interrupted-operation check must run before the resume message and before handleAppResumed
// hands control to the controller.
TEST_F(LifecycleTest, ResumedChecksInterruptedWorkThenHandsOverToTheController)
{
    service.didChangeAppLifecycleState(AppLifecycleState::Resumed);

    EXPECT_EQ(controller.calls,
              strings({"log: App lifecycle state changed to: AppLifecycleState.resumed", "check",
                       "log: App resumed from background", "resumed"}));
    EXPECT_EQ(logs.messages(LogLevel::Info).last(), QStringLiteral("App resumed from background"));
}

// The StateError from the check becomes one Warning that carries the exception text, and
// handleAppResumed still runs as the last call.
TEST_F(LifecycleTest, FailedImmediateHandlingIsAWarningAndResumeGoesOn)
{
    controller.failCheck = true;
    service.didChangeAppLifecycleState(AppLifecycleState::Resumed);

    EXPECT_EQ(logs.messages(LogLevel::Warning),
              strings({"Error in immediate lifecycle handling: boom"}));
    EXPECT_EQ(controller.calls.last(), QStringLiteral("resumed"));
}

TEST_F(LifecycleTest, InactiveAndDetachedLines)
{
    service.didChangeAppLifecycleState(AppLifecycleState::Inactive);
    service.didChangeAppLifecycleState(AppLifecycleState::Detached);
    EXPECT_EQ(logs.messages(LogLevel::Info),
              strings({"App lifecycle state changed to: AppLifecycleState.inactive",
                       "App becoming inactive",
                       "App lifecycle state changed to: AppLifecycleState.detached",
                       "App being terminated"}));
}

// Hidden is used because it logs exactly one record. Calling start twice still gives one record
// per notification, and after stop the count stays at 1.
TEST_F(LifecycleTest, ObservesTheSourceOnlyBetweenStartAndStop)
{
    source.notify(AppLifecycleState::Inactive);
    EXPECT_TRUE(logs.records().empty());

    service.start();
    service.start();
    source.notify(AppLifecycleState::Hidden);
    EXPECT_EQ(logs.records().size(), 1u);

    service.stop();
    source.notify(AppLifecycleState::Hidden);
    EXPECT_EQ(logs.records().size(), 1u);
}

// The four Qt states are covered here. Detached has no Qt counterpart in this mapping and is
// reached only by direct calls in these tests.
TEST(AppLifecycleState, MapsQtStates)
{
    EXPECT_EQ(appLifecycleStateFromQt(Qt::ApplicationActive), AppLifecycleState::Resumed);
    EXPECT_EQ(appLifecycleStateFromQt(Qt::ApplicationInactive), AppLifecycleState::Inactive);
    EXPECT_EQ(appLifecycleStateFromQt(Qt::ApplicationHidden), AppLifecycleState::Hidden);
    EXPECT_EQ(appLifecycleStateFromQt(Qt::ApplicationSuspended), AppLifecycleState::Paused);
}
