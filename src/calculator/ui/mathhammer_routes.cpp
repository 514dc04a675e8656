/*
 * Registers the mathhammer route so that each request for it opens a new calculator page built
 * from the request's arguments.
 */
#include "calculator/ui/mathhammer_routes.h"

#include "calculator/ui/mathhammer_screen.h"

#include "shell/route_names.h"
#include "shell/route_table.h"
#include "shell/ui/route_pages.h"

namespace kestrine {

void registerMathhammerRoutes()
{
    RoutePages::provide(routes::mathhammer,
                        [](const RouteRequest &request) -> QWidget * { return new MathhammerScreen(request.arguments); });
}

} // namespace kestrine
