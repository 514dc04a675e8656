#pragma once

#include "editor/ui/swipe_row.h"

#include "foundation/rx.h"
#include "gamedata/army_list.h"

class QLabel;
class QMenu;
class QToolButton;

namespace kestrine {

class AppController;
class EditRosterScreen;

// One unit of a category section: its name, hobby chip and points on the first line, its option
// and attachment lines below with the deployment chip of Crusade lists, and the unit menu (its
// button, a secondary click or the menu key). Dragged to the start it asks to remove the unit,
// to the end it duplicates it (while "swipe to copy" is on).
class UnitRow final : public SwipeRow
{
    Q_OBJECT

public:
    UnitRow(EditRosterScreen &screen, ForcePtr force, SelectionPtr unit, QWidget *parent = nullptr);

    [[nodiscard]] const SelectionPtr &unit() const { return _unit; }
    [[nodiscard]] QString titleText() const;
    [[nodiscard]] QString pointsText() const;
    [[nodiscard]] QToolButton *menuButton() const { return _menu; }
    // The deployment chip; null when the row shows none.
    [[nodiscard]] QToolButton *deployChip() const { return _deployChip; }
    // The hobby chip; null when the row shows none.
    [[nodiscard]] QWidget *hobbyChip() const { return _hobbyChip; }

    // The unit's option lines and attachment lines, as shown under its name.
    [[nodiscard]] static QStringList optionLines(AppController &controller, Selection &unit, const ArmyList &list);
    // The unit can lead or join another unit: a "Leader" profile, a battle-formation or support
    // ability, or an attach association of its entry.
    [[nodiscard]] static bool canLeadOrJoin(const Selection &unit);
    [[nodiscard]] static bool hasBattleFormationAbility(const Selection &unit);

    // The unit menu as it stands now; each action's data is its key ("edit", "duplicate", ...).
    [[nodiscard]] QMenu *buildMenu(QWidget *parent);

    // Opens the unit in the selection editor.
    void open();
    void duplicate();
    // Removes without asking (the menu's Remove).
    void remove();
    // Asks "Remove Unit" first (the swipe and the Delete key).
    void askRemove();
    void toggleDeployed();

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    // Shift+F10 opens the unit menu, as the menu key does.
    void keyPressEvent(QKeyEvent *event) override;

private:
    void showMenuAt(const QPoint &globalPos);

    EditRosterScreen &_screen;
    ForcePtr _force;
    SelectionPtr _unit;
    QLabel *_title = nullptr;
    QLabel *_points = nullptr;
    QToolButton *_menu = nullptr;
    QToolButton *_deployChip = nullptr;
    QWidget *_hobbyChip = nullptr;
    RxSubscription _swipeToCopy;
};

} // namespace kestrine
