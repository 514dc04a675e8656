/*
 * Orders detachment options as a three-way comparison that returns -1, 0 or 1.
 */
#include "rules/engine/option_order_utils.h"

namespace kestrine {

int compareDetachmentOptions(const QString &nameA, double valueA, const QString &nameB, double valueB)
{
    if (valueA != valueB)
        return valueA > valueB ? -1 : 1;
    const int folded = nameA.toLower().compare(nameB.toLower());
    if (folded != 0)
        return folded < 0 ? -1 : 1;
    // Only names that differ just in case reach here; "Alpha" sorts before "alpha" by code unit.
    const int plain = nameA.compare(nameB);
    return plain < 0 ? -1 : (plain > 0 ? 1 : 0);
}

} // namespace kestrine
