#include "rules/rules_host_services.h"

#include "rules/association_attachments.h"
#include "rules/installed_catalogue_service.h"
#include "rules/roster_constraints_service.h"
#include "rules/selection_unit_sizes.h"

namespace kestrine {

RulesHostServices &RulesHostServices::fillDefaults()
{
    if (!catalogue)
        catalogue = std::make_unique<InstalledCatalogueService>();
    if (!constraints)
        constraints = std::make_unique<RosterConstraintsService>();
    if (!unitSizes)
        unitSizes = std::make_unique<SelectionUnitSizes>();
    if (!attachments)
        attachments = std::make_unique<AssociationAttachments>();
    return *this;
}

} // namespace kestrine
