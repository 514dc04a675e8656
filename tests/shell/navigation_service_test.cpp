/*
 * Tests NavigationService on a built tab shell. It covers pushing on the current tab or on one
 * chosen by id, values returned to the pusher, home inside the shell, root pushes outside the root
 * table, duplicate prevention, and the waiting dialog. It also covers how back behaves, settings
 * on wide windows, offAllNamed, recorded arguments, the quiet-state check and placeholder pages.
 * ApplyPhase uses the manual clock to drive the data-update gate into its apply phase and holds it
 * open. While it is open, pushes are held and replayed afterwards, and the waiting dialog appears
 * once the phase has lasted 300ms. LogCapture lets tests assert on the service's log lines.
 */
#include "shell_fixture.h"

#include "data_updates/data_update_gate.h"
#include "foundation/lifecycle_service.h"
#include "foundation/storage_core.h"
#include "shell/route_names.h"
#include "shell/shell_links.h"
#include "shell/ui/placeholder_page.h"
#include "shell/ui/waiting_dialog.h"
#include "support/log_capture.h"
#include "support/started_task.h"

#include <QDialog>
#include <QVariantMap>

namespace kestrine::test {
namespace {

using namespace Qt::StringLiterals;

using namespace std::chrono_literals;

QStringList names(const Navigator &navigator)
{
    return navigator.routeNames();
}

// Matches substrings, returning true at the first captured record whose message contains part, so
// callers may pass any distinctive fragment.
bool logged(const LogCapture &log, const QString &part)
{
    for (const LogRecord &record : log.records()) {
        if (record.message.contains(part))
            return true;
    }
    return false;
}

// An apply phase of the data-update gate, held open until release() is called.
class ApplyPhase
{
public:
    // The check callback always answers safe, so each pollInterval advance counts as one safe
    // poll; processEvents(2) gives the coroutines a chance to resume between advances.
    explicit ApplyPhase(ManualClock &clock)
        : _sweep(DataUpdateGate::runBackground<void>(Sweep{this}, [] { return std::optional<bool>(true); }))
    {
        // Three safe polls open the phase.
        for (int i = 0; i < 3; ++i) {
            clock.advance(DataUpdateGate::pollInterval);
            processEvents(2);
        }
    }
    // Releases the hold before finishing the sweep, so the apply phase can end and the background
    // task can run to completion.
    ~ApplyPhase()
    {
        release();
        _sweep.finish();
    }

    void release() { _release.complete(); }

private:
    // Suspends until _release completes; the apply phase lasts exactly as long as this task.
    static QCoro::Task<> hold(ApplyPhase *phase) { co_await phase->_release; }
    // Body and Sweep carry only the ApplyPhase pointer and give the gate callables of the shapes
    // it takes: Body with no argument, Sweep with the SweepContext.
    struct Body
    {
        ApplyPhase *phase;
        QCoro::Task<> operator()() const { return hold(phase); }
    };
    // Runs the gate's apply phase with Body, so the phase stays open until release() completes the
    // signal.
    static QCoro::Task<> sweep(ApplyPhase *phase, SweepContext context)
    {
        co_await DataUpdateGate::applyPhase<void>(Body{phase}, context);
    }
    struct Sweep
    {
        ApplyPhase *phase;
        QCoro::Task<> operator()(SweepContext context) const { return sweep(phase, context); }
    };

