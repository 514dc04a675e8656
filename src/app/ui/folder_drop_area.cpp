/*
 * Handles list tiles dragged onto a folder section. While a drag moves, _markerY holds either an
 * insertion line between this folder's visible tiles or -2, which outlines the whole area, and
 * paintEvent draws it over the frame. A drop clears the marker, then emits a reorder for a tile of
 * this folder or a filing request for a tile from elsewhere. Holding Control makes the filing
 * request a copy.
 */
#include "app/ui/folder_drop_area.h"

#include "app/ui/list_tile.h"

#include "uikit/app_colors.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QPainter>

#include <algorithm>

namespace kestrine {

FolderDropArea::FolderDropArea(QString folderId, QWidget *parent)
    : QFrame(parent)
    , _folderId(std::move(folderId))
{
    setAcceptDrops(true);
}

QList<QWidget *> FolderDropArea::tiles() const
{
    QList<QWidget *> result;
    // findChildren searches all descendants, so tiles inside nested layouts count. Tiles hidden
    // within this widget are left out.
    for (ListTile *tile : findChildren<ListTile *>()) {
        if (tile->isVisibleTo(this))
            result.append(tile);
    }
    // Sorting by vertical position gives on-screen order, whatever order the children were created
    // in.
    std::sort(result.begin(), result.end(), [this](const QWidget *a, const QWidget *b) {
        return a->mapTo(this, QPoint(0, 0)).y() < b->mapTo(this, QPoint(0, 0)).y();
    });
    return result;
}

int FolderDropArea::dropIndexAt(const QPoint &pos) const
{
    const QList<QWidget *> shown = tiles();
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const QRect box(shown[i]->mapTo(this, QPoint(0, 0)), shown[i]->size());
        // A point above a tile's middle inserts before that tile. With tile centres at y=20 and
        // y=60, y=40 gives index 1 and y=70 gives 2.
        if (pos.y() < box.center().y())
            return static_cast<int>(i);
    }
    return static_cast<int>(shown.size());
}

void FolderDropArea::dragEnterEvent(QDragEnterEvent *event)
{
    if (ListTile::readDrag(event->mimeData()))
        event->acceptProposedAction();
}

void FolderDropArea::dragMoveEvent(QDragMoveEvent *event)
{
    const auto drag = ListTile::readDrag(event->mimeData());
    if (!drag) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    const QPoint pos = event->position().toPoint();
    const QList<QWidget *> shown = tiles();
    // A tile from another folder, or a folder with no visible tiles, gets the whole-area outline
    // instead of a line.
    if (drag->second != _folderId || shown.isEmpty()) {
        _markerY = -2;
    } else {
        const int index = dropIndexAt(pos);
        // The line sits 3 px above the target tile, or 2 px below the last tile when dropping past
        // the end.
        _markerY = index < shown.size() ? shown[index]->mapTo(this, QPoint(0, 0)).y() - 3
                                        : shown.last()->mapTo(this, QPoint(0, shown.last()->height())).y() + 2;
    }
    update();
}

void FolderDropArea::dragLeaveEvent(QDragLeaveEvent *event)
{
    _markerY = -1;
    update();
    QFrame::dragLeaveEvent(event);
}

void FolderDropArea::dropEvent(QDropEvent *event)
{
    _markerY = -1;
    update();
    const auto drag = ListTile::readDrag(event->mimeData());
    if (!drag) {
        event->ignore();
        return;
    }
    const auto &[listId, fromFolder] = *drag;
    const bool copy = event->modifiers() & Qt::ControlModifier;
    event->setDropAction(copy ? Qt::CopyAction : Qt::MoveAction);
    event->accept();
    if (fromFolder == _folderId) {
        const QList<QWidget *> shown = tiles();
        int oldIndex = -1;
        for (qsizetype i = 0; i < shown.size(); ++i) {
            // The dragged tile's old index comes from its listId property. If no shown tile
            // matches, the drop emits nothing.
            if (shown[i]->property("listId").toString() == listId)
                oldIndex = static_cast<int>(i);
        }
        if (oldIndex >= 0)
            Q_EMIT reorderRequested(listId, oldIndex, dropIndexAt(event->position().toPoint()));
        return;
    }
    Q_EMIT fileRequested(listId, fromFolder, copy);
}

void FolderDropArea::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    if (_markerY == -1)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(AppColors::accentColor(), 2));
    if (_markerY == -2) {
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
    } else {
        painter.drawLine(8, _markerY, width() - 8, _markerY);
    }
}

} // namespace kestrine
