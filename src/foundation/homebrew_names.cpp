/*
 * Recognises homebrew catalogues by their name suffix and tags list names for display.
 */
#include "foundation/homebrew_names.h"

namespace kestrine {

bool isHomebrewCatalogueName(const QString &name)
{
    return name.endsWith(QStringLiteral(" [Homebrew]"));
}

QString homebrewListDisplayName(const QString &listName, const QString &catalogueName)
{
    // For example, "Spells" in "Core [Homebrew]" becomes "Spells [HB]".
    if (isHomebrewCatalogueName(catalogueName))
        return listName + QStringLiteral(" [HB]");
    return listName;
}

} // namespace kestrine
