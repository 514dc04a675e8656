#include "road_support.h"
#include "road_cloud.h"

#include "app/app_controller.h"
#include "app/ui/list_tile.h"
#include "cloud/cloud_list_sync.h"
#include "cloud/firebase_account_service.h"
#include "cloud/ui/sync_progress_dialog.h"
#include "foundation/services.h"
#include "foundation/ui/message_bar_overlay.h"
#include "support/memory_secure_store.h"
#include "support/screenshot.h"
#include "uikit/sync_status_icon.h"

#include <QTimer>
#include <QToolButton>

// A signed-in user's lists arriving in the running application: the account and list-sync servers
// are fakes on 127.0.0.1 named by the ".env" configuration, the user signs in through the account
// service, the first sync brings the lists another device uploaded, the home screen shows their
// tiles while the sync icon turns orange and then green, and "Sync Now" runs behind its progress
// dialog to "Sync Complete".

namespace kestrine::test {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using road::RunningApplication;
using road::shown;
using road::waitUntil;

using road::FakeCloud;
using road::rosterNamed;

// The shown sync icon of the screen; the icon class has no meta-object of its own.
SyncStatusIcon *shownIcon(QWidget &screen)
{
    for (QToolButton *button : screen.findChildren<QToolButton *>(u"syncStatusIcon"_s)) {
        if (auto *icon = dynamic_cast<SyncStatusIcon *>(button); icon && icon->isVisible())
            return icon;
    }
    return nullptr;
}

// Every colour the home screen's shown sync icon takes while it is being watched; the screen
// makes a new icon each time it rebuilds its bar.
class IconWatch final
{
public:
    explicit IconWatch(HomeScreen *home)
    {
        _poll.setInterval(10);
        QObject::connect(&_poll, &QTimer::timeout, [this, screen = QPointer<HomeScreen>(home)] {
            SyncStatusIcon *icon = screen ? shownIcon(*screen) : nullptr;
            if (!icon)
                return;
            const QColor color = icon->state().color;
            if (_colors.isEmpty() || _colors.last() != color)
                _colors << color;
        });
        _poll.start();
    }
    [[nodiscard]] const QList<QColor> &colors() const { return _colors; }
    [[nodiscard]] QString names() const
    {
        QStringList names;
        for (const QColor &color : _colors)
            names << color.name(QColor::HexArgb);
        return names.join(u' ');
    }

private:
    QTimer _poll;
    QList<QColor> _colors;
};

const QColor kOrange = QColor::fromRgba(0xFFFF9800);
const QColor kGreen = QColor::fromRgba(0xFF4CAF50);

TEST(CloudRoadPhase, DISABLED_SignInAndTheListsArrive)
{
    FakeCloud cloud;
    cloud.lists.put(u"road-list-1"_s, rosterNamed(u"space_marines_2000.ros"_s, u"Gladius Strike"_s));
    cloud.lists.put(u"road-list-2"_s, rosterNamed(u"space_marines_passes.ros"_s, u"Vanguard Patrol"_s));
    // The rosters arrive late, so the running sync stays in view for a moment.
    cloud.slowPayloads(700ms);
    cloud.configure();

    RunningApplication app(std::make_shared<MemorySecureStore>());
    HomeScreen *home = app.home();
    ASSERT_NE(home, nullptr);
    ASSERT_TRUE(waitUntil([] { return Services::tryFind<FirebaseRestService>() != nullptr; }));
    auto *controller = Services::tryFind<AppController>();
    ASSERT_NE(controller, nullptr);
    EXPECT_TRUE(home->tileIds(HomeScreen::allListsKey).isEmpty());
    settle();
    saveScreenshot(app.window(), u"cloud_road_before_narrow"_s);
    ASSERT_NE(shownIcon(*home), nullptr);
    IconWatch watch(home);

    auto *account = dynamic_cast<FirebaseAccountService *>(Services::tryFind<FirebaseRestService>());
    ASSERT_NE(account, nullptr);
    runTask(account->signInWithEmailAndPassword(road::kCloudEmail, road::kCloudPassword));
    runTask(controller->handleUserSignIn());
    ASSERT_TRUE(waitUntil([] { return Services::tryFind<ListSyncService>() != nullptr; }));

    ASSERT_TRUE(waitUntil([&] { return home->tileIds(HomeScreen::allListsKey).size() == 2; }))
        << "the lists of the account did not arrive";
    home->setSectionExpanded(HomeScreen::allListsKey, true);
    ASSERT_TRUE(waitUntil([&] { return watch.colors().contains(kGreen); }))
        << "the sync icon never turned green: " << watch.names().toStdString();
    const QList<QColor> &seen = watch.colors();
    const qsizetype orange = seen.indexOf(kOrange);
    ASSERT_GE(orange, 0) << "the sync icon never turned orange";
    EXPECT_GT(seen.indexOf(kGreen, orange), orange) << "green came before orange";
    const auto tileNames = [home] {
        QStringList names;
        for (QLabel *label : home->findChildren<QLabel *>(u"tileName"_s)) {
            if (label->isVisible())
                names << label->toolTip();
        }
        names.sort();
        return names;
    };
    const QStringList expected{u"Gladius Strike"_s, u"Vanguard Patrol"_s};
    EXPECT_TRUE(waitUntil([&] { return tileNames() == expected; })) << tileNames().join(u", "_s).toStdString();
    settle();
    saveScreenshot(app.window(), u"cloud_road_after_narrow"_s);
    app.window().resize(1400, 900);
    settle();
    saveScreenshot(app.window(), u"cloud_road_after_wide"_s);

    // "Sync Now": its progress dialog, then "Sync Complete" on the modal background.
    auto *sync = dynamic_cast<CloudListSync *>(Services::tryFind<ListSyncService>());
    ASSERT_NE(sync, nullptr);
    ASSERT_TRUE(waitUntil([sync] { return !sync->isSyncing().value(); }));
    cloud.lists.put(u"road-list-3"_s, rosterNamed(u"space_marines_extras.ros"_s, u"Third Company"_s));
    StartedTask<bool> manual(sync->syncListsWithFeedback());
    SyncProgressDialog *progress = shown<SyncProgressDialog>();
    ASSERT_NE(progress, nullptr) << "no progress dialog";
    processEvents();
    saveScreenshot(*progress, u"cloud_road_sync_progress_dialog"_s);
    ASSERT_TRUE(manual.finish(road::kLimit));
    EXPECT_TRUE(manual.value());
    auto *bar = app.window().findChild<MessageBarOverlay *>();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->titleText(), u"Sync Complete"_s);
    EXPECT_EQ(bar->property("barStyle").toString(), u"modal"_s);
    ASSERT_TRUE(waitUntil([&] { return home->tileIds(HomeScreen::allListsKey).size() == 3; }));
    settle();
    saveScreenshot(app.window(), u"cloud_road_sync_complete_wide"_s);
    app.window().resize(420, 800);
    settle();
    saveScreenshot(app.window(), u"cloud_road_sync_complete_narrow"_s);
}

using CloudRoadTest = road::RoadHome;

TEST_F(CloudRoadTest, SignedInListsArriveOnTheHomeScreen)
{
    runPhase(u"CloudRoadPhase"_s, u"SignInAndTheListsArrive"_s);
}

} // namespace
} // namespace kestrine::test
