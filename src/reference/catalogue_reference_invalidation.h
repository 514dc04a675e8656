#pragma once

#include "data_updates/data_update_services.h"
#include "reference/catalogue_reference_provider.h"

#include <memory>

namespace kestrine {

// Drops catalogue-derived providers when the game-data updaters changed installed data: one
// system after its data changed, every system when the installed set changed.
class CatalogueReferenceInvalidation final : public InstalledSystemsListener, public GameDataChangeListener
{
public:
    explicit CatalogueReferenceInvalidation(std::shared_ptr<CatalogueReferenceProviders> providers)
        : _providers(std::move(providers))
    {
    }
    void installedSystemsChanged() override { _providers->invalidate(); }
    void gameDataChanged(const QString &systemDirectory) override { _providers->invalidate(systemDirectory); }

private:
    std::shared_ptr<CatalogueReferenceProviders> _providers;
};

} // namespace kestrine
