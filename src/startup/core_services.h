#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace kestrine {

class PlatformDialogs;
class SecureStore;

// What the core services get from the window side of the program.
struct CoreServiceInputs
{
    std::shared_ptr<PlatformDialogs> dialogs;
    // The backend of the secure storage (the desktop keychain in the application).
    std::shared_ptr<SecureStore> secureStore;
    // The palette's current theme and the change of it, for the "theme" preference.
    std::function<QString()> currentThemeName;
    std::function<void(const QString &)> applyTheme;
};

// Registers the long-lived services in their start-up order and starts the application
// controller. Services whose subsystem is not part of the program yet are local stand-ins in
// their places in the order.
QCoro::Task<> initializeCoreServices(CoreServiceInputs inputs);

} // namespace kestrine