    // Declared before _sweep, so it is constructed first and destroyed last, and it outlives the
    // task that awaits it.
    detail::CompletionSignal _release;
    StartedTask<void> _sweep;
};

using NavigationServiceTest = ShellFixture;

TEST_F(NavigationServiceTest, PushesOnTheCurrentTabOrOnTheNamedOne)
{
    build();
    // Tab 1 has /reference at its root, so the push lands on top of it there.
    controller().setIndex(1);
    const RouteResult reference = NavigationService::toNamed(routes::referenceMissions);
    EXPECT_TRUE(reference.isPushed());
    EXPECT_EQ(names(tab(1)), (QStringList{u"/reference"_s, u"/reference-missions"_s}));

    // Another tab is shown, yet id 3 pushes on the Play navigator.
    NavigationService::toNamed(routes::gameTracking, {.id = 3});
    EXPECT_EQ(names(tab(2)), (QStringList{u"/match-history"_s, u"/game-tracking"_s}));
    EXPECT_EQ(controller().currentIndex(), 1);
    EXPECT_EQ(tab(1).routeNames().size(), 2);
}

TEST_F(NavigationServiceTest, ThePusherGetsTheValueTheRouteIsClosedWith)
{
    build();
    const RouteResult result = NavigationService::toNamed(routes::about);
    ASSERT_TRUE(result.isPushed());
    EXPECT_FALSE(result.isDone());
    // A null navigator id means the current tab; the value becomes the result of the route being
    // closed.
    NavigationService::back(std::nullopt, QVariant(u"picked"_s));
    settle();
    EXPECT_EQ(names(tab(0)), QStringList{u"/build-root"_s});
    const std::optional<QString> value = runTask(result.valueAs<QString>());
    EXPECT_EQ(value, u"picked"_s);

    // Closed without a value, and a value of another type, give none.
    const RouteResult plain = NavigationService::toNamed(routes::about);
    tab(0).pop();
    EXPECT_EQ(runTask(plain.value()), std::nullopt);
    const RouteResult typed = NavigationService::toNamed(routes::about);
    tab(0).pop(QVariant(42));
    EXPECT_EQ(runTask(typed.valueAs<QString>()), std::nullopt);
}

TEST_F(NavigationServiceTest, HomeInsideTheShellPushesNoSecondShell)
{
    build();
    controller().setIndex(2);
    NavigationService::toNamed(routes::gameTracking);
    LogCapture log;
    // Home is not pushed: the root keeps only "/", the Play tab is reset to its root, Build is
    // selected, and no second shell is created.
    const RouteResult result = NavigationService::toNamed(routes::home);
    EXPECT_FALSE(result.isPushed());
    EXPECT_EQ(root->rootNavigator()->routeNames(), QStringList{u"/"_s});
    EXPECT_EQ(names(tab(2)), QStringList{u"/match-history"_s});
    EXPECT_EQ(controller().currentIndex(), 0);
    EXPECT_TRUE(logged(log, u"Home requested inside shell: reset current tab, switched to Build"_s));
    EXPECT_EQ(root->findChildren<MainTabShell *>().size(), 1);
}

TEST_F(NavigationServiceTest, RootPushesOfRoutesOutsideTheRootTableAreRefused)
{
    // A root navigator without a shell controller, as before the shell is built.
    NavigatorView rootNavigator(NavigationService::rootNavigatorKey(), 0, routes::about);
    LogCapture log;
    // /reference-secondary-missions is refused because it is not in the root table, while
    // /settings is in it and pushes through the fallback.
    const RouteResult refused = NavigationService::toNamed(routes::referenceSecondaryMissions);
    EXPECT_FALSE(refused.isPushed());
    EXPECT_TRUE(logged(log, u"Refusing root push of unregistered route /reference-secondary-missions"_s));
    EXPECT_EQ(rootNavigator.routeNames(), QStringList{u"/about"_s});

    const RouteResult pushed = NavigationService::toNamed(routes::settings);
    EXPECT_TRUE(pushed.isPushed());
    EXPECT_EQ(rootNavigator.routeNames(), (QStringList{u"/about"_s, u"/settings"_s}));
    EXPECT_TRUE(logged(log, u"Not in nested navigator context, using root navigator (fallback)"_s));
}

TEST_F(NavigationServiceTest, PreventDuplicatesSkipsTheRouteOnTop)
{
    build();
    NavigationService::toNamed(routes::about);
    LogCapture log;
    // preventDuplicates compares against the route on top, which is /about here, so the stack
    // stays at two.
    const RouteResult again = NavigationService::toNamed(routes::about, {.preventDuplicates = true});
    EXPECT_FALSE(again.isPushed());
    EXPECT_EQ(tab(0).routeNames().size(), 2);
    EXPECT_TRUE(logged(log, u"Already on /about, skipping navigation"_s));
}

TEST_F(NavigationServiceTest, PushesDuringAnApplyPhaseAreHeldOncePerRoute)
{
    build();
    controller().setIndex(0);
    auto phase = std::make_unique<ApplyPhase>(manualClock);
    ASSERT_TRUE(DataUpdateGate::isApplying());

    // During the apply phase the first push is held and answers pushed but not done, and the
    // second push of the same route is dropped.
    const RouteResult first = NavigationService::toNamed(routes::editRoster);
    const RouteResult second = NavigationService::toNamed(routes::editRoster);
    EXPECT_TRUE(first.isPushed());
    EXPECT_FALSE(first.isDone());
    EXPECT_FALSE(second.isPushed());
    EXPECT_EQ(NavigationService::heldPushes(), QStringList{u"/edit-roster"_s});
    // The user switches tabs meanwhile: the route still opens where it was asked for.
    controller().setIndex(1);
    EXPECT_EQ(names(tab(0)), QStringList{u"/build-root"_s});

    // Releasing replays the held push on tab 0, where it was asked for, even though tab 1 is now
    // current.
    phase->release();
    processEvents();
    EXPECT_FALSE(DataUpdateGate::isApplying());
    EXPECT_EQ(names(tab(0)), (QStringList{u"/build-root"_s, u"/edit-roster"_s}));
    EXPECT_EQ(names(tab(1)), QStringList{u"/reference"_s});
    EXPECT_TRUE(NavigationService::heldPushes().isEmpty());
    EXPECT_FALSE(first.isDone());
    // The held push's result settles with the value the replayed route is popped with.
    tab(0).pop(QVariant(7));
    EXPECT_EQ(first.result(), QVariant(7));
}

TEST_F(NavigationServiceTest, AWaitingDialogShowsOnlyWhenTheApplyPhaseOutlasts300ms)
{
    build();
    {
        // Scoped, so the short phase is released and finished before the long phase starts.
        ApplyPhase shortPhase(manualClock);
        NavigationService::toNamed(routes::about);
        manualClock.advance(299ms);
        EXPECT_EQ(root->window()->findChildren<WaitingDialog *>().size(), 0);
        shortPhase.release();
        processEvents();
    }
    // The total is now 309ms, but the phase ended at 299ms, so no dialog appears.
    manualClock.advance(10ms);
    EXPECT_EQ(root->findChildren<WaitingDialog *>().size(), 0);
    EXPECT_EQ(names(tab(0)), (QStringList{u"/build-root"_s, u"/about"_s}));

    ApplyPhase longPhase(manualClock);
    NavigationService::toNamed(routes::createRoster);
    // Exactly 300ms is enough for the dialog to appear.
    manualClock.advance(300ms);
    const auto dialogs = root->findChildren<WaitingDialog *>();
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_TRUE(dialogs.first()->isVisible());
    // The visible waiting dialog counts as an open dialog on the current navigator.
    EXPECT_TRUE(NavigationService::navigatorFor(std::nullopt)->hasOpenDialog());
    longPhase.release();
    processEvents();
    EXPECT_EQ(root->findChildren<WaitingDialog *>().size(), 0);
    EXPECT_EQ(tab(0).topRouteName(), u"/create-roster"_s);
}

TEST_F(NavigationServiceTest, BackNeverPopsATabsFirstRouteAndCollapsesRepeats)
{
    build();
    LogCapture log;
    NavigationService::back();
    EXPECT_TRUE(logged(log, u"At initial route of nested navigator 1 - cannot pop further"_s));
    settle();

    NavigationService::toNamed(routes::about);
    NavigationService::toNamed(routes::settings);
    // The second back comes before settle, so it is ignored and only /settings is popped.
    NavigationService::back();
    NavigationService::back();
    EXPECT_TRUE(logged(log, u"Back navigation already in progress, ignoring duplicate call"_s));
    settle();
    EXPECT_EQ(names(tab(0)), (QStringList{u"/build-root"_s, u"/about"_s}));
    NavigationService::back();
    settle();
    EXPECT_EQ(names(tab(0)), QStringList{u"/build-root"_s});
}

TEST_F(NavigationServiceTest, BackOutsideTheShellDoesNothing)
{
    // A root navigator with no shell: back cannot find a navigator id, logs an error and leaves
    // both routes in place.
    NavigatorView rootNavigator(NavigationService::rootNavigatorKey(), 0, routes::about);
    rootNavigator.pushNamed(routes::settings, {});
    LogCapture log;
    NavigationService::back();
    settle();
    EXPECT_TRUE(logged(log, u"ERROR: Cannot determine navigator ID for back navigation"_s));
    EXPECT_EQ(rootNavigator.routeNames().size(), 2);
}

TEST_F(NavigationServiceTest, OpenSettingsUsesTheSettingsTabOnlyOnWideWindows)
{
    // A narrow window pushes /settings on the current tab, while a wide window selects the
    // settings tab, index 4.
    build(kNarrow);
    NavigationService::openSettings();
    EXPECT_EQ(tab(0).topRouteName(), u"/settings"_s);

    resize(kWide);
    NavigationService::openSettings();
    EXPECT_EQ(controller().currentIndex(), 4);
    ASSERT_NE(shell().navigatorAt(4), nullptr);
    shell().navigatorAt(4)->pushNamed(routes::about, {});
    // Already selected: left alone, not popped to its root.
    NavigationService::openSettings();
    EXPECT_EQ(shell().navigatorAt(4)->routeNames(), (QStringList{u"/settings"_s, u"/about"_s}));
}

TEST_F(NavigationServiceTest, OffAllNamedEmptiesTheTabFirst)
{
    build();
    NavigationService::toNamed(routes::about);
    NavigationService::toNamed(routes::settings);
    // Everything above the tab root is removed before /create-roster is pushed; /build-root
    // remains.
    NavigationService::offAllNamed(routes::createRoster);
    EXPECT_EQ(names(tab(0)), (QStringList{u"/build-root"_s, u"/create-roster"_s}));
}

TEST_F(NavigationServiceTest, TabTablesFallBackToTheCurrentArguments)
{
    build();
    controller().setIndex(2);
    const QVariantMap event{{u"eventId"_s, u"42"_s}};
    NavigationService::toNamed(routes::teamEventStats, event);
    NavigationService::back();
    settle();
    // Pushed again without arguments of its own: the page reads the recorded ones.
    RouteRequest seen;
    RoutePages::provide(routes::teamPairing, [&seen](const RouteRequest &request) {
        seen = request;
        return new QWidget;
    });
    // The recorded arguments are what a push with no arguments of its own receives on a tab.
    RouteTable::recordArguments(event);
    NavigationService::toNamed(routes::teamPairing);
    EXPECT_EQ(seen.arguments.toMap().value(u"eventId"_s), QVariant(u"42"_s));
    EXPECT_TRUE(seen.inTab());
}

// Plain flags stand in for the roster view and list sync state, so the test can flip each
// condition on its own.
class FakeRosterView final : public RosterViewStatus
{
public:
    bool open = false;
    bool locked = false;
    bool isOpen() const override { return open; }
    bool isLocked() const override { return locked; }
};

class FakeListSync final : public ListSyncActivity
{
public:
    bool syncing = false;
    bool isSyncing() const override { return syncing; }
};

TEST_F(NavigationServiceTest, SafeForDataApplyOnlyWhenTheApplicationIsQuiet)
{
    auto view = std::make_shared<FakeRosterView>();
    auto sync = std::make_shared<FakeListSync>();
    Services::add<RosterViewStatus>(view);
    Services::add<ListSyncActivity>(sync);
    // Before build there is no first tab, so the check fails regardless of the other conditions.
    EXPECT_FALSE(NavigationService::isSafeForDataApply()) << "no first tab yet";
    build();
    EXPECT_TRUE(NavigationService::isSafeForDataApply());

    NavigationService::toNamed(routes::about);
    // Any of these alone makes the app not quiet: a route above the tab root, an open roster view,
    // a sync in progress, a visible dialog, or a paused lifecycle.
    EXPECT_FALSE(NavigationService::isSafeForDataApply());
    tab(0).pop();

    view->open = true;
    EXPECT_FALSE(NavigationService::isSafeForDataApply());
    view->open = false;

    sync->syncing = true;
    EXPECT_FALSE(NavigationService::isSafeForDataApply());
    sync->syncing = false;

    QDialog dialog;
    dialog.show();
    EXPECT_FALSE(NavigationService::isSafeForDataApply());
    // Closes the shown dialog, so the checks that follow are not affected by it.
    NavigationService::closeDialog();
    EXPECT_FALSE(dialog.isVisible());

    // The lifecycle must be tracked before notify, or the service does not see Paused and Resumed.
    NavigationService::trackLifecycle();
    AppLifecycle::instance().notify(AppLifecycleState::Paused);
    EXPECT_FALSE(NavigationService::isSafeForDataApply());
    AppLifecycle::instance().notify(AppLifecycleState::Resumed);
    EXPECT_TRUE(NavigationService::isSafeForDataApply());
}

TEST_F(NavigationServiceTest, RoutesWithoutAScreenShowAPlaceholderNamingThem)
{
    build();
    NavigationService::toNamed(routes::hobbyProgress);
    // A route with no builder opens a PlaceholderPage carrying its route name; once a builder is
    // provided, the next push uses it instead.
    auto *page = qobject_cast<PlaceholderPage *>(tab(0).currentWidget());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->routeName(), u"/hobby-progress"_s);

    // A screen joins with one builder.
    RoutePages::provide(routes::hobbyProgress, [](const RouteRequest &) {
        auto *screen = new QWidget;
        screen->setObjectName(u"hobbyScreen"_s);
        return screen;
    });
    NavigationService::toNamed(routes::hobbyProgress);
    EXPECT_EQ(tab(0).currentWidget()->objectName(), u"hobbyScreen"_s);
}

} // namespace
} // namespace kestrine::test
