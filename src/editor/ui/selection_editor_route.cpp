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

EditSelectionScreen *makeSelectionEditor(AppController &app, EditSelectionScreen::Placement placement,
                                         const QVariant &arguments)
{
    return new EditSelectionScreen(app, placement, listArgument(arguments));
}

void registerSelectionEditorRoute()
{
    RoutePages::provide(routes::editSelection, [](const RouteRequest &request) -> QWidget * {
        AppController *app = Services::tryFind<AppController>();
        if (!app)
            return nullptr;
        // Pushed in a tab's navigator too (a narrow window): a page that the user can leave.
        return makeSelectionEditor(*app, EditSelectionScreen::Placement::Page, request.arguments);
    });
}

} // namespace kestrine
