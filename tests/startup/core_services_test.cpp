/*
 * Runs initializeCoreServices with a temporary data directory, a manual clock and a scoped
 * registry, plus dialogs that do nothing and an in-memory secure store. The first test checks
 * every registered service, then builds a window and waits until the controller's data is ready
 * and the tab shell shows. The second test drives how AppControllerLink loads rosters and names
 * them. Teardown undoes the process-wide state these tests leave: the first frame, the route pages
 * and the preference effects.
 */
#include "startup/core_services.h"

#include "app/app_controller.h"
#include "data_updates/direct_source_updater.h"
#include "data_updates/game_system_service.h"
#include "foundation/plain_store.h"
#include "foundation/platform_service.h"
#include "foundation/preference_effects.h"
#include "foundation/preference_store.h"
#include "foundation/secure_storage_service.h"
#include "foundation/services.h"
#include "gamedata/list_rules_services.h"
#include "rules/attachments/association_service.h"
#include "rules/engine/constraints_service.h"
#include "rules/engine/rules_host.h"
#include "shell/first_frame.h"
#include "shell/main_tab_shell_controller.h"
#include "shell/shell_links.h"
#include "reference/layout_image_service.h"
#include "shell/start_up_services.h"
#include "shell/ui/main_tab_shell.h"
#include "shell/ui/root_view.h"
#include "shell/ui/route_pages.h"
#include "support/log_capture.h"
#include "support/manual_clock.h"
#include "support/memory_secure_store.h"
#include "support/task_runner.h"
#include "support/screenshot.h"
#include "support/temp_data_dir.h"

#include <gtest/gtest.h>

namespace kestrine::test {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// Platform dialogs that do nothing; every save prompt answers with no file name.
class NoDialogs final : public PlatformDialogs
{
public:
    void showShareText(const QString &) override {}
    QCoro::Task<std::optional<QString>> askSaveFileName(QString, QString, QStringList) override
    {
        co_return std::nullopt;
    }
    void setClipboardText(const QString &) override {}
};

// Inputs for initializeCoreServices, with a theme fixed to "dark" and an apply step that ignores
// the name.
CoreServiceInputs inputs()
{
    CoreServiceInputs result;
    result.dialogs = std::make_shared<NoDialogs>();
    result.secureStore = std::make_shared<MemorySecureStore>();
    result.currentThemeName = [] { return u"dark"_s; };
    result.applyTheme = [](const QString &) {};
    return result;
}

class StartUpTest : public ::testing::Test
{
protected:
    ~StartUpTest() override
    {
        // The window is destroyed and its pending events run before the page registry is reset.
        // Then the frame hold and the preference effects are undone, so none of them reach the
        // next test.
        root.reset();
        processEvents();
        RoutePages::reset();
        FirstFrame::release();
        PreferenceEffects::uninstall();
    }

    ManualClock clock;
    ScopedClockOverride clockOverride{clock};
    TempDataDir dataDir;
    ScopedServices services;
    LogCapture log;
    std::unique_ptr<RootView> root;
};

TEST_F(StartUpTest, RegistersTheCoreServicesAndTheWindowOpensOnTheTabShell)
{
    runTask(initializeCoreServices(inputs()));

    EXPECT_TRUE(Services::has<ConstraintsService>());
    EXPECT_TRUE(Services::has<AssociationService>());
    EXPECT_TRUE(Services::has<ListRulesServices>());
    EXPECT_TRUE(Services::has<PlatformService>());
    EXPECT_TRUE(Services::has<GitHubService>());
    EXPECT_TRUE(Services::has<GameSystemService>());
    EXPECT_TRUE(Services::has<DirectEntrySource>());
    EXPECT_TRUE(Services::has<SecureStorageService>());
    EXPECT_TRUE(Services::has<PreferenceStore>());
    EXPECT_TRUE(Services::has<PlainStore>());
    EXPECT_TRUE(Services::has<AuthSessionState>());
    ASSERT_TRUE(Services::has<AppController>());
    ASSERT_TRUE(Services::has<AppControllerLink>());
    // The controller is this thread's rules host and has started.
    EXPECT_EQ(&rulesHost(), static_cast<RulesHost *>(Services::tryFind<AppController>()));
    EXPECT_TRUE(Services::has<RosterController>());
    EXPECT_TRUE(Services::has<FirebaseRestService>()) << "the controller registers the account service";
    EXPECT_TRUE(Services::has<GameTrackingController>());
    EXPECT_TRUE(Services::has<LiveGameApiService>());
    EXPECT_TRUE(Services::has<LiveGameService>());
    EXPECT_TRUE(Services::has<LiveGameLink>());
    EXPECT_TRUE(Services::has<LayoutImageService>());
    EXPECT_TRUE(Services::has<DeepLinkService>());
    EXPECT_TRUE(Services::has<HomebrewFileIntakeService>());
    // The Info log must contain this exact startup line, with the groups in this order.
    EXPECT_TRUE(log.messages(LogLevel::Info)
                    .contains(u"Core services initialized: Constraints, Platform, GitHub, "
                              "GameSystem, SecureStorage, AppController, GameTracking"_s));

    // The frame is held before the window exists, and the shell pages are installed into a freshly
    // reset registry, so the root view can build its tab shell from them.
    FirstFrame::hold();
    RoutePages::reset();
    installShellPages();
    root = std::make_unique<RootView>();
    root->resize(1200, 800);
    root->show();
    const AppControllerLink &link = Services::find<AppControllerLink>();
    // Advances the manual clock in 100 ms steps, at most 40 times (4 s of clock time), processing
    // events each time until the data is ready.
    for (int i = 0; i < 40 && !link.isDataReady().value(); ++i) {
        processEvents();
        clock.advance(100ms);
    }
    processEvents();
    // Once the data is ready, the held first frame is released and the tab shell is part of the
    // window.
    EXPECT_TRUE(link.isDataReady().value());
    EXPECT_FALSE(FirstFrame::isHeld());
    EXPECT_NE(root->findChild<MainTabShell *>(), nullptr);
    EXPECT_TRUE(Services::has<MainTabShellController>());
    saveScreenshot(*root, u"start_up_window"_s);
}

TEST_F(StartUpTest, TheControllerLinkNamesOnlyAValidRosterAndLoadsSharedRosters)
{
    runTask(initializeCoreServices(inputs()));
    AppController &controller = Services::find<AppController>();
    AppControllerLink &link = Services::find<AppControllerLink>();
    EXPECT_EQ(link.validArmyListName(), std::nullopt);

    auto list = std::make_shared<ArmyList>(ArmyList::Fields{.id = u"list-1"_s, .name = u"Vanguard"_s});
    const ArmyListPtr before = controller.armyList().value();
    // loadArmyList ignores a variant that does not hold an ArmyListPtr, so the controller keeps
    // its previous list.
    link.loadArmyList(QVariant(u"not a roster"_s));
    EXPECT_EQ(controller.armyList().value(), before);
    // A wrapped ArmyListPtr becomes the controller's list, and its non-empty name is reported.
    link.loadArmyList(QVariant::fromValue(ArmyListPtr(list)));
    EXPECT_EQ(controller.armyList().value(), list);
    EXPECT_EQ(link.validArmyListName(), u"Vanguard"_s);
    // After the loaded list's name is cleared, the link reports no name, so an empty name never
    // counts as valid.
    list->name.clear();
    EXPECT_EQ(link.validArmyListName(), std::nullopt);
}

} // namespace
} // namespace kestrine::test
