/*
 * Forwards the rules host's unit-size repair calls to the free function reconcileSizeModelGroups
 * and to AutomaticCountReconciler, keeping the UnitSizeServices interface apart from their code.
 */
#include "rules/picks/selection_unit_sizes.h"

#include "rules/picks/automatic_count_reconciler.h"
#include "rules/picks/unit_size_reconciliation.h"

namespace kestrine {

void SelectionUnitSizes::reconcileSizeModelGroups(Selection &unit, const SelectionEntry &entry,
                                                  const QSet<QString> &sizeControlledConstraintIds,
                                                  bool sizeSelectionChanged)
{
    // Namespace-qualified so the call reaches the free function and not this member of the same
    // name.
    kestrine::reconcileSizeModelGroups(unit, entry, sizeControlledConstraintIds, sizeSelectionChanged);
}

void SelectionUnitSizes::reconcileAutomaticCounts(Selection &unit)
{
    AutomaticCountReconciler::reconcile(unit);
}

} // namespace kestrine
