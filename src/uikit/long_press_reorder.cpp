/*
 * Watches mouse events on each given widget. A left press starts a timer set to the platform's
 * press-and-hold interval; moving past the drag distance, or releasing before the timer fires,
 * cancels. When the timer fires, lift raises the pressed widget under an animated shadow. Later
 * moves go to follow, which moves the widget within the box layout, and the release goes to drop,
 * which removes the shadow and reports the move. _order tracks the current arrangement; _items
 * keeps the starting one.
 */
#include "uikit/long_press_reorder.h"

#include <QApplication>
#include <QBoxLayout>
#include <QGraphicsDropShadowEffect>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QStyleHints>
#include <QWidget>

#include <algorithm>

namespace kestrine {

LongPressReorder::LongPressReorder(QBoxLayout *layout, QList<QWidget *> items, std::function<void(int, int)> onReorder,
                                   QObject *parent)
    : QObject(parent), _layout(layout), _items(std::move(items)), _onReorder(std::move(onReorder))
{
    _hold.setSingleShot(true);
    _hold.setInterval(QGuiApplication::styleHints()->mousePressAndHoldInterval());
    connect(&_hold, &QTimer::timeout, this, [this] { lift(); });
    for (QWidget *item : _items)
        item->installEventFilter(this);
}

bool LongPressReorder::eventFilter(QObject *watched, QEvent *event)
{
    const auto type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return false;
    const auto *mouse = static_cast<QMouseEvent *>(event);
    const QPoint global = mouse->globalPosition().toPoint();
    if (type == QEvent::MouseButtonPress) {
        // Other buttons, and presses during a lift, pass through without restarting the hold.
        if (mouse->button() != Qt::LeftButton || _lifted)
            return false;
        _pressed = qobject_cast<QWidget *>(watched);
        _pressedAt = global;
        _hold.start();
        return false;
    }
    if (type == QEvent::MouseMove) {
        if (_lifted) {
            follow(global);
            // Moves and the release are consumed only while lifted, so the widgets under the
            // pointer do not also act on the drag.
            return true;
        }
        if (_pressed && (global - _pressedAt).manhattanLength() > QApplication::startDragDistance())
            forget();
        return false;
    }
    if (_lifted) {
        drop();
        return true;
    }
    forget();
    return false;
}

void LongPressReorder::lift()
{
    // The timer can fire after the pressed widget is gone or when it is not one of the items;
    // nothing lifts then.
    if (!_pressed || !_items.contains(_pressed.data()))
        return;
    _lifted = true;
    _order = _items;
    _from = int(_items.indexOf(_pressed.data()));
    // Slot numbers in follow are offsets from the layout index of the first item.
    _firstSlot = _layout->indexOf(_items.front());
    auto *shadow = new QGraphicsDropShadowEffect(_pressed);
    shadow->setOffset(0, 2);
    shadow->setColor(QColor(0, 0, 0, 90));
    shadow->setBlurRadius(0);
    _pressed->setGraphicsEffect(shadow);
    auto *rise = new QPropertyAnimation(shadow, "blurRadius", shadow);
    rise->setDuration(kLiftMilliseconds);
    rise->setEndValue(8.0);
    rise->start(QAbstractAnimation::DeleteWhenStopped);
    _pressed->raise();
}

void LongPressReorder::follow(const QPoint &global)
{
    QWidget *host = _layout->parentWidget();
    if (!host || !_pressed)
        return;
    const int y = host->mapFromGlobal(global).y();
    // The slot is the count of other widgets whose centre lies above the pointer. Example: others
    // centred at y 20, 60 and 100 with the pointer at 70 give slot 2.
    int slot = 0;
    for (QWidget *item : std::as_const(_order)) {
        if (item != _pressed && item->geometry().center().y() < y)
            ++slot;
    }
    const int current = int(_order.indexOf(_pressed.data()));
    if (slot == current)
        return;
    _order.move(current, slot);
    _layout->removeWidget(_pressed);
    _layout->insertWidget(_firstSlot + slot, _pressed);
}

void LongPressReorder::drop()
{
    // Both indices are read before forget clears the pressed widget and _from.
    const int to = int(_order.indexOf(_pressed.data()));
    const int from = _from;
    if (_pressed)
        _pressed->setGraphicsEffect(nullptr);
    forget();
    if (to < 0 || to == from || !_onReorder)
        return;
    // Reported after the event: the listener rebuilds the list this filter watches.
    QMetaObject::invokeMethod(
        this, [f = _onReorder, from, newIndex = to > from ? to + 1 : to] { f(from, newIndex); }, Qt::QueuedConnection);
}

void LongPressReorder::forget()
{
    _hold.stop();
    _pressed = nullptr;
    _lifted = false;
    _from = -1;
}

} // namespace kestrine
