/*
 * Drives the home screen through its start-up behaviour: following list sync with the sync icon,
 * reopening a list named by a locked-view marker, importing a staged deep link only once the saved
 * lists have loaded, and checking for game data updates in the off, auto and ask modes.
 * HomeSetupTest adds a controller holding two saved lists. HomeDataUpdateTest also registers a
 * shell controller whose build navigator key points at a recording navigator, and replaces the
 * update sweep with one that counts its calls. Tests that depend on timing install a ManualClock
 * and move it forward with pump, so waits of seconds or hours run at once.
 */
#include "home_fixture.h"

#include "app/ui/add_game_system_dialog.h"
#include "app/ui/text_prompt_dialog.h"

#include "shell/locked_view_marker.h"
#include "shell/main_tab_shell_controller.h"
#include "shell/route_names.h"
#include "support/manual_clock.h"

#include "foundation/plain_store.h"
#include "foundation/prefs.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>

using namespace kestrine;
using namespace kestrine::test;
using namespace Qt::StringLiterals;

namespace {

// Moves a manual clock in small steps so the event loop can run what each step released.
void pump(ManualClock &clock, std::chrono::milliseconds total)
{
    // Each step moves the clock exactly 50 ms, so the total is rounded up to a whole step: 120 ms
    // runs three steps (0, 50, 100) and advances 150 ms, while 29 s runs 580 steps.
    for (std::chrono::milliseconds done{0}; done < total; done += std::chrono::milliseconds(50)) {
        clock.advance(std::chrono::milliseconds(50));
        // Runs events after each step so that work released by one step is handled before the next
        // step's time passes.
        QCoreApplication::processEvents();
    }
}

class HomeSetupTest : public HomeFixture
{
protected:
    // Returns the fixture's controller with two saved lists, ids a and b, named Alpha and Bravo;
    // every save must succeed.
    AppController &withLists()
    {
        AppController &app = makeController();
        for (const auto &[id, name] : {std::pair{u"a"_s, u"Alpha"_s}, {u"b"_s, u"Bravo"_s}})
            EXPECT_TRUE(runTask(app.saveArmyList(plainList(id, name))));
        // Loads the saved lists into the controller so that a screen built afterwards starts with
        // both of them.
        runTask(app.loadArmyLists(true));
        return app;
    }
};

TEST_F(HomeSetupTest, FollowsListSyncWithTheSyncIconAndOffersNoDownloadWhenASystemIsInstalled)
{
    // Signing in before the screen exists lets the screen create a sync object through
    // syncFactory; the wait below polls for it.
    account->signIn();
    AppController &app = withLists();
    HomeScreen screen(app);
    screen.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return syncFactory->last != nullptr; }, 5000));
    // Lets the screen's start-up work settle before the sync state is toggled.
    QTest::qWait(100);
    Rx<bool> &syncing = syncFactory->last->isSyncing();
    // Three quick true/false flips. justSynced must be set right after the last fall and must
    // clear within three seconds.
    for (int i = 0; i < 3; ++i) {
        syncing.setValue(true);
        syncing.setValue(false);
    }
    EXPECT_TRUE(screen.justSynced().value());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !screen.justSynced().value(); }, 3000));
    // The fixture has a game system installed, so no add-system dialog may appear.
    EXPECT_EQ(screen.findChild<AddGameSystemDialog *>(), nullptr);
}

