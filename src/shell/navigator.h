#pragma once

#include "shell/route_result.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>

class QObject;

namespace kestrine {

// What the navigation service needs of one page stack: the window's root navigator (id 0) or the
// navigator of a tab (ids 1 to 6). The widget side implements it.
class Navigator
{
public:
    virtual ~Navigator() = default;

    [[nodiscard]] virtual int navigatorId() const = 0;
    // Pushes the named route; the result completes when the route is popped. A name the
    // navigator's route table builds no page for pushes nothing and completes at once with none.
    virtual RouteResult pushNamed(const QString &name, const QVariant &arguments) = 0;
    // True while it holds more than one route.
    [[nodiscard]] virtual bool canPop() const = 0;
    // Pops the top route, completing its result with the value; nothing at the first route.
    virtual void pop(std::optional<QVariant> result = std::nullopt) = 0;
    // Route names from the first to the top.
    [[nodiscard]] virtual QStringList routeNames() const = 0;
    // Whether the navigator's route table has the name.
    [[nodiscard]] virtual bool knowsRoute(const QString &name) const = 0;
    // The name of the route of the navigator that encloses this one; "unknown" when there is none.
    [[nodiscard]] virtual QString enclosingRouteName() const = 0;

    // The root navigator's pop-ups: modal dialogs and sheets over the window.
    [[nodiscard]] virtual bool hasOpenDialog() const { return false; }
    virtual void closeDialogs() {}
    // Shows a dialog the user cannot dismiss; deleting the returned object removes it.
    virtual QObject *openWaitingDialog(const QString &text)
    {
        Q_UNUSED(text);
        return nullptr;
    }

    [[nodiscard]] QString topRouteName() const
    {
        const QStringList names = routeNames();
        return names.isEmpty() ? QString() : names.last();
    }
    void popToFirst()
    {
        while (canPop())
            pop();
    }
};

// Names one navigator; the navigator attaches itself while it exists, so state() is null while it
// is not built.
class NavigatorSlot final
{
public:
    [[nodiscard]] Navigator *state() const { return _navigator; }
    void attach(Navigator *navigator) { _navigator = navigator; }
    void detach(const Navigator *navigator)
    {
        if (_navigator == navigator)
            _navigator = nullptr;
    }

private:
    Navigator *_navigator = nullptr;
};

using NavigatorKey = std::shared_ptr<NavigatorSlot>;

[[nodiscard]] inline NavigatorKey makeNavigatorKey()
{
    return std::make_shared<NavigatorSlot>();
}

} // namespace kestrine
