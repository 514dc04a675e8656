#include "editor/ui/selection_editor_route.h"

#include "editor/ui/selection_editor_screen.h"

#include "app/app_controller.h"
#include "foundation/services.h"
#include "shell/route_names.h"
#include "shell/ui/route_pages.h"

#include <QVariantMap>

namespace kestrine {
namespace {

// An ArmyList, or a map whose "armyList" holds one; anything else gives none.
ArmyListPtr listArgument(const QVariant &arguments)
{
    if (arguments.canConvert<ArmyListPtr>())
        return arguments.value<ArmyListPtr>();
    if (arguments.typeId() == QMetaType::QVariantMap) {
        const QVariant value = arguments.toMap().value(QStringLiteral("armyList"));
        if (value.canConvert<ArmyListPtr>())
            return value.value<ArmyListPtr>();
    }
    return nullptr;
}

} // namespace

void registerSelectionEditorRoute()
{
    RoutePages::provide(routes::editSelection, [](const RouteRequest &request) -> QWidget * {
        AppController *app = Services::tryFind<AppController>();
        if (!app)
            return nullptr;
        const auto placement = request.inTab() ? EditSelectionScreen::Placement::Pane : EditSelectionScreen::Placement::Page;
        return new EditSelectionScreen(*app, placement, listArgument(request.arguments));
    });
}

} // namespace kestrine
