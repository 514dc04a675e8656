#pragma once

#include "rules/headless_rules_host.h"
#include "rules/installed_catalogue_service.h"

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

} // namespace kestrine::test
