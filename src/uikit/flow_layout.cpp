/*
 * Places layout items at their size hints in left-to-right rows, starting a new row when the next
 * item would pass the available width. arrange does the work for both callers: heightForWidth runs
 * it without moving anything to measure the height, and setGeometry runs it to place the items.
 * The layout owns the items it is given and deletes them when destroyed.
 */
#include "uikit/flow_layout.h"

#include <QWidget>

#include <algorithm>

namespace kestrine {

FlowLayout::FlowLayout(QWidget *parent, int spacing)
    : QLayout(parent)
    , _gap(spacing)
{
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    // takeAt(0) shifts the rest down, so taking index 0 until it returns null empties the list.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem *item)
{
    _items.append(item);
}

QLayoutItem *FlowLayout::takeAt(int index)
{
    if (index < 0 || index >= _items.size())
        return nullptr;
    return _items.takeAt(index);
}

int FlowLayout::heightForWidth(int width) const
{
    return arrange(QRect(0, 0, width, 0), false);
}

QSize FlowLayout::minimumSize() const
{
    QSize size;
    for (const QLayoutItem *item : _items)
        size = size.expandedTo(item->minimumSize());
    const QMargins margins = contentsMargins();
    return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

void FlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int FlowLayout::arrange(const QRect &rect, bool apply) const
{
    // Positions start inside the margins; the top margin reaches the result through area.y().
    const QRect area = rect.marginsRemoved(contentsMargins());
    int y = area.y();
    // Rows are collected first so that a centred row can be shifted by its spare width.
    QList<QLayoutItem *> row;
    int rowWidth = 0;
    int rowHeight = 0;
    const auto placeRow = [&] {
        int x = area.x() + (_centered ? std::max(0, area.width() - rowWidth) / 2 : 0);
        for (QLayoutItem *item : row) {
            const QSize hint = item->sizeHint();
            if (apply)
                item->setGeometry(QRect(QPoint(x, y), hint));
            x += hint.width() + _gap;
        }
    };
    for (QLayoutItem *item : _items) {
        const QSize hint = item->sizeHint();
        // A row always takes at least one item, so an item wider than the area gets a row of its
        // own and overflows it. Example: width 100, gap 4, hints 60 and 40: 60 + 4 + 40 = 104 >
        // 100, so the second item wraps.
        if (!row.isEmpty() && rowWidth + _gap + hint.width() > area.width()) {
            placeRow();
            y += rowHeight + _gap;
            row.clear();
            rowWidth = 0;
            rowHeight = 0;
        }
        rowWidth += (row.isEmpty() ? 0 : _gap) + hint.width();
        row.append(item);
        rowHeight = std::max(rowHeight, hint.height());
    }
    placeRow();
    // Height is measured from the rect's top. With no items, y stays at the area top and rowHeight
    // at 0, which leaves the two margins.
    return y + rowHeight - rect.y() + contentsMargins().bottom();
}

} // namespace kestrine
