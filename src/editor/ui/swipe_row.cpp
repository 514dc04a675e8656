/*
 * A list row whose inner surface frame can be dragged sideways to reveal an action. Mouse events
 * on the surface reach eventFilter, which routes them to press, move and release. move slides the
 * surface through setOffset, and paintEvent draws the revealed colour and icon behind it.
 * Releasing past threshold calls swipe, which runs remove for a leftward drag or copy for a
 * rightward one. A press without a drag counts as a tap, and keys give the same actions without
 * dragging.
 */
#include "editor/ui/swipe_row.h"

#include "uikit/app_colors.h"
#include "uikit/arrow_nav_list.h"

#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>

namespace kestrine {

namespace {

// The icon square in pixels, and the largest drag distance ever needed to trigger an action.
constexpr int kIconSize = 20;
constexpr int kMaxThreshold = 140;

// Both icons are drawn as fractions of the box width, so they scale with kIconSize.
void drawDeleteIcon(QPainter &painter, const QRectF &box)
{
    const qreal w = box.width();
    const QRectF can(box.left() + w * 0.22, box.top() + w * 0.3, w * 0.56, w * 0.62);
    painter.drawRoundedRect(can, 2, 2);
    painter.drawLine(QPointF(box.left() + w * 0.1, box.top() + w * 0.2), QPointF(box.right() - w * 0.1, box.top() + w * 0.2));
    painter.drawLine(QPointF(box.left() + w * 0.38, box.top() + w * 0.08), QPointF(box.right() - w * 0.38, box.top() + w * 0.08));
    for (qreal x : {0.4, 0.6})
        painter.drawLine(QPointF(box.left() + w * x, can.top() + w * 0.12), QPointF(box.left() + w * x, can.bottom() - w * 0.12));
}

void drawCopyIcon(QPainter &painter, const QRectF &box)
{
    const qreal w = box.width();
    painter.drawRoundedRect(QRectF(box.left() + w * 0.1, box.top() + w * 0.1, w * 0.55, w * 0.55), 2, 2);
    painter.drawRoundedRect(QRectF(box.left() + w * 0.35, box.top() + w * 0.35, w * 0.55, w * 0.55), 2, 2);
}

} // namespace

SwipeRow::SwipeRow(QWidget *parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _surface = new QFrame(this);
    _surface->setObjectName(QStringLiteral("swipeSurface"));
    // The row filters the surface's mouse events itself; the surface is the part that moves.
    _surface->installEventFilter(this);
    layout->addWidget(_surface);
}

bool SwipeRow::canSwipe(Direction direction) const
{
    // A leftward swipe needs a remove action; a rightward swipe needs a copy action and
    // _copyAllowed.
    return direction == Direction::toStart ? bool(_remove) : bool(_copy) && _copyAllowed;
}

int SwipeRow::threshold() const
{
    // Two fifths of the width, kept between 24 and 140: a 200-pixel row needs 80, a 500-pixel row
    // 140, a 40-pixel row 24.
    return std::clamp(width() * 2 / 5, 24, kMaxThreshold);
}

bool SwipeRow::swipe(Direction direction)
{
    if (!canSwipe(direction))
        return false;
    // The action may rebuild the list and so delete this row: run a copy and check afterwards.
    QPointer<SwipeRow> self(this);
    if (direction == Direction::toStart) {
        // The row stays pushed aside while the confirmation is open.
        setOffset(-width());
        const auto remove = _remove;
        remove();
    } else {
        const auto copy = _copy;
        copy();
    }
    if (self)
        setOffset(0);
    return true;
}

void SwipeRow::setOffset(int offset)
{
    _offset = offset;
    _surface->move(offset, _surface->y());
    update();
}

bool SwipeRow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _surface) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            // Returning true consumes the event so the surface does not also handle it; press
            // returns false for other buttons, which lets them through.
            return press(static_cast<const QMouseEvent &>(*event));
        case QEvent::MouseMove:
            return move(static_cast<const QMouseEvent &>(*event));
        case QEvent::MouseButtonRelease:
            return release(static_cast<const QMouseEvent &>(*event));
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool SwipeRow::press(const QMouseEvent &event)
{
    if (event.button() != Qt::LeftButton)
        return false;
    _pressed = true;
    _dragging = false;
    // Global coordinates, because the surface moves under the pointer while dragging.
    _pressPos = event.globalPosition().toPoint();
    setFocus(Qt::MouseFocusReason);
    return true;
}

