/*
 * Holds a copy of a viewer's data and a build context, and turns them into overlay JSON on
 * request. The constructor and update both copy the data and then drop its grouping caches.
 * contextFor wraps the controller in a QPointer, so each callback returns an empty value, no
 * headings or zero cost, once the controller is gone.
 */
#include "viewer/viewer_overlay_source.h"

#include "app/app_controller.h"

#include <QPointer>

namespace kestrine {

ViewerOverlaySource::ViewerOverlaySource(const ViewerData &data, OverlayBuildContext context)
    : _context(std::move(context))
{
    update(data);
}

OverlayBuildContext ViewerOverlaySource::contextFor(AppController &controller, ArmyListPtr routeList)
{
    const QPointer<AppController> app(&controller);
    OverlayBuildContext context;
    context.displayCategories = [app](const ArmyList &list) {
        return app ? app->displayCategoriesFor(&list) : CategoryHeadings();
    };
    context.selectionCost = [app](const Selection &selection) {
        return app ? app->calculateSelectionCost(selection) : 0;
    };
    context.controllerList = [app] { return app ? app->armyList().value() : ArmyListPtr(); };
    context.routeList = std::move(routeList);
    return context;
}

void ViewerOverlaySource::update(const ViewerData &data)
{
    _data = data;
    // The grouping caches belong to the viewer's panels; the state needs none of them.
    _data.grouping.clear();
}

Json ViewerOverlaySource::overlayState()
{
    return buildOverlayState(_data, _context).toJson();
}

} // namespace kestrine
