/*
 * Sends pushes, replacements and back navigation either to the root navigator or to the selected
 * tab's nested navigator, found through the MainTabShellController in the registry. While
 * DataUpdateGate reports an apply, each push is parked per route name and resumed by a background
 * coroutine once the apply ends, with a waiting dialog after 300 ms. Process-wide state holds the
 * parked names, the back guard, the last lifecycle state and a QObject that owns every deferred
 * timer and the lifecycle connection. Further helpers decide whether a data apply may run now and
 * send the app home when a route lacks what it needs.
 */
#include "shell/navigation_service.h"

#include "data_updates/data_update_gate.h"
#include "foundation/background_task.h"
#include "foundation/clock.h"
#include "foundation/lifecycle_service.h"
#include "foundation/logging_service.h"
#include "foundation/secure_storage_service.h"
#include "foundation/services.h"
#include "shell/main_tab_shell_controller.h"
#include "shell/pane_router.h"
#include "shell/route_args.h"
#include "shell/route_names.h"
#include "shell/route_table.h"
#include "shell/shell_links.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QVariantMap>

namespace kestrine {

namespace {

struct ServiceState
{
    // Route names whose push waits for the apply. A name stays until its held push finishes, so
    // repeats of it are dropped meanwhile.
    QSet<QString> heldPushes;
    // Set by back and cleared 100 ms after the scheduled pop runs; back calls in between are
    // ignored.
    bool backInProgress = false;
    // Empty until trackLifecycle has connected and a state change arrives; isSafeForDataApply
    // treats empty as resumed.
    std::optional<AppLifecycleState> lifecycle;
    // Context for the single-shot timers, the clock schedules and the lifecycle connection, so
    // their callbacks live no longer than this state.
    QObject context;
    // Guards trackLifecycle so the connection is made once.
    bool tracking = false;
};

ServiceState &state()
{
    // Function-local static, created on first use and shared by every call below.
    static ServiceState instance;
    return instance;
}

MainTabShellController *shell()
{
    return Services::tryFind<MainTabShellController>();
}

QString withArguments(const QString &text, const QVariant &arguments)
{
    // Only notes that arguments exist; their values are never put in the log line.
    if (arguments.isValid() && !arguments.isNull())
        return text + QStringLiteral(" (with arguments)");
    return text;
}

// Coroutines log debug lines through this, so that they create no capturing lambda themselves.
void logDebug(const QString &text)
{
    LoggingService::debug([text] { return text; });
}

// The waiting dialog of one held push, shown when the apply phase outlasts 300 ms.
struct HeldDialog
{
    // Null until the 300 ms timer opens a dialog; QPointer becomes null if the dialog object is
    // destroyed elsewhere.
    QPointer<QObject> dialog;
    std::shared_ptr<ClockTimerHandle> timer;
};

struct ShowWaitingDialog
{
    std::shared_ptr<HeldDialog> held;
    NavigatorKey root;

    void operator()() const
    {
        // Runs from the 300 ms timer. If the apply has already ended or the root navigator is
        // gone, nothing is shown.
        Navigator *navigator = root->state();
        if (!DataUpdateGate::isApplying() || !navigator)
            return;
        held->dialog = navigator->openWaitingDialog(QStringLiteral("Finishing game data update..."));
    }
};

struct HeldPush
{
    QString route;
    QVariant arguments;
    // Re-enters the original navigation call with its navigator id fixed at the time of holding.
    std::function<RouteResult()> resume;
    // The pending result already handed to the caller; it is completed empty on failure or made to
    // follow the resumed navigation.
    RouteResult outer;
};

QCoro::Task<> runHeldPush(HeldPush push)
{
    auto held = std::make_shared<HeldDialog>();
    // The timer belongs to the service context and is canceled after the wait on both paths.
    held->timer = clock().schedule(std::chrono::milliseconds(300), &state().context,
                                   ShowWaitingDialog{held, NavigationService::rootNavigatorKey()});
    // The failure is kept so that the timer, dialog and held name are cleaned up on both paths
    // before it is handled.
    std::exception_ptr failure;
    try {
        co_await DataUpdateGate::waitForApply();
    } catch (...) {
        failure = std::current_exception();
    }
    held->timer->cancel();
    // The dialog is deleted only while the root navigator still exists.
    if (held->dialog && NavigationService::rootNavigatorKey()->state())
        delete held->dialog.data();
    // Removed before resuming, so that if another apply has begun the resumed call can hold the
    // route again instead of being dropped as a repeat.
    state().heldPushes.remove(push.route);
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception &error) {
            LoggingService::error(QStringLiteral("Held navigation to ") + push.route
                                      + QStringLiteral(" failed (non-fatal): "),
                                  error);
        }
        // A failed wait completes the caller's result empty and skips the navigation.
        push.outer.complete();
        co_return;
    }
    // For the roster editor, a non-map argument goes to the app controller's loadArmyList before
    // the push resumes.
    if (push.route == routes::editRoster && push.arguments.isValid()
        && !route_args::isMap(push.arguments)) {
        if (auto *controller = Services::tryFind<AppControllerLink>())
            controller->loadArmyList(push.arguments);
    }
    // The caller's result now completes with whatever the resumed navigation returns.
    push.outer.follow(push.resume());
}

