#pragma once

#include "shell/network_startup.h"

#include <QList>

namespace kestrine {

// Registers, after the application controller and in their start-up order, the long-lived
// services of subsystems this program does not hold yet: local stand-ins that keep no game, link
// nothing and talk to no server. A type already registered keeps its instance. Then starts the
// reload of the tracked game, followed by the restore of its live game, and hangs the layout-image
// refresh on the reference data's version check.
void registerLocalCoreServices();

// The network step's services in their order, the account service first; each registered only
// while its type is not. The services without their subsystem are local stand-ins.
[[nodiscard]] QList<NetworkRegistration> networkServiceRegistrations();

// Runs after every pass of the network step's registrations: asks the registered picture service
// to keep the pictures on the device.
void keepPicturesInstalled();

} // namespace kestrine
