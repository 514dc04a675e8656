#pragma once

#include "gamedata/army_list_metadata.h"

#include <QFrame>
#include <QPixmap>
#include <QPoint>

class QMimeData;
class QToolButton;

namespace kestrine {

// What a tile shows beside the list's own fields.
struct ListTileOptions
{
    QString factionLine;
    // The folder the tile is shown in; a drag carries it.
    QString folderId;
    // Shows a drag handle in front of the tile.
    bool reorderable = false;
    // Set on tiles of the tournament section.
    QString tournamentName;
    // Drawn before the name when not null.
    QPixmap emblem;
    bool forceSyncAttention = false;
    QString matchRecord;
};

// One saved list: name, points chip, faction line and badges, and a menu button. A click or
// Return opens the list, Shift+Return views it, Delete asks to delete it; a secondary click or the
// menu button asks for the menu; a sideways touchpad swipe views (rightwards) or asks to delete. Dragging the tile carries its list id to a folder; a reorderable
// tile also moves one place with Ctrl+Up and Ctrl+Down.
class ListTile final : public QFrame
{
    Q_OBJECT
public:
    ListTile(const ArmyListMetadata &row, ListTileOptions options, QWidget *parent = nullptr);

    static inline const QString mimeType = QStringLiteral("application/x-kestrine-list");

    [[nodiscard]] const ArmyListMetadata &row() const { return _row; }
    [[nodiscard]] const QString &folderId() const { return _options.folderId; }
    [[nodiscard]] bool isTournamentTile() const { return !_options.tournamentName.isEmpty(); }
    [[nodiscard]] QToolButton *menuButton() const { return _menuButton; }
    [[nodiscard]] QWidget *dragHandle() const { return _handle; }

    // The drag payload of a list shown in a folder; readDrag gives both back, or none.
    [[nodiscard]] static QMimeData *dragData(const QString &listId, const QString &folderId);
    [[nodiscard]] static std::optional<std::pair<QString, QString>> readDrag(const QMimeData *data);

Q_SIGNALS:
    void activated();
    void viewRequested();
    void deleteRequested();
    void menuRequested(const QPoint &globalPos);
    // -1 up, +1 down.
    void moveRequested(int step);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    // A sideways swipe on a touchpad: rightwards views, leftwards asks to delete.
    void wheelEvent(QWheelEvent *event) override;

private:
    void startDrag();

    ArmyListMetadata _row;
    ListTileOptions _options;
    QToolButton *_menuButton;
    QWidget *_handle = nullptr;
    std::optional<QPoint> _pressAt;
    int _swipe = 0;
};

} // namespace kestrine