bool SwipeRow::move(const QMouseEvent &event)
{
    if (!_pressed)
        return false;
    const QPoint delta = event.globalPosition().toPoint() - _pressPos;
    if (!_dragging) {
        // Movement stays a pending tap until the horizontal distance reaches the platform drag
        // distance and exceeds the vertical distance; the event is still consumed.
        if (std::abs(delta.x()) < QApplication::startDragDistance() || std::abs(delta.x()) < std::abs(delta.y()))
            return true;
        _dragging = true;
    }
    int offset = delta.x();
    // A drag toward a side with no action holds the surface still.
    if (offset < 0 && !canSwipe(Direction::toStart))
        offset = 0;
    if (offset > 0 && !canSwipe(Direction::toEnd))
        offset = 0;
    setOffset(std::clamp(offset, -width(), width()));
    return true;
}

bool SwipeRow::release(const QMouseEvent &event)
{
    if (!_pressed || event.button() != Qt::LeftButton)
        return false;
    _pressed = false;
    if (!_dragging) {
        // A tap counts only if the release lands inside the row.
        if (_tap && rect().contains(mapFromGlobal(event.globalPosition().toPoint()))) {
            const auto tap = _tap;
            tap();
        }
        return true;
    }
    _dragging = false;
    // The surface snaps back before the action; swipe moves it aside again for a removal.
    const int travelled = _offset;
    setOffset(0);
    // On a 200-pixel row, for example, a drag ending at -85 removes, one ending at -60 does
    // nothing, and one ending at +80 copies.
    if (travelled <= -threshold())
        swipe(Direction::toStart);
    else if (travelled >= threshold())
        swipe(Direction::toEnd);
    return true;
}

void SwipeRow::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    // Delete or Backspace without modifiers goes through swipe, so the row is pushed aside during
    // removal just as with a drag.
    if ((key == Qt::Key_Delete || key == Qt::Key_Backspace) && event->modifiers() == Qt::NoModifier && _remove) {
        swipe(Direction::toStart);
        return;
    }
    // Ctrl+D calls the copy action directly, without a slide.
    if (key == Qt::Key_D && event->modifiers() == Qt::ControlModifier && _copy) {
        const auto copy = _copy;
        copy();
        return;
    }
    if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) && _tap) {
        const auto tap = _tap;
        tap();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SwipeRow::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    // Inside an ArrowNavItem ancestor, the row never sets its own focus highlight.
    for (QWidget *above = parentWidget(); above; above = above->parentWidget()) {
        if (dynamic_cast<ArrowNavItem *>(above))
            return;
    }
    markFocus(true);
}

void SwipeRow::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    markFocus(false);
}

void SwipeRow::markFocus(bool focused)
{
    // Skips the repolish when nothing changed; unpolish and polish make the style sheet
    // re-evaluate selectors on rowFocus.
    if (_surface->property("rowFocus").toBool() == focused)
        return;
    _surface->setProperty("rowFocus", focused);
    _surface->style()->unpolish(_surface);
    _surface->style()->polish(_surface);
}

void SwipeRow::paintEvent(QPaintEvent *)
{
    // At rest the surface covers the row, so nothing behind it needs painting.
    if (_offset == 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool removing = _offset < 0;
    const QColor color = removing ? AppColors::opponentTurnStratagem() : AppColors::yourTurnStratagem();
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawRoundedRect(rect(), 6, 6);
    QPen pen(Qt::white, 2);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const int y = (height() - kIconSize) / 2;
    // The icon sits 16 pixels in from the uncovered edge: the right edge for removal, the left
    // edge for copy.
    const QRectF box(removing ? width() - 16 - kIconSize : 16, y, kIconSize, kIconSize);
    if (removing)
        drawDeleteIcon(painter, box);
    else
        drawCopyIcon(painter, box);
}

} // namespace kestrine
