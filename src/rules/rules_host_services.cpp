/*
 * Fills each service slot that is still empty with its default implementation and leaves slots
 * already set untouched, so a host can set some services before calling it.
 */
#include "rules/rules_host_services.h"

#include "rules/attachments/association_attachments.h"
#include "gamedata/installed_catalogue_service.h"
#include "rules/validation/roster_constraints_service.h"
#include "rules/picks/selection_unit_sizes.h"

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
    // Returns the same object so the call can be chained.
    return *this;
}

} // namespace kestrine