struct ClearBackInProgress
{
    void operator()() const { state().backInProgress = false; }
};

// Runs one event-loop turn after back. A pop error is logged, and the guard still clears 100 ms
// later.
struct ScheduledPop
{
    int id;
    std::optional<QVariant> result;

    void operator()() const
    {
        LoggingService::info(QStringLiteral("Attempting pop on nested navigator %1").arg(id));
        try {
            if (Navigator *navigator = NavigationService::navigatorFor(id))
                navigator->pop(result);
        } catch (const std::exception &error) {
            LoggingService::error(QStringLiteral("Pop failed on nested navigator %1: ").arg(id),
                                  error);
        }
        // Scheduled even when the navigator was missing or the pop threw, so the back guard does
        // not stay set.
        clock().schedule(std::chrono::milliseconds(100), &state().context, ClearBackInProgress{});
    }
};

// Runs one event-loop turn after a nested push and only logs. A navigator that can pop is taken as
// proof that the route landed.
struct PushCheck
{
    NavigatorKey key;
    int id;
    QString route;
    // The canPop value read right after pushNamed returned, logged beside the later value.
    bool canPopAfterPush;

    void operator()() const
    {
        const bool canPopNow = key && key->state() && key->state()->canPop();
        if (canPopNow) {
            LoggingService::debug([id = id] {
                return QStringLiteral("Route successfully pushed to nested navigator %1").arg(id);
            });
            return;
        }
        LoggingService::error(
            QStringLiteral("ERROR: Route %1 was NOT pushed to nested navigator %2 (canPop: %3 -> "
                           "%4). The route table likely built no route for the name, or the "
                           "route was popped at once.")
                .arg(route)
                .arg(id)
                .arg(canPopAfterPush ? QStringLiteral("true") : QStringLiteral("false"),
                     canPopNow ? QStringLiteral("true") : QStringLiteral("false")));
    }
};

// No id means the root navigator. An id needs the shell controller; without one the key is null.
// Example: id 3 gives keyForIndex(2), the Play navigator.
NavigatorKey keyForId(std::optional<int> id)
{
    if (!id)
        return NavigationService::rootNavigatorKey();
    MainTabShellController *controller = shell();
    return controller ? controller->keyForId(*id) : nullptr;
}

} // namespace

const NavigatorKey &NavigationService::rootNavigatorKey()
{
    // One root key for the process, created on the first call.
    static const NavigatorKey key = makeNavigatorKey();
    return key;
}

Navigator *NavigationService::navigatorFor(std::optional<int> id)
{
    const NavigatorKey key = keyForId(id);
    return key ? key->state() : nullptr;
}

std::optional<int> NavigationService::nestedIdIfInShell(const QString &route)
{
    // Inside the shell, routes go to the selected tab's navigator. The exception is home, which
    // goes through the root path so that rootPushBlocked can turn it into a tab reset.
    MainTabShellController *controller = shell();
    if (!controller || route == routes::home)
        return std::nullopt;
    return controller->currentNavigatorId();
}

QStringList NavigationService::heldPushes()
{
    QStringList list = state().heldPushes.values();
    // Sorted so the order does not depend on the hash set.
    list.sort();
    return list;
}

bool NavigationService::isBackInProgress()
{
    return state().backInProgress;
}

