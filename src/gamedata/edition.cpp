/*
 * Builds the known editions and maps a game system id to one of them by searching the lower-cased
 * part of the id before its first underscore.
 */
#include "gamedata/edition.h"

namespace kestrine {

Edition Edition::tenth()
{
    return {QStringLiteral("10th"), QStringLiteral("10e"), QStringLiteral("wh40k-10e"), true,
            false};
}

Edition Edition::eleventh()
{
    return {QStringLiteral("11th"), QStringLiteral("11e"), QStringLiteral("wh40k-11e"), false,
            false};
}

Edition Edition::unknown()
{
    return {{}, {}, {}, false, true};
}

namespace EditionUtils {

QString baseIdOf(const QString &gameSystemId)
{
    const qsizetype underscore = gameSystemId.indexOf(u'_');
    // For example "WH40K-10e_Core" gives "wh40k-10e"; an id with no underscore is lower-cased
    // whole.
    return (underscore < 0 ? gameSystemId : gameSystemId.left(underscore)).toLower();
}

Edition editionFor(const QString &gameSystemId)
{
    // An empty id answers unknown without building a base id.
    if (gameSystemId.isEmpty())
        return Edition::unknown();
    const QString base = baseIdOf(gameSystemId);
    if (base.contains(u"wh40k-11e"))
        return Edition::eleventh();
    if (base.contains(u"wh40k-10e"))
        return Edition::tenth();
    return Edition::unknown();
}

Edition defaultEdition()
{
    // Goes through editionFor, so the result compares equal to tenth().
    return editionFor(QStringLiteral("wh40k-10e"));
}

} // namespace EditionUtils

} // namespace kestrine
