/*
 * Tests local service registration and the network startup step, with a connectivity checker that
 * always reports offline and a scoped registry. registerLocalCoreServices must fill every lookup
 * and keep services registered before it runs. It must also reload the tracked game before
 * restoring the live game, even when the reload throws. NetworkStartup with
 * networkServiceRegistrations must register each network service, keep existing instances on later
 * runs, and call keepPicturesInstalled on every run.
 */
#include "startup/local_services.h"

#include "app/account_service.h"
#include "app/app_services.h"
#include "editor/hobby_collection_service.h"
#include "foundation/connectivity_utils.h"
#include "foundation/errors.h"
#include "foundation/services.h"
#include "reference/dump40k_reference_service.h"
#include "reference/layout_image_service.h"
#include "shell/network_startup.h"
#include "shell/start_up_services.h"
#include "support/task_runner.h"

#include <gtest/gtest.h>

namespace kestrine::test {
namespace {

using namespace Qt::StringLiterals;

// Answers every connectivity check with no connection.
class OfflineChecker final : public ConnectivityChecker
{
public:
    QCoro::Task<ConnectivityResult> check() override
    {
        ConnectivityResult result{ConnectionKind::None};
        co_return result;
    }
};

// The tracked game and its live game, recording the order of the start-up reload.
class RecordingTracking final : public GameTrackingController
{
public:
    explicit RecordingTracking(QStringList &calls)
        : calls(calls)
    {}
    // Records the call and then throws, so the test can show that the startup reload still goes on
    // to restore. The co_return after the throw only makes the function a coroutine.
    QCoro::Task<> load() override
    {
        calls.append(u"load"_s);
        throw StateError(u"broken store"_s);
        co_return;
    }
    QStringList &calls;
};

// Live game service that records restore. Its pending join code is a member that stays empty.
class RecordingLiveGames final : public LiveGameService
{
public:
    explicit RecordingLiveGames(QStringList &calls)
        : calls(calls)
    {}
    void onNetworkChanged() override {}
    const Rx<std::optional<QString>> &pendingJoinCode() const override { return code; }
    void clearPendingJoinCode() override {}
    void stagePendingJoinCode(const QString &) override {}
    void joinLiveGame(const QString &) override {}
    QCoro::Task<> restore() override
    {
        calls.append(u"restore"_s);
        co_return;
    }
    Rx<std::optional<QString>> code;
    QStringList &calls;
};

// Counts update checks, so the test can see the version-check callback reach this registered
// instance.
class CountingImages final : public LayoutImageService
{
public:
    QCoro::Task<bool> checkForUpdate() override
    {
        ++checks;
        co_return false;
    }
    int checks = 0;
};

// Counts keepInstalled calls, one for each network run that finds this service registered.
class CountingPictures final : public QvArtService
{
public:
    void keepInstalled() override { ++passes; }
    int passes = 0;
};

class LocalServicesTest : public ::testing::Test
{
protected:
    ~LocalServicesTest() override
    {
        // onVersionCheck and the art data hook are static. They are reset here so they do not call
        // into services of a finished test.
        Dump40kReferenceService::onVersionCheck = {};
        QvArtDataHook::set({});
    }

