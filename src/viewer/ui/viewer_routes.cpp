/*
 * Registers the roster viewer page, and a status service the shell can ask whether a viewer is
 * open and locked. The status service is added only when none is registered yet. The page builder
 * needs an AppController from the service registry and returns no page without one. Each built
 * screen starts its work in the background. It is wrapped in a navigation guard that refuses to go
 * back while the screen is locked and shows a one-second message instead.
 */
#include "viewer/ui/viewer_routes.h"

#include "viewer/ui/view_roster_screen.h"

#include "app/app_controller.h"
#include "foundation/app_snackbar.h"
#include "foundation/background_task.h"
#include "foundation/services.h"
#include "shell/navigation_service.h"
#include "shell/route_names.h"
#include "shell/shell_links.h"
#include "shell/ui/mobile_navigation_guard.h"
#include "shell/ui/route_pages.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace kestrine {

namespace {

class OpenRosterView final : public RosterViewStatus
{
public:
    bool isOpen() const override { return ViewRosterScreen::openView() != nullptr; }
    bool isLocked() const override
    {
        const ViewRosterScreen *view = ViewRosterScreen::openView();
        return view && view->isLocked();
    }
};

QWidget *buildViewer(const RouteRequest &request)
{
    AppController *controller = Services::tryFind<AppController>();
    if (!controller)
        return nullptr;
    auto *screen = new ViewRosterScreen(*controller, request.arguments);
    startInBackground(screen->start(), u"ViewRosterScreen"_s);
    // A destroyed screen counts as unlocked, so it never blocks going back.
    QPointer<ViewRosterScreen> guarded(screen);
    return new MobileNavigationGuard(
        screen, [] { NavigationService::back(); }, routes::viewRoster,
        [guarded] { return !guarded || !guarded->isLocked(); },
        [] {
            MessageBar bar;
            bar.title = u"Screen Locked"_s;
            bar.message = u"Unlock to navigate back."_s;
            bar.duration = std::chrono::seconds(1);
            AppSnackbar::present(bar);
        });
}

} // namespace

void registerViewerRoutes()
{
    if (!Services::has<RosterViewStatus>())
        Services::add<RosterViewStatus>(std::make_shared<OpenRosterView>());
    RoutePages::provide(routes::viewRoster, buildViewer);
}

} // namespace kestrine
