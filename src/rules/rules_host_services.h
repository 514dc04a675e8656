#pragma once

#include "rules/engine/attachment_services.h"
#include "gamedata/catalogue_service.h"
#include "rules/engine/constraints_service.h"
#include "rules/engine/unit_size_services.h"

#include <memory>

namespace kestrine {

// The services a rules host evaluates rosters with.
struct RulesHostServices
{
    std::unique_ptr<CatalogueService> catalogue;
    std::unique_ptr<ConstraintsService> constraints;
    std::unique_ptr<UnitSizeServices> unitSizes;
    std::unique_ptr<AttachmentServices> attachments;

    // Fills the absent ones with the installed catalogue reader, the roster constraints service,
    // the unit-size repairs of the selections and the association attachments.
    RulesHostServices &fillDefaults();
};

} // namespace kestrine
