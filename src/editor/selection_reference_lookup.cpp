/*
 * Answers whether a list's game system has reference data or a dice calculator by looking up the
 * game profile for the list's system id.
 */
#include "editor/selection_reference_lookup.h"

#include "gamedata/game_profile.h"

namespace kestrine {

bool listHasReference(const ArmyList &list)
{
    const GameProfile profile = GameProfiles::forSystemId(list.gameSystemId);
    switch (profile.referenceKind) {
    case ReferenceKind::ostrel:
    case ReferenceKind::dump40k:
        return true;
    // An empty system id gives false here.
    case ReferenceKind::catalogueDerived:
        return !list.gameSystemId.isEmpty();
    case ReferenceKind::none:
        break;
    }
    return false;
}

bool listHasDiceCalculator(const ArmyList &list)
{
    return GameProfiles::forSystemId(list.gameSystemId).damageCalcKind != DamageCalcKind::none;
}

} // namespace kestrine
