/*
 * Turns the repair report's unit list into one message that names at most three distinct units.
 */
#include "editor/homebrew_list_repair.h"

namespace kestrine {

QString homebrewRepairMessage(const QStringList &repairedUnits)
{
    QStringList names;
    // Duplicates are dropped first, so the "more" figure counts distinct names: A, B, A, C, D, E
    // gives "A, B, C and 2 more".
    for (const QString &name : repairedUnits) {
        if (!names.contains(name))
            names << name;
    }
    QString text = QStringLiteral("Adjusted to match the new pack version: ") + names.mid(0, 3).join(QStringLiteral(", "));
    if (names.size() > 3)
        text += QStringLiteral(" and %1 more").arg(names.size() - 3);
    return text + QStringLiteral(". Please check their wargear.");
}

} // namespace kestrine
