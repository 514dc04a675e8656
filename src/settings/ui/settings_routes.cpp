/*
 * Registers the settings and about pages with the route table. Before that, it makes sure the
 * service registry holds a URL opener and a feedback service.
 */
#include "settings/ui/settings_routes.h"

#include "settings/feedback_service.h"
#include "settings/ui/about_screen.h"
#include "settings/ui/outside_pages.h"
#include "settings/ui/settings_screen.h"

#include "foundation/services.h"
#include "foundation/ui/desktop_url_opener.h"
#include "shell/route_names.h"
#include "shell/ui/route_pages.h"

namespace kestrine {

void registerSettingsRoutes()
{
    // Each service is added only when none is registered yet, so an existing one is kept and a
    // second call adds nothing.
    if (!Services::has<UrlOpener>())
        Services::add<UrlOpener>(std::make_shared<DesktopUrlOpener>());
    if (!Services::has<FeedbackService>())
        Services::add<FeedbackService>(FeedbackService::fromEnvironment());
    RoutePages::provide(routes::settings, [](const RouteRequest &) { return new SettingsScreen; });
    RoutePages::provide(routes::about, [](const RouteRequest &) { return new AboutScreen; });
}

} // namespace kestrine
