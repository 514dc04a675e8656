/*
 * Adapts the application controller to the shell's AppControllerLink interface through a
 * reference, so the controller must outlive the link. Each method forwards a read or a call,
 * adding checks for an unusable roster and for arguments of the wrong type.
 */
#include "startup/app_controller_link.h"

#include "app/app_controller.h"
#include "foundation/background_task.h"
#include "foundation/logging_service.h"

namespace kestrine {

AppControllerShellLink::AppControllerShellLink(AppController &controller)
    : _controller(controller)
{
}

const Rx<bool> &AppControllerShellLink::isDataReady() const
{
    return _controller.isDataReady;
}

std::optional<QString> AppControllerShellLink::validArmyListName() const
{
    // The roster is read from the controller at call time, so the answer reflects the current
    // roster.
    const std::shared_ptr<ArmyList> list = _controller.armyList().value();
    // A roster missing either its id or its name counts as no roster.
    if (!list || list->id.isEmpty() || list->name.isEmpty())
        return std::nullopt;
    return list->name;
}

void AppControllerShellLink::loadArmyList(const QVariant &armyList)
{
    // The stored type must be exactly ArmyListPtr; any other type, even a convertible one, logs a
    // warning and loads nothing.
    if (armyList.metaType() != QMetaType::fromType<ArmyListPtr>()) {
        LoggingService::warning(QStringLiteral("loadArmyList: the route arguments hold no roster"));
        return;
    }
    // A null pointer of the right type is ignored without a warning.
    if (ArmyListPtr list = armyList.value<ArmyListPtr>())
        _controller.loadArmyList(list);
}

void AppControllerShellLink::onConnectivityRestored()
{
    // The controller's task is started without being awaited here, under the given label.
    startInBackground(_controller.onConnectivityRestored(),
                      QStringLiteral("AppController.onConnectivityRestored"));
}

} // namespace kestrine
