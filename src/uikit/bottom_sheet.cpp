/*
 * Places a sheet in global coordinates at the bottom centre of its anchor's window. For example, a
 * host of 800x600 with maxWidth 500 and height 200 gives a 500x200 sheet at local (150, 400).
 */
#include "uikit/bottom_sheet.h"

#include <QWidget>

#include <algorithm>

namespace kestrine {

void placeAtWindowFoot(QWidget &sheet, const QWidget *anchor, int height, int maxWidth)
{
    const QWidget *host = anchor ? anchor->window() : nullptr;
    if (!host)
        return;
    const int h = std::clamp(height, 0, host->height());
    const int width = std::min(host->width(), maxWidth);
    const QPoint topLeft = host->mapToGlobal(QPoint((host->width() - width) / 2, host->height() - h));
    sheet.setGeometry(QRect(topLeft, QSize(width, h)));
}

} // namespace kestrine
