/*
 * Registers the shell's own route builders and assembles the window's content. RootView wraps the
 * root NavigatorView in a shortcut scope. The scope's handler pops the navigator on the back
 * shortcut or on a bare Escape. A message bar overlay is parented to the view. The navigator
 * starts on the home route, which installShellPages maps to the tab shell.
 */
#include "shell/ui/root_view.h"

#include "foundation/ui/message_bar_overlay.h"
#include "shell/navigation_service.h"
#include "shell/route_names.h"
#include "shell/ui/home_screen_wrapper.h"
#include "shell/ui/main_tab_shell.h"
#include "shell/ui/navigator_view.h"
#include "shell/ui/route_pages.h"
#include "uikit/app_shortcuts.h"

#include <QKeyEvent>
#include <QVBoxLayout>

namespace kestrine {

void installShellPages()
{
    RoutePages::provide(routes::home, [](const RouteRequest &) { return new MainTabShell; });
    RoutePages::provide(routes::buildRoot, [](const RouteRequest &) { return buildTabRoot(); });
}

RootView::RootView(QWidget *parent)
    : QWidget(parent)
    , _navigator(nullptr)
{
    setObjectName(QStringLiteral("rootView"));
    setWindowTitle(QStringLiteral("Kestrine"));
    NavigationService::trackLifecycle();
    auto *scope = new AppShortcutScope(
        [this](const QKeyEvent &event) {
            // Only a bare Escape counts; Escape with any modifier is not treated as back.
            const bool back = matchesShortcut(event, appBackShortcut())
                              || (event.key() == Qt::Key_Escape
                                  && event.modifiers() == Qt::NoModifier);
            // Returning false leaves the key unconsumed when it is not a back key or nothing can
            // be popped; _navigator is read only at key time, after the constructor assigns it
            // below.
            if (!back || !_navigator->canPop())
                return false;
            _navigator->pop();
            return true;
        },
        this);
    // The navigator is parented to the scope and fills it through the margin-free layout that
    // follows.
    _navigator = new NavigatorView(NavigationService::rootNavigatorKey(), 0, routes::home, scope);
    auto *scopeLayout = new QVBoxLayout(scope);
    scopeLayout->setContentsMargins(0, 0, 0, 0);
    scopeLayout->addWidget(_navigator);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scope);
    // The overlay is not added to either layout; the view owns it through Qt parenting.
    new MessageBarOverlay(this);
}

} // namespace kestrine