void NavigationService::trackLifecycle()
{
    ServiceState &service = state();
    // Repeat calls do nothing, so the lifecycle handler is connected once.
    if (service.tracking)
        return;
    service.tracking = true;
    QObject::connect(&AppLifecycle::instance(), &AppLifecycle::stateChanged, &service.context,
                     [](AppLifecycleState lifecycle) { state().lifecycle = lifecycle; });
}

QString NavigationService::currentRouteName(std::optional<int> id)
{
    // With no id the root is not consulted, and the name is "unknown".
    Navigator *navigator = id ? navigatorFor(id) : nullptr;
    if (!navigator)
        return QStringLiteral("unknown");
    return navigator->enclosingRouteName();
}

bool NavigationService::isRegisteredRootRoute(const QString &route)
{
    Navigator *root = navigatorFor(std::nullopt);
    if (!root) {
        LoggingService::warning(QStringLiteral("Root route probe failed for ") + route
                                + QStringLiteral(": no root navigator"));
        // With no root navigator the route counts as registered, so the push goes on. toNamed then
        // returns empty because it finds no root.
        return true;
    }
    return root->knowsRoute(route);
}

bool NavigationService::rootPushBlocked(const QString &route)
{
    if (route == routes::home) {
        if (MainTabShellController *controller = shell()) {
            // Selecting the selected tab pops it to its root. Example: on Play (2) with pages
            // pushed, setIndex(2) pops Play, then setIndex(0) selects Build.
            controller->setIndex(controller->currentIndex());
            controller->setIndex(0);
            LoggingService::info(
                QStringLiteral("Home requested inside shell: reset current tab, switched to Build"));
            return true;
        }
    }
    if (isRegisteredRootRoute(route))
        return false;
    LoggingService::error(QStringLiteral("Refusing root push of unregistered route ") + route
                          + QStringLiteral(": an unregistered root route would resolve to \"/\" and "
                                           "mount a duplicate MainTabShell"));
    return true;
}

RouteResult NavigationService::afterDataUpdate(const QString &route, const QVariant &arguments,
                                               std::function<RouteResult()> resume)
{
    // Repeats are matched by route name only. A second push of the same route with other arguments
    // is also dropped, and its caller gets an empty result.
    if (state().heldPushes.contains(route)) {
        LoggingService::debug([route] {
            return QStringLiteral("Navigation to %1 already held, ignoring repeat").arg(route);
        });
        return {};
    }
    state().heldPushes.insert(route);
    LoggingService::info(
        QStringLiteral("Holding navigation to %1 until the data update applies").arg(route));
    // The caller gets this pending result at once; runHeldPush completes it later.
    RouteResult outer = RouteResult::pending();
    startInBackground(runHeldPush(HeldPush{route, arguments, std::move(resume), outer}),
                      QStringLiteral("NavigationService"));
    return outer;
}

RouteResult NavigationService::toNamed(const QString &route, Options options)
{
    // The id is fixed before holding, so a resumed push goes to the tab that was selected when it
    // was requested, even after a tab switch.
    const std::optional<int> id = options.id ? options.id : nestedIdIfInShell(route);
    if (DataUpdateGate::isApplying()) {
        Options again = options;
        again.id = id;
        // Calls toNamed again after the apply. If yet another apply is running by then, the route
        // is held again.
        return afterDataUpdate(route, options.arguments,
                               [route, again] { return toNamed(route, again); });
    }
    LoggingService::info(withArguments(QStringLiteral("Navigating to: ") + route,
                                       options.arguments));

    if (options.allowPane) {
        // The pane router may take the route. Only a pushed result ends here; any other result
        // falls through to the normal push.
        RouteResult claimed = PaneRouter::tryClaim(route, options.arguments, navigatorFor(id));
        if (claimed.isPushed())
            return claimed;
    }

    if (id) {
        const NavigatorKey key = keyForId(id);
        if (Navigator *navigator = key ? key->state() : nullptr) {
            // Compares only the top route name, not the arguments.
            if (options.preventDuplicates && navigator->topRouteName() == route) {
                LoggingService::warning(
                    QStringLiteral("Already on %1, skipping navigation").arg(route));
                return {};
            }
            LoggingService::info(QStringLiteral("Pushing to nested navigator %1").arg(*id));
            try {
                RouteResult result = navigator->pushNamed(route, options.arguments);
                // Deferred one event-loop turn so the check sees the navigator after the push has
                // settled.
                QTimer::singleShot(0, &state().context,
                                   PushCheck{key, *id, route, navigator->canPop()});
                return result;
            } catch (const std::exception &error) {
                LoggingService::error(
                    QStringLiteral("pushNamed() failed on nested navigator %1 for route %2: ")
                        .arg(*id)
                        .arg(route),
                    error);
                LoggingService::error(
                    QStringLiteral("Failed to push to nested navigator %1: ").arg(*id), error);
                // The exception reaches the caller, and the root fallback is not tried.
                throw;
            }
        }
        // A tab navigator that is not mounted falls through to the root push below.
        LoggingService::warning(
            QStringLiteral("Navigator state is null for nested navigator %1").arg(*id));
    }

    // May also handle home by resetting and switching tabs, in which case nothing is pushed.
    if (rootPushBlocked(route))
        return {};
    LoggingService::warning(
        QStringLiteral("Not in nested navigator context, using root navigator (fallback)"));
    Navigator *root = navigatorFor(std::nullopt);
    if (!root)
        return {};
    return root->pushNamed(route, options.arguments);
}

