/*
 * Turns stored names and installed ids into the "_"-qualified id form. For example, "wh40k"
 * becomes "wh40k_main", while "wh40k_beta" is returned unchanged.
 */
#include "app/game_system_ids.h"

namespace kestrine {

QString normalizeGameSystemName(const QString &stored)
{
    QString normalized = stored;
    normalized.replace(QStringLiteral("Rattlekin"), QStringLiteral("main"));
    if (!normalized.contains(QLatin1Char('_')))
        normalized += QStringLiteral("_main");
    return normalized;
}

QString rosterGameSystemId(const QString &installedId)
{
    return installedId.contains(QLatin1Char('_')) ? installedId : installedId + QStringLiteral("_main");
}

} // namespace kestrine
