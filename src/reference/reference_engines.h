#pragma once

#include "app/app_services.h"
#include "data_updates/data_update_services.h"
#include "reference/dump40k_reference_service.h"

#include <memory>

namespace kestrine {

// The two table engines of the process, created on first use, as the providers of their editions
// and as the refresher that the game-data sweep calls.
class ReferenceEngines final : public ReferenceProviders, public EditionReferenceRefresher
{
public:
    explicit ReferenceEngines(OstrelSettings ostrel = {}, MakerApiSettings maker = {});

    [[nodiscard]] std::shared_ptr<StratagemService> tenthEdition();
    [[nodiscard]] std::shared_ptr<Dump40kReferenceService> eleventhEdition();

    // "wh40k-10e" and "wh40k-11e" answer their engines; other editions none.
    std::shared_ptr<ReferenceDataProvider> providerFor(const QString &editionId) override;

    QCoro::Task<std::shared_ptr<const Json>> fetchAndProcess10thEdition() override;
    QCoro::Task<bool> check11thEditionUpdate() override;
    QCoro::Task<bool> check10thEditionVersion() override;

private:
    OstrelSettings _ostrel;
    MakerApiSettings _maker;
    std::shared_ptr<StratagemService> _tenth;
    std::shared_ptr<Dump40kReferenceService> _eleventh;
};

} // namespace kestrine
