#include "startup/reference_services.h"

#include "editor/selection_reference_lookup.h"
#include "foundation/services.h"
#include "reference/catalogue_reference_invalidation.h"
#include "reference/reference_game_pick.h"
#include "reference/reference_matching.h"
#include "reference/reference_search.h"

namespace kestrine {

namespace {

// The selection editor's reference actions, answered by the roster-to-reference matcher.
class MatchedSelectionReference final : public SelectionReferenceLookup
{
public:
    QCoro::Task<std::optional<QVariant>> findMatchingUnit(QString unitName, QString catalogue, QString entryId,
                                                          QStringList libraries) override
    {
        std::optional<QVariant> argument;
        ReferenceService matcher;
        const std::optional<Unit> unit = co_await matcher.findMatchingUnit(unitName, catalogue, entryId, libraries);
        if (unit)
            argument = QVariant::fromValue(*unit);
        co_return argument;
    }
    QCoro::Task<std::optional<QString>> findMatchingDetachmentName(QString detachmentName) override
    {
        ReferenceService matcher;
        std::optional<QString> name = co_await matcher.findMatchingDetachmentName(detachmentName);
        co_return name;
    }
};

template <typename Interface> void addOnce(std::shared_ptr<Interface> service)
{
    if (!Services::has<Interface>())
        Services::add<Interface>(std::move(service));
}

} // namespace

void registerReferenceServices()
{
    registerReferenceUnitConversion();
    addOnce<ReferenceGameSelection>(std::make_shared<ReferenceGamePick>());
    if (!Services::has<ReferenceSearch>()) {
        auto search = std::make_shared<ReferenceSearch>();
        Services::add(search);
        Services::add<ReferenceSearchService>(search);
    }
    if (!Services::has<CatalogueReferenceProviderFactory>()) {
        auto providers = std::make_shared<CatalogueReferenceProviders>();
        Services::add<CatalogueReferenceProviderFactory>(providers);
        auto invalidation = std::make_shared<CatalogueReferenceInvalidation>(providers);
        addOnce<InstalledSystemsListener>(invalidation);
        addOnce<GameDataChangeListener>(invalidation);
    }
    addOnce<SelectionReferenceLookup>(std::make_shared<MatchedSelectionReference>());
}

} // namespace kestrine
