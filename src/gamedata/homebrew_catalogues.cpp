/*
 * Tells whether any path segment, split on either slash, is exactly "homebrew".
 */
#include "gamedata/homebrew_catalogues.h"

namespace kestrine {

bool isHomebrewPath(const QString &path)
{
    return QString(path).replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/')).contains(u"homebrew");
}

} // namespace kestrine