TEST_F(HomeSetupTest, LockedViewMarkerReopensItsListOnceAndAMissingListClearsIt)
{
    // A loaded PlainStore is registered before any marker is saved or read.
    auto store = std::make_shared<PlainStore>();
    runTask(store->load());
    Services::add<PlainStore>(store);
    AppController &app = withLists();
    runTask(LockedViewMarker::save(u"b"_s));
    {
        HomeScreen screen(app);
        screen.show();
        // The first screen pushes the roster view with restoreLocked set and the full list object
        // whose id the marker named.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !navigator.pushes.isEmpty(); }, 5000));
        EXPECT_EQ(navigator.pushes[0].first, routes::viewRoster);
        const QVariantMap arguments = navigator.pushes[0].second.toMap();
        EXPECT_TRUE(arguments.value(u"restoreLocked"_s).toBool());
        EXPECT_EQ(arguments.value(u"armyList"_s).value<ArmyListPtr>()->id, u"b"_s);
    }
    {
        // A second screen in the same process does not restore again.
        HomeScreen screen(app);
        screen.show();
        QTest::qWait(400);
        EXPECT_EQ(navigator.pushes.size(), 1);
    }
    // Clears the once-per-process restore flag so that the third screen tries again, this time
    // with a marker naming a list that does not exist.
    HomeScreen::resetLockedViewRestore();
    runTask(LockedViewMarker::save(u"gone"_s));
    HomeScreen screen(app);
    screen.show();
    // The marker for the missing list is dropped and nothing is pushed, so the count stays at the
    // first push.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !runTask(LockedViewMarker::read()).has_value(); }, 5000));
    EXPECT_EQ(navigator.pushes.size(), 1);
}

TEST_F(HomeSetupTest, LinkImportWaitsForTheListsBehindTheOverlay)
{
    auto links = std::make_shared<FakeDeepLinks>();
    Services::add<DeepLinkImports>(links);
    // The lists are not loaded here, so the import has to wait for them.
    AppController &app = makeController();
    // The link is staged before the screen is built.
    links->staged.setValue(u"++ Army Roster ++"_s);
    HomeScreen screen(app);
    QSignalSpy imports(&screen, &HomeScreen::importRequested);
    screen.show();
    // Until the saved lists are loaded the overlay stands in front of the screen.
    QCoro::Task<> consuming = screen.tryConsumeDeepLinkImport();
    auto *overlay = screen.findChild<QDialog *>(u"preparingOverlay"_s);
    ASSERT_NE(overlay, nullptr);
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_TRUE(imports.isEmpty());
    // Loading the lists releases the waiting import. It fires once with the staged text, clears
    // the staged value and removes the overlay.
    runTask(app.loadArmyLists(true));
    ASSERT_TRUE(QTest::qWaitFor([&] { return imports.size() == 1; }, 5000));
    EXPECT_EQ(imports[0][0].toString(), u"++ Army Roster ++"_s);
    EXPECT_FALSE(links->staged.value().has_value());
    EXPECT_TRUE(QTest::qWaitFor([&] { return screen.findChild<QDialog *>(u"preparingOverlay"_s) == nullptr; }, 2000));

    // Once the screen is running, a newly staged value is imported without another call to
    // tryConsumeDeepLinkImport.
    links->staged.setValue(u"second"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return imports.size() == 2; }, 3000));
    EXPECT_EQ(imports[1][0].toString(), u"second"_s);

    screen.showDeepLinkPreparingOverlay();
    EXPECT_NE(screen.findChild<QDialog *>(u"preparingOverlay"_s), nullptr);
    // Closing twice must be harmless; after a short wait the overlay, looked up by its object
    // name, is gone.
    screen.closeDeepLinkPreparingOverlay();
    screen.closeDeepLinkPreparingOverlay();
    QTest::qWait(50);
    EXPECT_EQ(screen.findChild<QDialog *>(u"preparingOverlay"_s), nullptr);
}


// The lists are never loaded. The staged text is still held at 29 s and dropped by 31 s, with no
// import and an "Import Failed" bar, so the limit lies between those two times.
TEST_F(HomeSetupTest, LinkImportGivesUpAfterThirtySecondsWithoutTheLists)
{
    auto links = std::make_shared<FakeDeepLinks>();
    Services::add<DeepLinkImports>(links);
    AppController &app = makeController();
    ManualClock manual;
    // The override is in place before the screen is built, so the screen's waits run on the manual
    // clock.
    ScopedClockOverride clock(manual);
    HomeScreen screen(app);
    QSignalSpy imports(&screen, &HomeScreen::importRequested);
    links->staged.setValue(u"text"_s);
    QCoro::Task<> consuming = screen.tryConsumeDeepLinkImport();
    pump(manual, std::chrono::seconds(29));
    EXPECT_TRUE(links->staged.value().has_value());
    pump(manual, std::chrono::seconds(2));
    EXPECT_FALSE(links->staged.value().has_value());
    EXPECT_TRUE(imports.isEmpty());
    EXPECT_TRUE(presenter.titles().contains(u"Import Failed"_s));
}

