/*
 * Draws the application's line icons with a painter instead of loading image files. appIcon makes
 * a transparent pixmap at the screen's device pixel ratio and sets a round-capped pen of the
 * requested colour with no brush. draw then picks the shape for the icon and strokes it inside a
 * size × size square, leaving a margin of 20 % on each side. drawArcArrow supplies the circular
 * arrows of the two sync icons. The colour is painted into the pixmap, so an icon only follows a
 * new palette when it is requested again.
 */
#include "uikit/app_icons.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QtMath>

#include <algorithm>
#include <cmath>

namespace kestrine {

namespace {

// An arc of the circle around the centre with an arrow head at its end, for the sync icons.
void drawArcArrow(QPainter &p, QPointF centre, double radius, double startDeg, double spanDeg)
{
    // box bounds the circle. QPainterPath angles are in degrees counterclockwise from three
    // o'clock, so arcMoveTo puts the pen at the start and a negative spanDeg sweeps clockwise.
    const QRectF box(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    QPainterPath arc;
    arc.arcMoveTo(box, startDeg);
    arc.arcTo(box, startDeg, spanDeg);
    p.drawPath(arc);
    const double end = qDegreesToRadians(startDeg + spanDeg);
    // The y term is subtracted because screen y grows downward, which puts tip where arcTo ended.
    // For example, 200 − 150 ends at 50°, up and to the right of the centre.
    const QPointF tip(centre.x() + radius * std::cos(end), centre.y() - radius * std::sin(end));
    // The tangent at the end, in the direction of travel.
    const double dir = spanDeg > 0 ? 1 : -1;
    // (−sin, −cos) is the derivative of (cos, −sin) with respect to the angle. Multiplying by dir
    // reverses it for clockwise spans, so that it points the way the arc runs.
    const QPointF tangent(-std::sin(end) * dir, -std::cos(end) * dir);
    const QPointF normal(-tangent.y(), tangent.x());
    // Each barb runs back along the tangent and out along ± the normal by 0.45 of the radius, so
    // the two barbs sit at 45° to the arc.
    const double head = radius * 0.45;
    p.drawLine(tip, tip - tangent * head + normal * head);
    p.drawLine(tip, tip - tangent * head - normal * head);
}

void draw(QPainter &p, AppIcon icon, double s)
{
    // Every coordinate is a fraction of s, so the shapes scale with the size. For s = 24, m = 4.8.
    const double m = s * 0.2;
    switch (icon) {
    case AppIcon::close:
        p.drawLine(QPointF(m, m), QPointF(s - m, s - m));
        p.drawLine(QPointF(s - m, m), QPointF(m, s - m));
        break;
    case AppIcon::back:
        p.drawLine(QPointF(m, s / 2), QPointF(s - m, s / 2));
        p.drawLine(QPointF(m, s / 2), QPointF(s / 2, m));
        p.drawLine(QPointF(m, s / 2), QPointF(s / 2, s - m));
        break;
    case AppIcon::openFullScreen: {
        QPainterPath box;
        box.moveTo(s / 2, m);
        box.lineTo(m, m);
        box.lineTo(m, s - m);
        box.lineTo(s - m, s - m);
        box.lineTo(s - m, s / 2);
        p.drawPath(box);
        p.drawLine(QPointF(s / 2, s / 2), QPointF(s - m, m));
        p.drawLine(QPointF(s * 0.6, m), QPointF(s - m, m));
        p.drawLine(QPointF(s - m, m), QPointF(s - m, s * 0.4));
        break;
    }
    case AppIcon::verticalSplit:
        p.drawRoundedRect(QRectF(m, m * 1.2, s - 2 * m, s - 2.4 * m), 2, 2);
        p.drawLine(QPointF(s * 0.58, m * 1.2), QPointF(s * 0.58, s - m * 1.2));
        break;
    case AppIcon::add:
        p.drawLine(QPointF(s / 2, m), QPointF(s / 2, s - m));
        p.drawLine(QPointF(m, s / 2), QPointF(s - m, s / 2));
        break;
    case AppIcon::sync:
        // Each arc sweeps 150° clockwise and the two starts are 180° apart. That leaves two 30°
        // gaps, each holding an arrow head.
        drawArcArrow(p, QPointF(s / 2, s / 2), s * 0.32, 200, -150);
        drawArcArrow(p, QPointF(s / 2, s / 2), s * 0.32, 20, -150);
        break;
    case AppIcon::syncProblem:
        drawArcArrow(p, QPointF(s / 2, s / 2), s * 0.32, 200, -150);
        drawArcArrow(p, QPointF(s / 2, s / 2), s * 0.32, 20, -150);
        // A stroke and a dot form an exclamation mark inside the ring.
        p.drawLine(QPointF(s / 2, s * 0.36), QPointF(s / 2, s * 0.54));
        p.drawPoint(QPointF(s / 2, s * 0.66));
        break;
    case AppIcon::dropDown:
        p.drawLine(QPointF(s * 0.28, s * 0.4), QPointF(s / 2, s * 0.62));
        p.drawLine(QPointF(s / 2, s * 0.62), QPointF(s * 0.72, s * 0.4));
        break;
    case AppIcon::folder: {
        QPainterPath outline;
        outline.moveTo(m, s * 0.28);
        outline.lineTo(s * 0.42, s * 0.28);
        outline.lineTo(s * 0.5, s * 0.36);
        outline.lineTo(s - m, s * 0.36);
        outline.lineTo(s - m, s - m * 1.2);
        outline.lineTo(m, s - m * 1.2);
        outline.closeSubpath();
        p.drawPath(outline);
        break;
    }
    case AppIcon::download:
        p.drawLine(QPointF(s / 2, m), QPointF(s / 2, s * 0.62));
        p.drawLine(QPointF(s * 0.3, s * 0.44), QPointF(s / 2, s * 0.62));
        p.drawLine(QPointF(s * 0.7, s * 0.44), QPointF(s / 2, s * 0.62));
        p.drawLine(QPointF(m, s - m), QPointF(s - m, s - m));
        break;
    case AppIcon::qrCode: {
        const double corner = s * 0.26;
        // These are three corner squares: top left, top right and bottom left.
        for (const QPointF &at : {QPointF(m, m), QPointF(s - m - corner, m), QPointF(m, s - m - corner)})
            p.drawRect(QRectF(at, QSizeF(corner, corner)));
        p.drawPoint(QPointF(s * 0.6, s * 0.6));
        p.drawPoint(QPointF(s - m, s * 0.6));
        p.drawPoint(QPointF(s * 0.6, s - m));
        p.drawPoint(QPointF(s - m, s - m));
        break;
    }
    }
}

} // namespace

QIcon appIcon(AppIcon icon, const QColor &color, int size)
{
    // Before a QGuiApplication exists, qGuiApp is null and the ratio falls back to 1.
    const qreal dpr = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    // The pixmap has size × dpr physical pixels but the logical size `size`, so drawing from 0 to
    // size fills it. For example, 24 at ratio 2 gives 48 pixels.
    QPixmap pixmap(QSize(size, size) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The pen width is size / 12, with a floor of 1.5. A size of 24 gives 2, and 16 gives 1.33,
    // which is raised to 1.5.
    painter.setPen(QPen(color, std::max(1.5, size / 12.0), Qt::SolidLine, Qt::RoundCap,
                        Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    draw(painter, icon, size);
    // The painter is ended before the pixmap is handed to QIcon.
    painter.end();
    return QIcon(pixmap);
}

} // namespace kestrine
