#pragma once

#include "rules/headless_rules_host.h"
#include "gamedata/installed_catalogue_service.h"
#include "rules/engine/rules_engine.h"
#include "support/task_runner.h"

#include <memory>

namespace kestrine::test {

// Headless host services whose catalogue loader reads the shared real data, where each edition's
// folder ("wh40k-10e", "wh40k-11e") stands for an installed system.
inline HeadlessRulesHost::Services sharedDataServices()
{
    HeadlessRulesHost::Services services;
    services.catalogue = std::make_unique<InstalledCatalogueService>(
        InstalledCatalogueService::Options{QStringLiteral(KESTRINE_SHARED_DATA_DIR), nullptr});
    return services;
}

// The file name of the 10th-edition Space Marines catalogue.
inline const QString kSpaceMarinesFile = QStringLiteral("Imperium - Space Marines");

// Loads the 10th-edition game system, its catalogue names and the Space Marines catalogue into a
// host built on sharedDataServices(), then builds its shared-entry index. `wait` runs one loading
// task to its end (test::runTask in tests, QCoro::waitFor in benchmarks).
template <typename Wait> void loadSpaceMarines(HeadlessRulesHost &host, Wait wait)
{
    const QString system = QStringLiteral("wh40k-10e");
    wait(host.loadGameSystem(system));
    wait(host.loadCatalogues(system));
    wait(host.loadCatalogue(system, kSpaceMarinesFile));
    host.rules().populateSharedSelectionEntries(true);
}

// loadSpaceMarines on the current event loop, for tests.
inline void loadSpaceMarines(HeadlessRulesHost &host)
{
    loadSpaceMarines(host, [](auto task) { runTask(std::move(task)); });
}

} // namespace kestrine::test
