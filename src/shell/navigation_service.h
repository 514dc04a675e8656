#pragma once

#include "shell/navigator.h"
#include "shell/route_result.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <qcoro/qcorotask.h>

#include <optional>

namespace kestrine {

// How toNamed pushes: arguments passed to the page unchanged, a navigator id (1 to 6) in place of
// the current tab's, no push when the route is already on top, and whether a pane may claim it.
struct NavigationOptions
{
    QVariant arguments;
    std::optional<int> id;
    bool preventDuplicates = false;
    bool allowPane = true;
};

// The one way screens move. Pushes go to the current tab's navigator inside the tab shell, to the
// navigator a caller names by id (1 to 6), or to the root navigator outside the shell; a split pane
// beside the current screen is offered the route first. While new game data is being applied,
// pushes are held (one per route name) and made afterwards. A root push of a route the root table
// lacks is refused, since it would mount a second tab shell. UI thread only; never throws except
// where a nested navigator's push fails.
class NavigationService final
{
public:
    NavigationService() = delete;

    using Options = NavigationOptions;

    static RouteResult toNamed(const QString &route, Options options = {});
    static RouteResult toNamed(const QString &route, QVariant arguments)
    {
        return toNamed(route, Options{std::move(arguments)});
    }
    // Empties the navigator, then pushes the route; never offered to a pane.
    static RouteResult offAllNamed(const QString &route, QVariant arguments = {},
                                   std::optional<int> id = std::nullopt);
    // offAllNamed of "/edit-roster" with the roster as arguments.
    static RouteResult offAndToNamed(QVariant armyList, std::optional<int> id = std::nullopt);
    // Pops the navigator (the current tab's unless given) after the current frame; never pops a
    // navigator's first route or the root navigator.
    static void back(std::optional<int> id = std::nullopt,
                     std::optional<QVariant> result = std::nullopt);
    static RouteResult toNamedWithValidation(QVariant arguments);
    static void closeDialog();
    static void goToAppHome();
    static void openSettings();
    static void openTeamPairings();
    static void openTeamRound(const QString &eventId, std::optional<QString> roundId = std::nullopt,
                              std::optional<QString> show = std::nullopt);
    static RouteResult openTeamEventStats(const QString &eventId);

    // The data-update gate's test for a quiet moment.
    [[nodiscard]] static bool isSafeForDataApply();
    // After a resume: leaves a screen whose arguments are gone for the home screen. Never throws.
    static QCoro::Task<> checkNavigationSafety();
    [[nodiscard]] static bool canUseFallbackForRoute(const QString &route);

    // The window's root navigator attaches itself here.
    [[nodiscard]] static const NavigatorKey &rootNavigatorKey();
    // The nested navigator of an id 1 to 6, or the root navigator without an id; null when absent.
    [[nodiscard]] static Navigator *navigatorFor(std::optional<int> id);
    // The current tab's navigator id inside the shell (none outside it and for "/").
    [[nodiscard]] static std::optional<int> nestedIdIfInShell(const QString &route = {});
    [[nodiscard]] static QStringList heldPushes();
    [[nodiscard]] static bool isBackInProgress();
    // Starts following the application's lifecycle state (idempotent).
    static void trackLifecycle();

private:
    static RouteResult afterDataUpdate(const QString &route, const QVariant &arguments,
                                       std::function<RouteResult()> resume);
    static RouteResult replaceAll(const QString &route, QVariant arguments, std::optional<int> id,
                                  const QString &logLine, const QString &failurePrefix);
    static bool rootPushBlocked(const QString &route);
    static bool isRegisteredRootRoute(const QString &route);
    static QString currentRouteName(std::optional<int> id);
    static QCoro::Task<bool> mathhammerHasPersistentData();
};

} // namespace kestrine
