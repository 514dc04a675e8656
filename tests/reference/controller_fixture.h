/*
 * Builds an AppController for tests and registers it in the Services registry, first adding a
 * PlatformService and a GameSystemService only when the registry has none. The active and
 * installed game system ids are then set on the returned controller.
 */
#pragma once

#include "app/app_controller.h"
#include "data_updates/game_system_service.h"
#include "data_updates/github_service.h"
#include "foundation/platform_service.h"
#include "foundation/services.h"

#include <memory>

namespace kestrine::test {

// An application controller registered in the current registry, with what its construction
// needs; nothing is loaded.
inline std::shared_ptr<AppController> registerController(const QString &activeSystem,
                                                         const QStringList &installedSystems = {})
{
    // Existing registrations are kept, so a test can register its own services before calling
    // this.
    if (!Services::has<PlatformService>())
        Services::add(std::make_shared<PlatformService>(nullptr));
    if (!Services::has<GameSystemService>())
        Services::add(std::make_shared<GameSystemService>(std::make_shared<GitHubService>()));
    auto app = std::make_shared<AppController>();
    Services::add(app);
    app->activeGameSystemId.setValue(activeSystem);
    app->gameSystemIds.setValue(installedSystems);
    return app;
}

} // namespace kestrine::test
