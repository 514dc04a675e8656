#pragma once

#include "foundation/json.h"

#include <QList>
#include <QWidget>

namespace kestrine {

// A statistics table at most 400 wide and left-aligned while wide layouts are on; otherwise
// across the full width.
class StatTableBox final : public QWidget
{
public:
    explicit StatTableBox(QWidget *table, QWidget *parent = nullptr);
};

// Weapons of the reference data ({"name", "profiles": [...]}) as a ranged and a melee table;
// nothing when neither has a row.
class ReferenceWeaponTable final : public QWidget
{
public:
    explicit ReferenceWeaponTable(const QList<Json> &weapons, QWidget *parent = nullptr);

    // The name lines of the shown profiles, ranged first.
    [[nodiscard]] const QStringList &profileNames() const { return _names; }
    [[nodiscard]] bool isEmpty() const { return _names.isEmpty(); }

private:
    QStringList _names;
};

// The columns of a grid of cells in a width: width / minimum cell width (1 … limit), or every
// cell on one row when they fit at the one-row width.
[[nodiscard]] int profileGridColumns(double width, int cells, bool icons);

} // namespace kestrine
