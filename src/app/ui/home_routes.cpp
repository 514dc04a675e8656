/*
 * Registers the home screen route, which builds a HomeScreen wrapped in a navigation guard, or a
 * placeholder page when no AppController is registered.
 */
#include "app/ui/home_routes.h"

#include "app/ui/home_screen.h"

#include "app/app_controller.h"
#include "shell/route_names.h"
#include "shell/ui/mobile_navigation_guard.h"
#include "shell/ui/placeholder_page.h"
#include "shell/ui/route_pages.h"

#include "foundation/services.h"

namespace kestrine {

namespace {

QWidget *buildHome(const RouteRequest &request)
{
    AppController *controller = Services::tryFind<AppController>();
    // The placeholder is named after the requested route, so the route still opens.
    if (!controller)
        return new PlaceholderPage(request.name);
    // The home screen is a tab's root: back never leaves it.
    return new MobileNavigationGuard(new HomeScreen(*controller), {}, routes::homeScreen,
                                     [] { return false; });
}

} // namespace

void registerHomeRoutes()
{
    // The builder runs on each request, so the AppController lookup happens when the page is
    // built, not when it is registered.
    RoutePages::provide(routes::homeScreen, buildHome);
}

} // namespace kestrine
