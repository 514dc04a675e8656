/*
 * Checks the application controller's start-up. It covers restoring the active game system from
 * preferences, a first onInit pass over local data with a periodic token refresh, and timestamped
 * file logging. It also covers the services a controller needs to be built, its fallback account
 * service, and the logging of a failed initialization. Tests build controllers through
 * makeController and finish their coroutines with runTask before checking state.
 */
#include "app_fixture.h"

#include "support/log_capture.h"
#include "support/manual_clock.h"

#include "app/account_service.h"

#include "foundation/errors.h"

namespace kestrine::test {
namespace {

class StartupTest : public AppFixture
{};

TEST_F(StartupTest, ActiveGameSystemComesFromANonEmptyStoredValue)
{
    AppController &app = makeController();
    runTask(app.loadAllPreferences());
    EXPECT_EQ(app.activeGameSystemId.value(), u"wh40k-10e");

    // An empty stored value does not replace the active id, so the previous wh40k-10e is kept.
    runTask(PreferenceStore::to().set(Prefs::activeGameSystemId, QString()));
    runTask(app.loadAllPreferences());
    EXPECT_EQ(app.activeGameSystemId.value(), u"wh40k-10e");

    runTask(PreferenceStore::to().set(Prefs::activeGameSystemId, u"wh40k-11e_main"_qs));
    runTask(app.loadAllPreferences());
    EXPECT_EQ(app.activeGameSystemId.value(), u"wh40k-11e_main");
    // The edition id is the stored id without its _main branch suffix.
    EXPECT_EQ(app.activeEdition().id, u"wh40k-11e");
}

TEST_F(StartupTest, StartUpShowsTheInterfaceLoadsLocalDataAndRefreshesTokensEveryHalfHour)
{
    // With the manual clock in place, periodic work runs only when advance is called.
    ManualClock manual;
    ScopedClockOverride clockOverride(manual);
    // The list file exists before the controller is made, so onInit has to load it from disk for
    // row(x) to find it.
    writeFileBytes(dataDir.filePath(u"army_lists/x.xml"_qs),
                   ArmyListParser::generateXml(*plainList(u"x"_qs, u"X"_qs)).toUtf8());
    account->signIn();
    AppController &app = makeController();

    app.onInit();
    processEvents(30);
    EXPECT_TRUE(app.isDataReady.value());
    EXPECT_TRUE(app.armyListsLoaded.value());
    EXPECT_EQ(app.gameSystemIds.value(), QStringList{kTenthMain});
    EXPECT_NE(row(u"x"_qs), nullptr);
    EXPECT_EQ(account->tokenRefreshes, 0);

    // Five intervals pass with no refresh and the sixth brings the first, so a refresh takes six
    // periodic intervals.
    for (int tick = 1; tick <= 5; ++tick) {
        manual.advance(AppController::kPeriodicInterval);
        processEvents();
    }
    EXPECT_EQ(account->tokenRefreshes, 0);
    manual.advance(AppController::kPeriodicInterval);
    processEvents();
    EXPECT_EQ(account->tokenRefreshes, 1);

    // onClose stops the sync timer, and at least one stop is required.
    app.onClose();
    EXPECT_GE(syncFactory->last->timerStops, 1);
}

TEST_F(StartupTest, LogFileLinesCarryTheTime)
{
    AppController &app = makeController();
    app.logToFile(u"App resumed from background"_qs);
    processEvents();
    const QString text = QString::fromUtf8(readFileBytes(dataDir.filePath(u"app_log.txt"_qs)));
    // Each line starts with a bracketed stamp and ends with the message and a newline; the stamp's
    // own format is not checked.
    EXPECT_TRUE(text.startsWith(u'['));
    EXPECT_TRUE(text.endsWith(u"] App resumed from background\n"_qs));
}

TEST_F(StartupTest, ConstructionNeedsTheGameSystemAndPlatformServices)
{
    struct Case
    {
        bool gameSystems;
        bool platform;
        const char16_t *message;
    };
    for (const Case &c : {Case{false, true, u"GameSystemService is not registered"},
                          Case{true, false, u"PlatformService is not registered"}}) {
        ScopedServices empty;
        if (c.gameSystems)
            Services::add(std::make_shared<GameSystemService>(std::make_shared<GitHubService>()));
        if (c.platform)
            Services::add(std::make_shared<PlatformService>(nullptr));
        try {
            AppController controller;
            ADD_FAILURE() << "constructed without a service";
        } catch (const StateError &error) {
            EXPECT_EQ(error.message(), QString::fromUtf16(c.message));
        }
        // A constructor that throws leaves no account service registered.
        EXPECT_FALSE(Services::has<FirebaseRestService>());
    }
}

TEST_F(StartupTest, TheControllerKeepsARegisteredAccountServiceOrRegistersALocalOne)
{
    AppController &app = makeController();
    // A registered account service is used as is; reset drops this controller so another can be
    // made.
    EXPECT_EQ(app.firebaseService(), account.get());
    controller.reset();

    // With none registered, the controller registers a LocalAccountService that has no user,
    // refreshes no token and loads no shared list.
    Services::remove<FirebaseRestService>();
    AppController &local = makeController();
    FirebaseRestService *created = Services::tryFind<FirebaseRestService>();
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(local.firebaseService(), created);
    EXPECT_NE(dynamic_cast<LocalAccountService *>(created), nullptr);
    EXPECT_EQ(runTask(created->getCurrentUser()), std::nullopt);
    EXPECT_EQ(runTask(created->refreshIdToken()), std::nullopt);
    EXPECT_EQ(runTask(local.loadSharedList(u"share"_qs)), nullptr);
}

// A game pick whose restore fails, so that loading the settings fails.
class FailingGamePick final : public ReferenceGameSelection
{
public:
    void restore(const Json &) override { throw StateError(QStringLiteral("pick store broken")); }
    void clear() override {}
};

TEST_F(StartupTest, AFailedStartUpLogsTheErrorWithAStackTraceAndShowsTheInterface)
{
    // Registered before makeController, so the controller built next uses the failing pick.
    Services::add<ReferenceGameSelection>(std::make_shared<FailingGamePick>());
    AppController &app = makeController();
    LogCapture log;
    runTask(app.initializeApp());

    // The interface is still marked ready, the error line is directly followed by a non-empty
    // stack trace, and the completion banner is not logged.
    EXPECT_TRUE(app.isDataReady.value());
    const QStringList errors = log.messages(LogLevel::Severe);
    ASSERT_GE(errors.size(), 2);
    const auto failure = errors.indexOf(u"Error during app initialization: pick store broken"_qs);
    ASSERT_GE(failure, 0);
    ASSERT_LT(failure + 1, errors.size());
    EXPECT_TRUE(errors.at(failure + 1).startsWith(u"Stack trace: "_qs));
    EXPECT_GT(errors.at(failure + 1).size(), QStringLiteral("Stack trace: ").size());
    EXPECT_FALSE(log.messages(LogLevel::Info).contains(u"=== CORE APP INITIALIZATION COMPLETED - UI READY ==="_qs));
}

} // namespace
} // namespace kestrine::test
