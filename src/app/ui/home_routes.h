#pragma once

namespace kestrine {

// Provides the home screen's routes; needs a registered AppController.
void registerHomeRoutes();

} // namespace kestrine
