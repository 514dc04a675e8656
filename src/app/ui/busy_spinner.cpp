/*
 * Animates a spinner by turning an angle on a repeating timer that runs only while the widget is
 * shown. Each paint draws a faint full ring and an accent arc starting at that angle.
 */
#include "app/ui/busy_spinner.h"

#include "uikit/app_colors.h"

#include <QPainter>

namespace kestrine {

namespace {
constexpr std::chrono::milliseconds kStep{60};
} // namespace

BusySpinner::BusySpinner(int size, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("busySpinner"));
    setFixedSize(size, size);
    setAttribute(Qt::WA_TranslucentBackground);
}

void BusySpinner::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    _timer.start(kStep, this, [this] {
        // Each tick turns 30 degrees, so one full turn takes twelve 60 ms steps, 720 ms.
        _angle = (_angle + 30) % 360;
        update();
    }, true);
}

void BusySpinner::hideEvent(QHideEvent *event)
{
    _timer.stop();
    QWidget::hideEvent(event);
}

void BusySpinner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int pen = std::max(2, width() / 10);
    const QRectF box = QRectF(rect()).adjusted(pen, pen, -pen, -pen);
    painter.setPen(QPen(AppColors::primaryTextWithOpacity10(), pen));
    painter.drawEllipse(box);
    painter.setPen(QPen(AppColors::accentColor(), pen, Qt::SolidLine, Qt::RoundCap));
    // Qt arc angles are in sixteenths of a degree. Negating the start angle makes the 100-degree
    // arc travel clockwise as _angle grows.
    painter.drawArc(box, -_angle * 16, 100 * 16);
}

} // namespace kestrine
