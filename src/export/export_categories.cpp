/*
 * The first category marked primary wins, in list order; with no categories or none primary,
 * fallback is returned.
 */
#include "export/export_categories.h"

namespace kestrine {

QString primaryCategoryName(const Selection &selection, const QString &fallback)
{
    if (selection.categories) {
        for (const Category &category : *selection.categories) {
            if (category.primary)
                return category.name;
        }
    }
    return fallback;
}

} // namespace kestrine