class HomeDataUpdateTest : public HomeSetupTest
{
protected:
    HomeDataUpdateTest()
    {
        Services::add<MainTabShellController>(std::make_shared<MainTabShellController>());
        // Points the shell's build navigator key at the recording navigator `build`. The
        // destructor sets it back to null before `build`, a member, is destroyed.
        Services::find<MainTabShellController>().buildNavigatorKey()->attach(&build);
    }
    ~HomeDataUpdateTest() override { Services::find<MainTabShellController>().buildNavigatorKey()->attach(nullptr); }

    // The injected sweep ignores its progress callback and context, counts each call in sweeps,
    // and returns a copy of result.
    AppController &withSweep(UpdateSweepResult result)
    {
        AppController::Dependencies dependencies;
        dependencies.updateCheck = [this, result](ProgressCallback, SweepContext) -> QCoro::Task<UpdateSweepResult> {
            ++sweeps;
            UpdateSweepResult answer = result;
            co_return answer;
        };
        AppController &app = makeController(std::move(dependencies));
        runTask(app.loadArmyLists(true));
        return app;
    }

    // Writes the data update mode preference. Tests set it before building the screen that should
    // follow it.
    void setMode(const QString &mode) { runTask(PreferenceStore::to().set(Prefs::dataUpdateMode, mode)); }

    // Recording navigator attached to the shell's build navigator key.
    RecordingNavigator build;
    // Clock that the tests install with ScopedClockOverride and move forward with pump.
    ManualClock manual;
    // Number of times the injected update sweep has run.
    int sweeps = 0;
};

TEST_F(HomeDataUpdateTest, ModeOffChecksNothingAndAutoUpdatesInTheBackground)
{
    UpdateSweepResult updated;
    updated.updated = {u"wh40k-10e_main"_s};
    AppController &app = withSweep(updated);
    // Maps each game system to the version the fake reports as available; updates->checks counts
    // the checks it answers.
    updates->available = {{u"wh40k-10e"_s, u"abc123"_s}};
    ScopedClockOverride clock(manual);

    // With the mode set to off, four seconds pass with no check and no recorded check time.
    setMode(u"off"_s);
    {
        HomeScreen screen(app);
        screen.show();
        pump(manual, std::chrono::seconds(4));
        EXPECT_EQ(updates->checks, 0);
        EXPECT_FALSE(screen.lastDataUpdateCheck().has_value());
    }
    setMode(u"auto"_s);
    HomeScreen screen(app);
    screen.show();
    // In auto mode one check and one sweep run with no modal dialog, and the result is announced
    // by a bar.
    pump(manual, std::chrono::seconds(6));
    EXPECT_EQ(updates->checks, 1);
    EXPECT_EQ(sweeps, 1);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(presenter.titles().contains(u"Game Data Updated"_s));

    // A resume a day after the check looks again; one sooner does not.
    const Micros checked = *screen.lastDataUpdateCheck();
    manual.setNow(checked + std::chrono::hours(23));
    AppLifecycle::instance().notify(AppLifecycleState::Resumed);
    pump(manual, std::chrono::seconds(4));
    EXPECT_EQ(updates->checks, 1);
    manual.setNow(checked + std::chrono::hours(24));
    AppLifecycle::instance().notify(AppLifecycleState::Resumed);
    pump(manual, std::chrono::seconds(6));
    EXPECT_EQ(updates->checks, 2);
    EXPECT_EQ(sweeps, 2);
    EXPECT_FALSE(DataUpdateGate::isSweepRunning());
}

