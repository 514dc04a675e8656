#pragma once

#include "gamedata/army_list.h"

#include <QFrame>

class QLabel;
class QToolButton;

namespace kestrine {

class AppController;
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

    // The unit's option lines and attachment lines, as shown under its name.
    [[nodiscard]] static QStringList optionLines(AppController &controller, Selection &unit, const ArmyList &list);

    // Opens the unit in the selection editor.
    void open();
    void duplicate();
    void remove();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    EditRosterScreen &_screen;
    ForcePtr _force;
    SelectionPtr _unit;
    QLabel *_title = nullptr;
    QLabel *_points = nullptr;
    QToolButton *_menu = nullptr;
};

} // namespace kestrine