RouteResult NavigationService::offAllNamed(const QString &route, QVariant arguments,
                                           std::optional<int> id)
{
    return replaceAll(route, std::move(arguments), id,
                      withArguments(QStringLiteral("Navigating to: ") + route
                                        + QStringLiteral(" (clearing all routes)"),
                                    arguments),
                      QStringLiteral("Failed to offAllNamed on nested navigator "));
}

RouteResult NavigationService::offAndToNamed(QVariant armyList, std::optional<int> id)
{
    // Always targets the roster editor, with the army list as its arguments.
    return replaceAll(routes::editRoster, std::move(armyList), id,
                      QStringLiteral("Navigating to: /edit-roster (replacing all routes) (with "
                                     "arguments)"),
                      QStringLiteral("Failed to offAndToNamed on nested navigator "));
}

RouteResult NavigationService::replaceAll(const QString &route, QVariant arguments,
                                          std::optional<int> id, const QString &logLine,
                                          const QString &failurePrefix)
{
    // An explicit id wins; otherwise the selected tab's id is used inside the shell, with the same
    // home exception as toNamed.
    const std::optional<int> target = id ? id : nestedIdIfInShell(route);
    if (DataUpdateGate::isApplying()) {
        // Every value is captured, including the log line and failure prefix, so the whole call
        // replays after the apply.
        return afterDataUpdate(route, arguments, [route, arguments, target, logLine, failurePrefix] {
            return replaceAll(route, arguments, target, logLine, failurePrefix);
        });
    }
    LoggingService::info(logLine);
    if (target) {
        if (Navigator *navigator = navigatorFor(target)) {
            try {
                // Example: the stack [first, A, B] becomes [first, route]; the first page itself
                // stays.
                navigator->popToFirst();
                return navigator->pushNamed(route, arguments);
            } catch (const std::exception &error) {
                LoggingService::error(failurePrefix + QStringLiteral("%1: ").arg(*target), error);
                throw;
            }
        }
    }
    // A missing nested navigator falls through to the root with no warning, unlike toNamed.
    if (rootPushBlocked(route))
        return {};
    Navigator *root = navigatorFor(std::nullopt);
    if (!root)
        return {};
    root->popToFirst();
    return root->pushNamed(route, arguments);
}

void NavigationService::back(std::optional<int> id, std::optional<QVariant> result)
{
    ServiceState &service = state();
    if (service.backInProgress) {
        LoggingService::warning(
            QStringLiteral("Back navigation already in progress, ignoring duplicate call"));
        return;
    }
    // Outside the shell with no id there is no target and back does nothing; the root navigator is
    // never popped here.
    const std::optional<int> target = id ? id : nestedIdIfInShell();
    LoggingService::info(QStringLiteral("Going back from: %1 (navigator id: %2)")
                             .arg(currentRouteName(target),
                                  target ? QString::number(*target) : QStringLiteral("null")));
    if (!target) {
        LoggingService::error(QStringLiteral("ERROR: Cannot determine navigator ID for back navigation"));
        return;
    }
    // Set before the lookups; each early exit below clears it again.
    service.backInProgress = true;
    Navigator *navigator = navigatorFor(target);
    if (!navigator) {
        LoggingService::error(QStringLiteral("ERROR: Navigator state is null for ID %1").arg(*target));
        service.backInProgress = false;
        return;
    }
    // At a tab's first page, back does nothing and the guard is released at once.
    if (!navigator->canPop()) {
        LoggingService::info(QStringLiteral("At initial route of nested navigator %1 - cannot pop "
                                            "further. Ignoring back navigation to prevent app "
                                            "closure.")
                                 .arg(*target));
        service.backInProgress = false;
        return;
    }
    // The pop runs one event-loop turn later; the guard stays set until ScheduledPop's 100 ms
    // timer clears it.
    QTimer::singleShot(0, &service.context, ScheduledPop{*target, std::move(result)});
}

