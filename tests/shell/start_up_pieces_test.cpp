/*
 * Tests startup pieces of the shell using small fakes that count calls and return fixed answers.
 * HomeScreenWrapper holds a loading page and the first frame until the controller link reports
 * ready data. Its update check is timed on a manual clock and repeated on lifecycle resumes.
 * AppEnvironment parses an optional environment file, and LockedViewMarker saves, reads and clears
 * a roster list id in the plain store.
 */
#include "foundation/connectivity_utils.h"
#include "foundation/lifecycle_service.h"
#include "foundation/plain_store.h"
#include "foundation/services.h"
#include "shell/app_environment.h"
#include "shell/first_frame.h"
#include "shell/locked_view_marker.h"
#include "shell/route_names.h"
#include "shell/shell_links.h"
#include "shell/ui/home_screen_wrapper.h"
#include "shell/ui/placeholder_page.h"
#include "shell/ui/route_pages.h"
#include "support/log_capture.h"
#include "support/manual_clock.h"
#include "support/screenshot.h"
#include "support/task_runner.h"
#include "support/temp_data_dir.h"

#include <QFile>
#include <QLabel>

#include <gtest/gtest.h>

namespace kestrine::test {
namespace {

using namespace Qt::StringLiterals;

using namespace std::chrono_literals;

// Controller link whose readiness the tests switch through the ready field. Its other members do
// nothing and name no roster.
class FakeController final : public AppControllerLink
{
public:
    const Rx<bool> &isDataReady() const override { return ready; }
    std::optional<QString> validArmyListName() const override { return std::nullopt; }
    void loadArmyList(const QVariant &) override {}
    void onConnectivityRestored() override {}

    Rx<bool> ready{false};
};

class FakeUpdates final : public AppUpdateCheck
{
public:
    // Counts each call and answers with available. With the default true, the tests expect one
    // update dialog after each successful check.
    QCoro::Task<bool> checkForUpdates() override
    {
        ++checks;
        const bool answer = available;
        co_return answer;
    }
    void showUpdateDialog() override { ++dialogs; }
    void showMovedNoticeIfNeeded() override { ++movedNotices; }