    ScopedServices services;
    OfflineChecker checker;
    ScopedConnectivityChecker installed{checker};
};

TEST_F(LocalServicesTest, CoreStandInsResolveEveryLookupAndKeepRegisteredOnes)
{
    QStringList calls;
    auto images = std::make_shared<CountingImages>();
    Services::add<LayoutImageService>(images);
    Services::add<GameTrackingController>(std::make_shared<RecordingTracking>(calls));
    Services::add<LiveGameService>(std::make_shared<RecordingLiveGames>(calls));

    // Services the test registered first stay in place; registration only adds what is missing.
    registerLocalCoreServices();
    processEvents();

    EXPECT_TRUE(Services::has<LiveGameApiService>());
    EXPECT_TRUE(Services::has<DeepLinkService>());
    ASSERT_TRUE(Services::has<HomebrewFileIntakeService>());
    EXPECT_FALSE(Services::find<HomebrewFileIntakeService>().isBusy());
    // The image service added before registration is still the one found afterwards.
    EXPECT_EQ(Services::tryFind<LayoutImageService>(), images.get());
    EXPECT_EQ(Services::tryFind<LiveGameLink>(), static_cast<LiveGameLink *>(Services::tryFind<LiveGameService>()))
        << "a registered live game service is the shell's link too";
    // Because load threw and restore was still called after it, the reload failure is caught
    // before the restore step.
    EXPECT_EQ(calls, (QStringList{u"load"_s, u"restore"_s})) << "a failed reload still restores";
    EXPECT_EQ(Services::find<DeepLinkService>().consumePendingImportText(), std::nullopt);

    // Registration installs onVersionCheck. Calling it leads to exactly one update check on the
    // registered image service.
    ASSERT_TRUE(Dump40kReferenceService::onVersionCheck);
    Dump40kReferenceService::onVersionCheck();
    processEvents();
    EXPECT_EQ(images->checks, 1);
}

TEST_F(LocalServicesTest, TheLocalLiveGameServiceIsAlsoTheShellsLiveGameLink)
{
    // With nothing registered first, the local live game service also acts as the LiveGameLink.
    // Both lookups give the same object, and its join code starts empty.
    registerLocalCoreServices();
    processEvents();
    ASSERT_TRUE(Services::has<LiveGameService>());
    EXPECT_EQ(static_cast<LiveGameLink *>(Services::tryFind<LiveGameService>()),
              Services::tryFind<LiveGameLink>());
    EXPECT_EQ(Services::find<LiveGameLink>().pendingJoinCode().value(), std::nullopt);
}

TEST_F(LocalServicesTest, TheNetworkStepRegistersEveryServiceOnceAndKeepsThePicturesInstalled)
{
    // keepPicturesInstalled is handed to NetworkStartup as the step it runs on each
    // initialization.
    NetworkStartup startup(networkServiceRegistrations(), keepPicturesInstalled);
    runTask(startup.initializeNetworkServices());

    // Each entry pairs a service name with its presence, so a failure names the missing service.
    const std::vector<std::pair<const char *, bool>> registered{
        {"FirebaseRestService", Services::has<FirebaseRestService>()},
        {"CurrentUserSource", Services::has<CurrentUserSource>()},
        {"PublicProfileApiService", Services::has<PublicProfileApiService>()},
        {"TournamentApiService", Services::has<TournamentApiService>()},
        {"ListSyncApiService", Services::has<ListSyncApiService>()},
        {"MatchHistoryApiService", Services::has<MatchHistoryApiService>()},
        {"MatchHistoryService", Services::has<MatchHistoryService>()},
        {"MatchEventApiService", Services::has<MatchEventApiService>()},
        {"MatchEventService", Services::has<MatchEventService>()},
        {"TeamEventApiService", Services::has<TeamEventApiService>()},
        {"TeamEventService", Services::has<TeamEventService>()},
        {"PairingSuggestionService", Services::has<PairingSuggestionService>()},
        {"HobbyCollectionApiService", Services::has<HobbyCollectionApiService>()},
        {"HobbyCollectionService", Services::has<HobbyCollectionService>()},
        {"PreferenceApiService", Services::has<PreferenceApiService>()},
        {"PreferenceSyncService", Services::has<PreferenceSyncService>()},
        {"PostAutoRepublishService", Services::has<PostAutoRepublishService>()},
        {"QvAccountService", Services::has<QvAccountService>()},
        {"QvArtService", Services::has<QvArtService>()},
        {"QvMatchHistoryService", Services::has<QvMatchHistoryService>()},
        {"QvForceSyncService", Services::has<QvForceSyncService>()},
        {"QvListRecordService", Services::has<QvListRecordService>()},
    };
    for (const auto &[name, present] : registered)
        EXPECT_TRUE(present) << name;
    EXPECT_NE(Services::tryFind<FirebaseRestService>(), nullptr);
    // With no signed-in user, the current user source yields nullopt.
    EXPECT_EQ(runTask(Services::find<CurrentUserSource>().getCurrentUser()), std::nullopt);
    // The roster editor's calls on the hobby collection land on the registered instance.
    HobbyCollectionService &hobby = Services::find<HobbyCollectionService>();
    // A fresh hobby collection offers every built-in stage, knows no unit ids for an empty list,
    // and has no unallocated stage totals.
    EXPECT_EQ(hobby.activeStages().size(), builtInHobbyStages().size());
    EXPECT_EQ(hobby.knownUnitIds(ArmyList(ArmyList::Fields{})), std::nullopt);
    EXPECT_TRUE(hobby.unallocatedStageTotals(ArmyList(ArmyList::Fields{})).isEmpty());

    // A later run keeps every instance.
    FirebaseRestService *account = Services::tryFind<FirebaseRestService>();
    QvArtService *pictures = Services::tryFind<QvArtService>();
    runTask(startup.initializeNetworkServices());
    EXPECT_EQ(Services::tryFind<FirebaseRestService>(), account);
    EXPECT_EQ(Services::tryFind<QvArtService>(), pictures);
}

TEST_F(LocalServicesTest, EveryRunAsksForThePicturesAndOnlyARegisteringRunSetsTheDataHook)
{
    auto pictures = std::make_shared<CountingPictures>();
    Services::add<QvArtService>(pictures);
    NetworkStartup startup(networkServiceRegistrations(), keepPicturesInstalled);
    // The pre-registered QvArtService is kept, so both runs call keepInstalled on it, giving 2.
    runTask(startup.initializeNetworkServices());
    runTask(startup.initializeNetworkServices());
    EXPECT_EQ(pictures->passes, 2);
    // This run registered no picture service, so it set no data hook, and dataChanged triggers no
    // further pass.
    QvArtDataHook::dataChanged();
    EXPECT_EQ(pictures->passes, 2) << "this run registered no picture service";
}

TEST_F(LocalServicesTest, TheNetworkStepKeepsTheControllersAccountService)
{
    // The account service obtained before the network step is still the registered
    // FirebaseRestService afterwards.
    FirebaseRestService &account = accountService();
    NetworkStartup startup(networkServiceRegistrations(), keepPicturesInstalled);
    runTask(startup.initializeNetworkServices());
    EXPECT_EQ(Services::tryFind<FirebaseRestService>(), &account);
}

} // namespace
} // namespace kestrine::test
