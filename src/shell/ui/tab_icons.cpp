/*
 * Draws the tab icons by hand with QPainter on a 24 by 24 logical grid, each shape in its own draw
 * function. paint sets up a shared outline pen, 1.8 wide with round caps and no fill, then
 * dispatches on the icon. tabIcon paints each icon twice, giving its Off and On states their own
 * colours.
 */
#include "shell/ui/tab_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace kestrine {

namespace {

constexpr int kSize = 24;
// The backing pixmap is scaled by kScale: 48 by 48 device pixels for the 24 logical units.
constexpr qreal kScale = 2;

void drawBuild(QPainter &p)
{
    p.save();
    // Moving the origin to the centre before rotating turns the shape 45 degrees anticlockwise
    // about the icon's middle; save and restore keep the transform out of later drawing.
    p.translate(12, 12);
    p.rotate(-45);
    p.drawRoundedRect(QRectF(-8, -9.5, 16, 6), 1.5, 1.5);
    p.drawRoundedRect(QRectF(-1.6, -3.5, 3.2, 13.5), 1.2, 1.2);
    p.restore();
}

void drawMenuBook(QPainter &p)
{
    QPainterPath left;
    left.moveTo(12, 7);
    left.cubicTo(10, 5.5, 6, 5, 3, 6);
    left.lineTo(3, 19);
    left.cubicTo(6, 18, 10, 18.5, 12, 20);
    QPainterPath right;
    right.moveTo(12, 7);
    right.cubicTo(14, 5.5, 18, 5, 21, 6);
    right.lineTo(21, 19);
    right.cubicTo(18, 18, 14, 18.5, 12, 20);
    p.drawPath(left);
    p.drawPath(right);
    p.drawLine(QPointF(12, 7), QPointF(12, 20));
}

void drawScoreboard(QPainter &p)
{
    p.drawRoundedRect(QRectF(3, 5, 18, 14), 2, 2);
    p.drawLine(QPointF(12, 7.5), QPointF(12, 16.5));
    p.drawLine(QPointF(7, 9), QPointF(7, 15));
    p.drawEllipse(QRectF(14.5, 9, 4, 6));
}

void drawPerson(QPainter &p)
{
    p.drawEllipse(QPointF(12, 8), 3.8, 3.8);
    QPainterPath shoulders;
    shoulders.moveTo(4.5, 20);
    shoulders.cubicTo(4.5, 15, 8, 13.5, 12, 13.5);
    shoulders.cubicTo(16, 13.5, 19.5, 15, 19.5, 20);
    // Closing the subpath draws the straight base line between the two shoulder ends.
    shoulders.closeSubpath();
    p.drawPath(shoulders);
}

void drawSettings(QPainter &p)
{
    p.drawEllipse(QPointF(12, 12), 3, 3);
    p.drawEllipse(QPointF(12, 12), 6.5, 6.5);
    // The teeth keep the outline pen's colour but use a 3 wide flat-cap stroke, so they end
    // squarely.
    QPen teeth = p.pen();
    teeth.setWidthF(3);
    teeth.setCapStyle(Qt::FlatCap);
    p.save();
    p.setPen(teeth);
    p.translate(12, 12);
    // Eight teeth at 45 degree steps, each running from the outer ring at radius 6.5 out to 9.5.
    for (int i = 0; i < 8; ++i) {
        p.drawLine(QPointF(0, -6.5), QPointF(0, -9.5));
        p.rotate(45);
    }
    p.restore();
}

void drawGridView(QPainter &p)
{
    for (const QPointF corner : {QPointF(4, 4), QPointF(13, 4), QPointF(4, 13), QPointF(13, 13)})
        p.drawRect(QRectF(corner, QSizeF(7, 7)));
}

QPixmap paint(TabIcon icon, const QColor &color)
{
    // The pixmap is sized in device pixels and then given the ratio, so painter coordinates stay
    // on the 24 unit grid.
    QPixmap pixmap(QSize(kSize, kSize) * kScale);
    pixmap.setDevicePixelRatio(kScale);
    // The fill comes first because the contents of a new QPixmap are undefined.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, 1.8);
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Every enumerator has a case; a value outside them leaves the pixmap transparent.
    switch (icon) {
    case TabIcon::Build:
        drawBuild(painter);
        break;
    case TabIcon::MenuBook:
        drawMenuBook(painter);
        break;
    case TabIcon::Scoreboard:
        drawScoreboard(painter);
        break;
    case TabIcon::Person:
        drawPerson(painter);
        break;
    case TabIcon::Settings:
        drawSettings(painter);
        break;
    case TabIcon::GridView:
        drawGridView(painter);
        break;
    }
    return pixmap;
}

} // namespace

QIcon tabIcon(TabIcon icon, const QColor &offColor, const QColor &onColor)
{
    QIcon result;
    // Off and On match an unchecked and a checked button, so ShellNavBar switches icon colours
    // through checking alone.
    result.addPixmap(paint(icon, offColor), QIcon::Normal, QIcon::Off);
    result.addPixmap(paint(icon, onColor), QIcon::Normal, QIcon::On);
    return result;
}

} // namespace kestrine
