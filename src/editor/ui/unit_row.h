#pragma once

#include "gamedata/army_list.h"

#include <QFrame>

class QLabel;
class QToolButton;

namespace kestrine {

class EditRosterScreen;

// One unit of a category: its name (with the unit it is attached to), its points, its notes and
// counters, and a menu of actions (duplicate, rename, notes, counters, attach, remove).
class UnitRow final : public QFrame
{
    Q_OBJECT

public:
    UnitRow(EditRosterScreen &screen, ForcePtr force, SelectionPtr unit, QWidget *parent = nullptr);

    [[nodiscard]] const SelectionPtr &unit() const { return _unit; }
    [[nodiscard]] QString titleText() const;
    [[nodiscard]] QString pointsText() const;
    [[nodiscard]] QToolButton *menuButton() const { return _menu; }

    void duplicate();
    void remove();

private:
    EditRosterScreen &_screen;
    ForcePtr _force;
    SelectionPtr _unit;
    QLabel *_title = nullptr;
    QLabel *_points = nullptr;
    QToolButton *_menu = nullptr;
};

} // namespace kestrine