RouteResult NavigationService::toNamedWithValidation(QVariant arguments)
{
    LoggingService::info(QStringLiteral("Navigating to: /mathhammer (with arguments)"));
    // The duplicate check is by name only, against the selected tab. Outside the shell the name is
    // "unknown", so it never skips there.
    if (currentRouteName(nestedIdIfInShell()) == routes::mathhammer) {
        LoggingService::warning(QStringLiteral("Already on /mathhammer, skipping navigation"));
        return {};
    }
    return toNamed(routes::mathhammer, Options{std::move(arguments)});
}

void NavigationService::closeDialog()
{
    Navigator *root = navigatorFor(std::nullopt);
    // Only dialogs on the root navigator are checked and closed.
    if (root && root->hasOpenDialog())
        root->closeDialogs();
}

void NavigationService::goToAppHome()
{
    if (MainTabShellController *controller = shell()) {
        // If Build is already selected, this pops Build to its root instead.
        controller->setIndex(0);
        LoggingService::info(QStringLiteral("Switched to Build tab"));
        return;
    }
    toNamed(routes::home);
}

namespace {

// Selects a wide-only tab unless it is already selected (selecting it again would pop it).
bool selectWideTab(int index)
{
    MainTabShellController *controller = shell();
    // Returns false on a narrow layout or without the shell, so the callers push the route
    // instead.
    if (!controller || !controller->isWide())
        return false;
    if (controller->currentIndex() != index)
        controller->setIndex(index);
    return true;
}

struct OpenRoundOnTeams
{
    QVariantMap arguments;

    void operator()() const
    {
        // Id 6 is the Teams tab (index 5).
        Navigator *teams = NavigationService::navigatorFor(6);
        if (!teams)
            return;
        // The Teams stack is reset to its first page before the round is pushed.
        teams->popToFirst();
        teams->pushNamed(routes::teamPairing, arguments);
    }
};

} // namespace

void NavigationService::openSettings()
{
    // On a wide layout this selects the Settings tab (index 4); otherwise the settings route is
    // pushed onto the current tab.
    if (!selectWideTab(4))
        toNamed(routes::settings);
}

void NavigationService::openTeamPairings()
{
    if (!selectWideTab(5))
        toNamed(routes::teamPairings);
}

void NavigationService::openTeamRound(const QString &eventId, std::optional<QString> roundId,
                                      std::optional<QString> show)
{
    QVariantMap arguments{{QStringLiteral("eventId"), eventId}};
    if (roundId)
        arguments.insert(QStringLiteral("roundId"), *roundId);
    if (show)
        arguments.insert(QStringLiteral("show"), *show);
    MainTabShellController *controller = shell();
    if (!controller) {
        toNamed(routes::teamPairing, Options{arguments});
        return;
    }
    if (selectWideTab(5)) {
        // Deferred one event-loop turn after the tab switch. If the Teams navigator is not found
        // then, nothing opens.
        QTimer::singleShot(0, &state().context, OpenRoundOnTeams{arguments});
        return;
    }
    // Narrow layout: the round opens on the Play tab, whose navigator id is 3 (index 2 plus 1),
    // passed explicitly below.
    if (controller->currentIndex() != 2)
        controller->setIndex(2);
    toNamed(routes::teamPairing, Options{arguments, 3});
}

RouteResult NavigationService::openTeamEventStats(const QString &eventId)
{
    return toNamed(routes::teamEventStats,
                   Options{QVariantMap{{QStringLiteral("eventId"), eventId}}});
}

