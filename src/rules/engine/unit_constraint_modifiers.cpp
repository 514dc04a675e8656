/*
 * Memoises, per unit address, the constraint modifiers the rules host collects. One collection is
 * made with no exclusion, and one for each excluded entry id asked for. Only the first call for a
 * unit or exclusion reaches the host.
 */
#include "rules/engine/unit_constraint_modifiers.h"

#include "rules/engine/rules_host.h"

namespace kestrine {

SharedList<Modifier> UnitConstraintModifiers::forUnit(const Selection &unit,
                                                     const std::optional<QString> &excludedEntryId)
{
    // Keyed by address, so the cache relies on each Selection staying alive and unchanged while
    // this object is used.
    auto found = _units.find(&unit);
    if (found == _units.end()) {
        Remembered remembered;
        remembered.all = rulesHost().collectUnitConstraintModifiers(unit, std::nullopt);
        remembered.any = !remembered.all->empty();
        found = _units.insert(&unit, std::move(remembered));
    }
    // A unit whose unexcluded collection is empty gets an empty result for every exclusion, with
    // no further call to the host.
    if (!found->any)
        return {};
    if (!excludedEntryId)
        return *found->all;
    // Each excluded id is collected at most once per unit.
    auto byExcluded = found->byExcluded.find(*excludedEntryId);
    if (byExcluded == found->byExcluded.end())
        byExcluded = found->byExcluded.insert(*excludedEntryId,
                                              rulesHost().collectUnitConstraintModifiers(unit, excludedEntryId));
    return *byExcluded;
}

} // namespace kestrine