TEST_F(HomeDataUpdateTest, AskModePutOffWithNotNowStaysQuietUntilAVersionChanges)
{
    AppController &app = withSweep({});
    updates->available = {{u"wh40k-10e"_s, u"abc123"_s}, {u"wh40k-11e"_s, u"def456"_s}};
    ScopedClockOverride clock(manual);
    setMode(u"ask"_s);
    {
        HomeScreen screen(app);
        screen.show();
        pump(manual, std::chrono::seconds(4));
        auto *prompt = screen.findChild<ConfirmDialog *>(u"dataUpdatesAvailableDialog"_s);
        ASSERT_NE(prompt, nullptr);
        EXPECT_TRUE(prompt->findChild<QLabel *>(QString(), Qt::FindChildrenRecursively) != nullptr);
        EXPECT_EQ(prompt->cancelButton()->text(), u"Not Now"_s);
        prompt->cancelButton()->click();
        pump(manual, std::chrono::milliseconds(200));
        // The put-off signature lists each system as id@version, joined by commas in the order
        // shown.
        EXPECT_EQ(PreferenceStore::to().get(Prefs::dismissedDataUpdateSignature), u"wh40k-10e@abc123,wh40k-11e@def456"_s);
    }
    {
        HomeScreen screen(app);
        screen.show();
        pump(manual, std::chrono::seconds(4));
        // The check still runs for the second screen (checks reaches 2), but a matching signature
        // keeps the prompt hidden.
        EXPECT_EQ(updates->checks, 2);
        EXPECT_EQ(screen.findChild<ConfirmDialog *>(u"dataUpdatesAvailableDialog"_s), nullptr);
    }
    // Changing one version changes the signature, so the prompt returns. Accepting it clears the
    // stored signature and runs the sweep once.
    updates->available[u"wh40k-11e"_s] = u"fff999"_s;
    HomeScreen screen(app);
    screen.show();
    pump(manual, std::chrono::seconds(4));
    auto *prompt = screen.findChild<ConfirmDialog *>(u"dataUpdatesAvailableDialog"_s);
    ASSERT_NE(prompt, nullptr);
    prompt->actionButton()->click();
    pump(manual, std::chrono::seconds(3));
    EXPECT_EQ(PreferenceStore::to().get(Prefs::dismissedDataUpdateSignature), QString());
    EXPECT_EQ(sweeps, 1);
    // Nothing updated: the foreground sweep says so.
    EXPECT_TRUE(presenter.titles().contains(u"No Updates"_s));
}

TEST_F(HomeDataUpdateTest, APromptPutOffByAnOpenDialogComesBackAtTheNextResume)
{
    AppController &app = withSweep({});
    updates->available = {{u"wh40k-10e"_s, u"abc123"_s}};
    ScopedClockOverride clock(manual);
    setMode(u"ask"_s);
    HomeScreen screen(app);
    screen.show();
    auto *other = new QDialog(&screen);
    // open() shows the dialog without blocking the test, and WA_DeleteOnClose deletes it once it
    // is closed.
    other->setAttribute(Qt::WA_DeleteOnClose);
    other->open();
    pump(manual, std::chrono::seconds(4));
    // The check runs while the other dialog is open, but the prompt is withheld.
    EXPECT_EQ(updates->checks, 1);
    EXPECT_EQ(screen.findChild<ConfirmDialog *>(u"dataUpdatesAvailableDialog"_s), nullptr);
    other->close();
    QTest::qWait(20);

    // Only seconds after the first check, unlike the 24 h gap in auto mode, the resume checks
    // again and now shows the withheld prompt.
    AppLifecycle::instance().notify(AppLifecycleState::Resumed);
    pump(manual, std::chrono::seconds(4));
    EXPECT_EQ(updates->checks, 2);
    EXPECT_NE(screen.findChild<ConfirmDialog *>(u"dataUpdatesAvailableDialog"_s), nullptr);
}

} // namespace
