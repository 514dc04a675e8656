#include "editor/ui/selection_editor_route.h"

#include "editor/ui/selection_editor_screen.h"

#include "app/app_controller.h"
#include "foundation/services.h"
#include "shell/route_names.h"
#include "shell/ui/route_pages.h"

namespace kestrine {

void registerSelectionEditorRoute()
{
    RoutePages::provide(routes::editSelection, [](const RouteRequest &request) -> QWidget * {
        AppController *app = Services::tryFind<AppController>();
        if (!app)
            return nullptr;
        const auto placement = request.inTab() ? EditSelectionScreen::Placement::Pane : EditSelectionScreen::Placement::Page;
        return new EditSelectionScreen(*app, placement, app->armyList().value());
    });
}

} // namespace kestrine
