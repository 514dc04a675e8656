#pragma once

#include <QFrame>

namespace kestrine {

// A user folder's section that takes dropped list tiles. A tile of this folder dropped among its
// tiles asks to be reordered; a tile from anywhere else asks to be filed here.
class FolderDropArea final : public QFrame
{
    Q_OBJECT
public:
    explicit FolderDropArea(QString folderId, QWidget *parent = nullptr);

    [[nodiscard]] const QString &folderId() const { return _folderId; }
    // The insertion index among the folder's tiles for a point of this widget.
    [[nodiscard]] int dropIndexAt(const QPoint &pos) const;

Q_SIGNALS:
    // index counts the tiles before the drop point, the dragged tile included.
    void reorderRequested(const QString &listId, int oldIndex, int newIndex);
    // copy: keep the list in its former folder as well.
    void fileRequested(const QString &listId, const QString &fromFolderId, bool copy);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    [[nodiscard]] QList<QWidget *> tiles() const;

    QString _folderId;
    // Where the drop marker is drawn; -1 for none, -2 for the whole folder.
    int _markerY = -1;
};

} // namespace kestrine
