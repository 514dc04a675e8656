/*
 * Registers the reference game choice and the reference search once each, keeping instances
 * already present; one ReferenceSearch object is registered under its own type and as
 * ReferenceSearchService.
 */
#include "startup/reference_services.h"

#include "foundation/services.h"
#include "reference/reference_game_pick.h"
#include "reference/reference_search.h"

namespace kestrine {

void registerReferenceServices()
{
    if (!Services::has<ReferenceGameSelection>())
        Services::add<ReferenceGameSelection>(std::make_shared<ReferenceGamePick>());
    if (!Services::has<ReferenceSearch>()) {
        auto search = std::make_shared<ReferenceSearch>();
        Services::add(search);
        Services::add<ReferenceSearchService>(search);
    }
}

} // namespace kestrine
