#pragma once

#include "gamedata/army_list_metadata.h"

#include <QFrame>

class QToolButton;

namespace kestrine {

// One saved list: name, points chip, faction line and badges, and a menu button. A click opens
// the list, a secondary click or the menu button asks for the menu.
class ListTile final : public QFrame
{
    Q_OBJECT
public:
    ListTile(const ArmyListMetadata &row, const QString &factionLine, bool reorderable, QWidget *parent = nullptr);

    [[nodiscard]] const ArmyListMetadata &row() const { return _row; }
    [[nodiscard]] QToolButton *menuButton() const { return _menuButton; }
    [[nodiscard]] QToolButton *upButton() const { return _up; }
    [[nodiscard]] QToolButton *downButton() const { return _down; }

Q_SIGNALS:
    void activated();
    void menuRequested(const QPoint &globalPos);
    void moveRequested(int step);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    ArmyListMetadata _row;
    QToolButton *_menuButton;
    QToolButton *_up = nullptr;
    QToolButton *_down = nullptr;
};

} // namespace kestrine
