#pragma once

#include <QColor>

class QPainter;
class QRectF;

namespace kestrine {

// A soft drop shadow under a rounded card, painted by the card itself. The blurred corner is
// rendered once per look and stretched as a nine-patch, so painting costs the same at any size.
struct CardShadow final
{
    QColor color;
    int offsetY = 0;
    int blur = 0;
    int radius = 0;
    void paint(QPainter &painter, const QRectF &card) const;
};

} // namespace kestrine