bool NavigationService::isSafeForDataApply()
{
    // A missing Build navigator counts as unsafe. Missing Settings, roster-view or sync services
    // are ignored.
    Navigator *build = navigatorFor(1);
    if (!build || build->canPop())
        return false;
    // Id 5 is the Settings tab (index 4); pushed pages there also block the apply.
    if (Navigator *settings = navigatorFor(5); settings && settings->canPop())
        return false;
    if (const auto *view = Services::tryFind<RosterViewStatus>(); view && view->isOpen())
        return false;
    if (Navigator *root = navigatorFor(std::nullopt); root && root->hasOpenDialog())
        return false;
    if (const auto *sync = Services::tryFind<ListSyncActivity>(); sync && sync->isSyncing())
        return false;
    const std::optional<AppLifecycleState> lifecycle = state().lifecycle;
    // Safe only when resumed, or when no lifecycle state has been seen yet.
    return !lifecycle || *lifecycle == AppLifecycleState::Resumed;
}

bool NavigationService::canUseFallbackForRoute(const QString &route)
{
    // Only the two roster routes can fall back on the controller's army list.
    if (route != routes::editRoster && route != routes::viewRoster)
        return false;
    try {
        const auto *controller = Services::tryFind<AppControllerLink>();
        const std::optional<QString> name =
            controller ? controller->validArmyListName() : std::nullopt;
        if (name) {
            LoggingService::debug([name] {
                return QStringLiteral("FALLBACK CHECK - Controller has valid armyList: ") + *name;
            });
            return true;
        }
        LoggingService::debug([] {
            return QStringLiteral("FALLBACK CHECK - Controller armyList is invalid or not available");
        });
        return false;
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("Error checking fallback for route %1: ").arg(route),
                              error);
        return false;
    }
}

QCoro::Task<bool> NavigationService::mathhammerHasPersistentData()
{
    bool valid = false;
    try {
        std::optional<Json> data;
        if (auto *storage = Services::tryFind<SecureStorageService>())
            data = co_await storage->loadMathhammerData();
        // Valid only with a non-empty weaponProfiles array and a selection object. Example:
        // {"weaponProfiles": [], "selection": {}} is not valid.
        if (data && data->is_object()) {
            const Json profiles = data->value("weaponProfiles", Json());
            const Json selection = data->value("selection", Json());
            valid = profiles.is_array() && !profiles.empty() && selection.is_object();
        }
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("Error checking MathHammer persistent data: "), error);
        // On an error the result is false, and neither debug line is logged.
        co_return valid;
    }
    if (valid)
        logDebug(QStringLiteral("MATHHAMMER PERSISTENT DATA CHECK - Found valid persistent data"));
    else
        logDebug(QStringLiteral("MATHHAMMER PERSISTENT DATA CHECK - No valid persistent data found"));
    co_return valid;
}

// Checks only the mathhammer and roster routes on the selected tab; any other route passes. A
// view-roster screen with an open roster view passes, then the controller fallback, then
// MathHammer's stored data. Failing all three sends the app home.
QCoro::Task<> NavigationService::checkNavigationSafety()
{
    try {
        const QString name = currentRouteName(nestedIdIfInShell());
        logDebug(QStringLiteral("NAVIGATION SAFETY CHECK - Current route: ") + name);
        const auto *view = Services::tryFind<RosterViewStatus>();
        if (name == routes::viewRoster && view && view->isOpen())
            co_return;
        if (name != routes::mathhammer && name != routes::viewRoster && name != routes::editRoster)
            co_return;
        logDebug(QStringLiteral("NAVIGATION SAFETY CHECK - Arguments: null"));
        if (canUseFallbackForRoute(name)) {
            LoggingService::info(QStringLiteral("Navigation safety: Using fallback for ") + name
                                 + QStringLiteral(" (controller has valid data)"));
            co_return;
        }
        if (name == routes::mathhammer) {
            const bool persistent = co_await mathhammerHasPersistentData();
            if (persistent) {
                LoggingService::info(QStringLiteral("Navigation safety: MathHammer missing "
                                                    "arguments but has persistent data, allowing "
                                                    "to continue"));
                co_return;
            }
        }
        LoggingService::warning(QStringLiteral("Navigation safety: Missing arguments for ") + name
                                + QStringLiteral(", redirecting to home"));
        // In the shell, home gets no nested id, so rootPushBlocked resets the current tab and
        // selects Build. Outside the shell, the root is cleared to its first page and home is
        // pushed.
        offAllNamed(routes::home);
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("Navigation safety check failed: "), error);
    }
}

} // namespace kestrine
