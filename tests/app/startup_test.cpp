#include "app_fixture.h"

#include "support/log_capture.h"
#include "support/manual_clock.h"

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

    runTask(PreferenceStore::to().set(Prefs::activeGameSystemId, QString()));
    runTask(app.loadAllPreferences());
    EXPECT_EQ(app.activeGameSystemId.value(), u"wh40k-10e");

    runTask(PreferenceStore::to().set(Prefs::activeGameSystemId, u"wh40k-11e_main"_qs));
    runTask(app.loadAllPreferences());
    EXPECT_EQ(app.activeGameSystemId.value(), u"wh40k-11e_main");
    EXPECT_EQ(app.activeEdition().id, u"wh40k-11e");
}

TEST_F(StartupTest, StartUpShowsTheInterfaceLoadsLocalDataAndRefreshesTokensEveryHalfHour)
{
    ManualClock manual;
    ScopedClockOverride clockOverride(manual);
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

    for (int tick = 1; tick <= 5; ++tick) {
        manual.advance(AppController::kPeriodicInterval);
        processEvents();
    }
    EXPECT_EQ(account->tokenRefreshes, 0);
    manual.advance(AppController::kPeriodicInterval);
    processEvents();
    EXPECT_EQ(account->tokenRefreshes, 1);

    app.onClose();
    EXPECT_GE(syncFactory->last->timerStops, 1);
}

TEST_F(StartupTest, LogFileLinesCarryTheTime)
{
    AppController &app = makeController();
    app.logToFile(u"App resumed from background"_qs);
    processEvents();
    const QString text = QString::fromUtf8(readFileBytes(dataDir.filePath(u"app_log.txt"_qs)));
    EXPECT_TRUE(text.startsWith(u'['));
    EXPECT_TRUE(text.endsWith(u"] App resumed from background\n"_qs));
}

TEST_F(StartupTest, ConstructionNeedsTheGameSystemService)
{
    ScopedServices empty;
    EXPECT_THROW(AppController controller, StateError);
}

} // namespace
} // namespace kestrine::test