    bool available = true;
    int checks = 0;
    int dialogs = 0;
    int movedNotices = 0;
};

// Connectivity fake whose answer a test changes through current. It starts as a Wifi connection.
class OnlineChecker final : public ConnectivityChecker
{
public:
    QCoro::Task<ConnectivityResult> check() override
    {
        ConnectivityResult result = current;
        co_return result;
    }
    ConnectivityResult current{ConnectionKind::Wifi};
};

// Each test gets a manual clock, its own service registry and the fake checker installed for its
// lifetime. Members are built in declaration order and destroyed in reverse, so the checker is
// uninstalled before the registry and clock go.
class HomeScreenWrapperTest : public ::testing::Test
{
protected:
    ManualClock manualClock;
    ScopedClockOverride clockOverride{manualClock};
    ScopedServices services;
    OnlineChecker checker;
    ScopedConnectivityChecker installed{checker};
};

TEST_F(HomeScreenWrapperTest, ShowsLoadingUntilTheDataIsReadyThenReleasesTheFirstFrame)
{
    auto controller = std::make_shared<FakeController>();
    Services::add<AppControllerLink>(controller);
    // The frame is held before the wrapper exists, so the test can see that only the data turning
    // ready releases it.
    FirstFrame::hold();
    HomeScreenWrapper wrapper;
    EXPECT_FALSE(wrapper.isShowingHome());
    EXPECT_TRUE(FirstFrame::isHeld());
    const auto *logo = wrapper.findChild<QLabel *>(u"loadingLogo"_s);
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(logo->size(), QSize(120, 120));
    // The logo pixmap must have been drawn: its centre pixel is not fully transparent.
    const QImage drawn = logo->pixmap().toImage();
    ASSERT_FALSE(drawn.isNull());
    EXPECT_NE(drawn.pixelColor(drawn.width() / 2, drawn.height() / 2).alpha(), 0);
    wrapper.resize(600, 800);
    saveScreenshot(wrapper, u"loading_page"_s);
    // Setting ready switches the wrapper to the home page and releases the held frame without
    // further event processing.
    controller->ready.setValue(true);
    EXPECT_TRUE(wrapper.isShowingHome());
    EXPECT_FALSE(FirstFrame::isHeld());
    EXPECT_TRUE(FirstFrame::released().value());
    auto *home = qobject_cast<PlaceholderPage *>(wrapper.currentWidget());
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(home->routeName(), u"/home"_s);
}

TEST_F(HomeScreenWrapperTest, ChecksForUpdatesTwoSecondsAfterShownAndAgainADayLater)
{
    auto updates = std::make_shared<FakeUpdates>();
    Services::add<AppUpdateCheck>(updates);
    HomeScreenWrapper wrapper;
    EXPECT_TRUE(wrapper.isShowingHome()) << "no controller: the data counts as ready";
    wrapper.show();
    // The first check fires exactly 2000 ms after the wrapper is shown. At 1999 ms nothing has
    // run, and one more millisecond triggers the check, the dialog and the moved notice.
    manualClock.advance(1999ms);
    processEvents();
    EXPECT_EQ(updates->checks, 0);
    EXPECT_EQ(updates->movedNotices, 0);
    manualClock.advance(1ms);
    processEvents();
    EXPECT_EQ(updates->checks, 1);
    EXPECT_EQ(updates->dialogs, 1);
    EXPECT_EQ(updates->movedNotices, 1);

    // A resume checks again only once 24 hours have passed since the last check. At 23 h 59 min
    // nothing happens, and the extra minute brings the second check.
    manualClock.advance(std::chrono::hours(24) - std::chrono::minutes(1));
    AppLifecycle::instance().notify(AppLifecycleState::Resumed);
    processEvents();
    EXPECT_EQ(updates->checks, 1);
    manualClock.advance(std::chrono::minutes(1));
    AppLifecycle::instance().notify(AppLifecycleState::Resumed);
    processEvents();
    EXPECT_EQ(updates->checks, 2);
    EXPECT_EQ(updates->movedNotices, 1) << "only the first check brings the moved notice";
}

TEST_F(HomeScreenWrapperTest, AnOfflineFirstCheckLeavesNoTimeSoResumeDoesNotCheck)
{
    // With no connection, the first check records no time. Even 48 hours later a resume does not
    // check, because the daily recheck counts from a recorded check.
    checker.current = {ConnectionKind::None};
    auto updates = std::make_shared<FakeUpdates>();
    Services::add<AppUpdateCheck>(updates);
    HomeScreenWrapper wrapper;
    wrapper.show();
    manualClock.advance(2s);
    processEvents();
    EXPECT_EQ(wrapper.updateSchedule().lastCheck(), std::nullopt);
    EXPECT_EQ(updates->movedNotices, 1) << "the moved notice does not need the network";
    checker.current = {ConnectionKind::Wifi};
    manualClock.advance(std::chrono::hours(48));
    AppLifecycle::instance().notify(AppLifecycleState::Resumed);
    processEvents();
    EXPECT_EQ(updates->checks, 0);
}

TEST(AppEnvironment, ReadsKeysAndTellsAMissingFileFromABrokenOne)
{
    TempDataDir dir;
    const QString path = dir.filePath(u".env"_s);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The file holds a comment, a quoted value, a line with export and spaces around the equals
    // sign, and a line without one. The quotes, export and spaces are stripped, and the line
    // without an equals sign is dropped.
    file.write("# keys\nGITHUB_TOKEN=\"abc123\"\nexport FIREBASE_PROJECT_ID = kestrine\nbroken\n");
    file.close();
    AppEnvironment::clear();
    runTask(AppEnvironment::load(path));
    EXPECT_EQ(AppEnvironment::value(u"GITHUB_TOKEN"_s), u"abc123"_s);
    EXPECT_EQ(AppEnvironment::value(u"FIREBASE_PROJECT_ID"_s), u"kestrine"_s);
    EXPECT_FALSE(AppEnvironment::contains(u"broken"_s));

    // The file is optional: its absence is no fault; an empty one is.
    LogCapture log;
    // A missing file logs one Info message and no Severe one. Values loaded before are kept.
    runTask(AppEnvironment::load(dir.filePath(u"missing.env"_s)));
    EXPECT_TRUE(log.messages(LogLevel::Severe).isEmpty());
    EXPECT_EQ(log.messages(LogLevel::Info), QStringList{u"No environment file at "_s + dir.filePath(u"missing.env"_s)});
    EXPECT_EQ(AppEnvironment::value(u"GITHUB_TOKEN"_s), u"abc123"_s) << "what was loaded stays";
    const QString empty = dir.filePath(u"empty.env"_s);
    ASSERT_TRUE(QFile(empty).open(QIODevice::WriteOnly));
    // An empty file is treated as a failure and logs one Severe message.
    runTask(AppEnvironment::load(empty));
    EXPECT_EQ(log.messages(LogLevel::Severe), QStringList{u"Failed to load environment variables"_s});
    AppEnvironment::clear();
}

TEST(LockedViewMarker, SavesReadsAndClearsTheListId)
{
    TempDataDir dir;
    ScopedServices services;
    // read throws while no PlainStore is registered. After a loaded store is added, the id is kept
    // under the key locked_view_roster_list_id.
    EXPECT_THROW(runTask(LockedViewMarker::read()), std::exception);
    auto store = std::make_shared<PlainStore>();
    runTask(store->load());
    Services::add(store);
    EXPECT_EQ(runTask(LockedViewMarker::read()), std::nullopt);
    runTask(LockedViewMarker::save(u"list-7"_s));
    EXPECT_EQ(runTask(LockedViewMarker::read()), u"list-7"_s);
    EXPECT_EQ(store->stringValue(u"locked_view_roster_list_id"_s), u"list-7"_s);
    runTask(LockedViewMarker::clear());
    EXPECT_EQ(runTask(LockedViewMarker::read()), std::nullopt);
}

} // namespace
} // namespace kestrine::test
