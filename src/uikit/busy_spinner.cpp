/*
 * Paints a faint full ring and a 100-degree arc whose start follows a looping 0–360 animation.
 * Each animation step repaints the widget, and the animation runs only between show and hide.
 */
#include "uikit/busy_spinner.h"

#include "uikit/app_colors.h"

#include <QPainter>

namespace kestrine {

namespace {
constexpr int kTurnMs = 900;
} // namespace

BusySpinner::BusySpinner(int size, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("busySpinner"));
    setFixedSize(size, size);
    setAttribute(Qt::WA_TranslucentBackground);
    _turn.setStartValue(0);
    _turn.setEndValue(360);
    _turn.setDuration(kTurnMs);
    _turn.setLoopCount(-1);
    connect(&_turn, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

void BusySpinner::setArcColor(const QColor &color)
{
    _arcColor = color;
    update();
}

void BusySpinner::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    _turn.start();
}

void BusySpinner::hideEvent(QHideEvent *event)
{
    _turn.stop();
    QWidget::hideEvent(event);
}

void BusySpinner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The pen is a tenth of the width but at least 2, so the default size of 36 gives 3. The box
    // is inset by the pen width so the stroke stays inside.
    const int pen = std::max(2, width() / 10);
    const QRectF box = QRectF(rect()).adjusted(pen, pen, -pen, -pen);
    painter.setPen(QPen(AppColors::primaryTextWithOpacity10(), pen));
    painter.drawEllipse(box);
    painter.setPen(QPen(_arcColor.value_or(AppColors::accentColor()), pen, Qt::SolidLine, Qt::RoundCap));
    const int angle = _turn.currentValue().toInt();
    // Qt angles are in sixteenths of a degree, and negating the angle turns the arc clockwise.
    painter.drawArc(box, -angle * 16, 100 * 16);
}

} // namespace kestrine
