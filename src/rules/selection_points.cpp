/*
 * Sums a selection's points of one cost type over the selection and all its descendants, rounding
 * only once at the end.
 */
#include "rules/selection_points.h"

#include "rules/roster_access.h"

#include <cmath>

namespace kestrine {

namespace {

// Uses the first cost of the type, times the selection's number; unreadable text adds zero. E.g. a
// cost of "15" with number 3 plus a child worth 10 gives 55.
double rawPoints(const Selection &selection, const QString &pointsTypeId)
{
    double total = 0;
    if (selection.costs) {
        for (const auto &cost : *selection.costs) {
            if (cost->typeId == pointsTypeId) {
                bool ok = false;
                const double value = cost->value.trimmed().toDouble(&ok);
                total += (ok ? value : 0) * double(selection.number);
                break;
            }
        }
    }
    for (const auto &child : roster::children(selection))
        total += rawPoints(*child, pointsTypeId);
    return total;
}

} // namespace

int selectionPoints(const Selection &selection, const QString &pointsTypeId)
{
    // Rounding the sum rather than each part keeps fractions together; e.g. 2.5 plus 2.5 gives 5,
    // not 6.
    return int(std::lround(rawPoints(selection, pointsTypeId)));
}

} // namespace kestrine
