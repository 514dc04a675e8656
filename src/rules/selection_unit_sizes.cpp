/*
 * Gives SelectionUnitSizes two entry points, and each passes the unit straight on to another
 * routine: size-model group reconciliation gets every argument unchanged, and the automatic-count
 * reconciler gets the unit.
 */
#include "rules/selection_unit_sizes.h"

#include "rules/automatic_count_reconciler.h"
#include "rules/unit_size_reconciliation.h"

namespace kestrine {

void SelectionUnitSizes::reconcileSizeModelGroups(Selection &unit, const SelectionEntry &entry,
                                                  const QSet<QString> &sizeControlledConstraintIds,
                                                  bool sizeSelectionChanged)
{
    kestrine::reconcileSizeModelGroups(unit, entry, sizeControlledConstraintIds, sizeSelectionChanged);
}

void SelectionUnitSizes::reconcileAutomaticCounts(Selection &unit)
{
    AutomaticCountReconciler::reconcile(unit);
}

} // namespace kestrine
