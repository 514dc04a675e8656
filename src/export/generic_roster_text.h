#pragma once

#include "gamedata/army_list.h"

#include <QHash>
#include <QString>
#include <QStringList>

namespace kestrine {

// The text of a list of a game other than 40k: one form for every style, without attached
// groups or web link. The list has already been prepared for export.
class GenericRosterText final
{
public:
    GenericRosterText() = delete;

    // categories: the list's display category names, in display order.
    [[nodiscard]] static QString build(const ArmyList &list, const QStringList &categories);

private:
    static void _writePicks(QString &out, const Selection &selection, int depth);
    [[nodiscard]] static qint64 _ownPoints(const Selection &selection);
    // Option-group id to name for the selection's shared entry; empty without a rules host.
    [[nodiscard]] static QHash<QString, QString> _groupNames(const Selection &selection);
};

} // namespace kestrine
