/*
 * A Navigator for tests that registers itself under the root navigator key for as long as it
 * exists. It records every pushNamed call with its arguments and keeps a route stack that starts
 * at "/". pop shrinks the stack but never below that first entry, every route counts as known, and
 * each push returns a pending result.
 */
#pragma once

#include "shell/navigation_service.h"
#include "shell/navigator.h"

#include <QStringList>
#include <QVariant>

#include <utility>
#include <vector>

namespace kestrine::test {

// The window's root navigator for a test: records every push and pretends to show it.
class PushRecordingNavigator final : public Navigator
{
public:
    // Attaching in the constructor and detaching in the destructor tie the registration to the
    // object's lifetime.
    PushRecordingNavigator() { NavigationService::rootNavigatorKey()->attach(this); }
    ~PushRecordingNavigator() override { NavigationService::rootNavigatorKey()->detach(this); }

    int navigatorId() const override { return 0; }
    RouteResult pushNamed(const QString &name, const QVariant &arguments) override
    {
        pushes.emplace_back(name, arguments);
        routes.append(name);
        return RouteResult::pending();
    }
    bool canPop() const override { return routes.size() > 1; }
    void pop(std::optional<QVariant>) override
    {
        // Popping at the root does nothing, so "/" always stays.
        if (routes.size() > 1)
            routes.removeLast();
    }
    QStringList routeNames() const override { return routes; }
    bool knowsRoute(const QString &) const override { return true; }
    QString enclosingRouteName() const override { return QStringLiteral("unknown"); }

    QStringList routes{QStringLiteral("/")};
    // The pushes in order, with their arguments, for tests to assert on; routes holds only the
    // names.
    std::vector<std::pair<QString, QVariant>> pushes;
};

} // namespace kestrine::test
