/*
 * Adds page factories for the roster edit and roster create routes next to the selection editor's
 * route; each factory looks up the app controller when the route is requested and returns no page
 * if no controller is registered.
 */
#include "editor/ui/editor_routes.h"

#include "editor/ui/create_roster_screen.h"
#include "editor/ui/edit_roster_screen.h"
#include "editor/ui/selection_editor_route.h"

#include "app/app_controller.h"
#include "foundation/services.h"
#include "shell/route_names.h"
#include "shell/ui/mobile_navigation_guard.h"
#include "shell/ui/route_pages.h"

namespace kestrine {

void registerEditorRoutes()
{
    registerSelectionEditorRoute();
    RoutePages::provide(routes::editRoster, [](const RouteRequest &request) -> QWidget * {
        auto controller = Services::tryFind<AppController>();
        if (!controller)
            return nullptr;
        auto *screen = new EditRosterScreen(*controller, request.arguments);
        // Loading is started without being awaited, so the page is returned at once; the empty
        // callback is tied to the screen's lifetime.
        QCoro::connect(screen->load(), screen, [] {});
        return EditRosterScreen::guarded(screen);
    });
    RoutePages::provide(routes::createRoster, [](const RouteRequest &) -> QWidget * {
        auto controller = Services::tryFind<AppController>();
        return controller ? CreateRosterScreen::guarded(new CreateRosterScreen(*controller)) : nullptr;
    });
}

} // namespace kestrine
