/*
 * Shows a card body growing or shrinking: the live body for an opening (share 0 to 1), or a
 * picture of the old body for a closing (share 1 to 0). It reports a height equal to the current
 * share of the full height, so the card's layout resizes it on each animation step. The content
 * keeps its full height and is clipped.
 */
#include "editor/ui/selection_card_expansion.h"

#include <QEvent>
#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace kestrine {

CardExpansion::CardExpansion(QWidget *content, int gap, QWidget *parent)
    : QWidget(parent)
    , _content(content)
    , _gap(gap)
{
    content->setParent(this);
    content->show();
    _start(0, 1);
}

CardExpansion::CardExpansion(const QPixmap &closing, int gap, QWidget *parent)
    : QWidget(parent)
    , _closing(closing)
    , _gap(gap)
{
    _start(1, 0);
}

void CardExpansion::_start(double from, double to)
{
    _show(from);
    _animation = new QVariantAnimation(this);
    _animation->setDuration(kDurationMs);
    _animation->setEasingCurve(QEasingCurve::InOutCubic);
    _animation->setStartValue(from);
    _animation->setEndValue(to);
    connect(_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        _show(value.toDouble());
        updateGeometry();
        update();
    });
    _animation->start();
}

void CardExpansion::_show(double share)
{
    _shown = share;
    // Hidden, the body takes no spacing in the layout either.
    setVisible(heightForWidth(width()) > 0);
}

int CardExpansion::_fullHeight(int width) const
{
    // Dividing the picture's height by its pixel ratio gives the height in layout units.
    if (!_content)
        return int(std::lround(_closing.height() / _closing.devicePixelRatio()));
    const int natural = _content->hasHeightForWidth() ? _content->heightForWidth(width) : _content->sizeHint().height();
    return std::max(natural, _content->minimumSizeHint().height());
}

int CardExpansion::heightForWidth(int width) const
{
    // The layout gap is folded in so the card grows smoothly. With a full height of 100, a gap of
    // 4 and a share of 0.5, round(0.5 × 104) - 4 = 48. At share 0 the result is 0 and the widget
    // hides.
    return std::max(0, int(std::lround(_shown * (_fullHeight(width) + _gap))) - _gap);
}

QSize CardExpansion::sizeHint() const
{
    const int width = _content ? _content->sizeHint().width() : 0;
    return {width, heightForWidth(std::max(width, this->width()))};
}

QSize CardExpansion::minimumSizeHint() const
{
    // A zero minimum height lets the layout shrink the widget away completely.
    return {_content ? _content->minimumSizeHint().width() : 0, 0};
}

bool CardExpansion::event(QEvent *event)
{
    if (event->type() == QEvent::LayoutRequest) {
        _placeContent();
        updateGeometry();
    }
    return QWidget::event(event);
}

void CardExpansion::paintEvent(QPaintEvent *)
{
    if (_closing.isNull())
        return;
    QPainter painter(this);
    painter.drawPixmap(0, 0, _closing);
}

void CardExpansion::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _placeContent();
}

void CardExpansion::_placeContent()
{
    if (_content)
        _content->setGeometry(0, 0, width(), _fullHeight(width()));
}

} // namespace kestrine
