#pragma once

#include "reference/catalogue_reference_faction.h"
#include "reference/catalogue_reference_provider.h"
#include "reference/shared_run.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace kestrine {

using CatalogueSystemPtr = std::shared_ptr<const CatalogueReferenceSystem>;
using CatalogueFactionPtr = std::shared_ptr<const CatalogueFaction>;

// What one provider has loaded. Loads in flight hold it, so they may outlive the provider.
struct CatalogueReferenceProvider::State
{
    QString systemId;
    std::shared_ptr<SharedRun<CatalogueSystemPtr>> system;
    bool hasCoreRules = false;
    std::optional<QStringList> factionNames;
    // A null faction stands for one that did not load; it stays null.
    QHash<QString, std::shared_ptr<SharedRun<CatalogueFactionPtr>>> factions;
    std::shared_ptr<SharedRun<std::shared_ptr<const CatalogueTermSummaries>>> termSummaries;
    std::shared_ptr<const CatalogueTermSummaries> loadedTermSummaries;
};

namespace CatalogueReferenceLoads {

// The system record, loaded once.
QCoro::Task<CatalogueSystemPtr> system(std::shared_ptr<CatalogueReferenceProvider::State> state);
// One "[CatalogueReference] <operation>: <error>" warning.
void logFailure(const char *operation, const std::exception &error);

} // namespace CatalogueReferenceLoads

} // namespace kestrine
