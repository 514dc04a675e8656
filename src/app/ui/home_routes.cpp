#include "app/ui/home_routes.h"

#include "app/ui/home_screen.h"

#include "app/app_controller.h"
#include "shell/route_names.h"
#include "shell/ui/placeholder_page.h"
#include "shell/ui/route_pages.h"

#include "foundation/services.h"

namespace kestrine {

namespace {

QWidget *buildHome(const RouteRequest &request)
{
    AppController *controller = Services::tryFind<AppController>();
    if (!controller)
        return new PlaceholderPage(request.name);
    return new HomeScreen(*controller);
}

} // namespace

void registerHomeRoutes()
{
    RoutePages::provide(routes::homeScreen, buildHome);
}

} // namespace kestrine
