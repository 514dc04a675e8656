#include "uikit/scroll_anchor.h"

#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>

namespace kestrine {

namespace {

int offsetIn(const QScrollArea *area, const QWidget *child)
{
    return child->mapTo(area->widget(), QPoint(0, 0)).y();
}

} // namespace

ScrollAnchor::ScrollAnchor(QScrollArea *area)
    : QObject(area)
    , _area(area)
{
}

ScrollAnchor *ScrollAnchor::maybeOf(const QWidget *widget)
{
    for (const QWidget *w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (!qobject_cast<const QScrollArea *>(w))
            continue;
        for (QObject *child : w->children()) {
            if (auto *anchor = dynamic_cast<ScrollAnchor *>(child))
                return anchor;
        }
    }
    return nullptr;
}

void ScrollAnchor::holdPosition(QWidget *child)
{
    if (!child || !_area->widget() || !_area->widget()->isAncestorOf(child))
        return;
    if (_held)
        _held->removeEventFilter(this);
    _held = child;
    _heldOffset = offsetIn(_area, child);
    _heldValue = _area->verticalScrollBar()->value();
    child->installEventFilter(this);
}

bool ScrollAnchor::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _held && event->type() == QEvent::Move && !_correctionQueued) {
        // The scroll range follows the content's new size only after this layout pass.
        _correctionQueued = true;
        QMetaObject::invokeMethod(this, &ScrollAnchor::correct, Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

// A layout pass may move the child more than once; each correction sets the offset from the
// one at the hold, and the hold ends once the pass has settled.
void ScrollAnchor::correct()
{
    _correctionQueued = false;
    QWidget *child = _held;
    if (!child || !_area->widget() || !_area->widget()->isAncestorOf(child))
        return;
    QScrollBar *bar = _area->verticalScrollBar();
    const int delta = offsetIn(_area, child) - _heldOffset;
    const int correction = std::max(delta, -_heldValue);
    if (correction != 0)
        bar->setValue(_heldValue + correction);
    if (!_releaseQueued) {
        _releaseQueued = true;
        // The content's resize after the child's first move lays it out once more, one turn of
        // the event loop later.
        QTimer::singleShot(0, this, [this] { QTimer::singleShot(0, this, [this] { release(); }); });
    }
}

void ScrollAnchor::release()
{
    _releaseQueued = false;
    if (_held)
        _held->removeEventFilter(this);
    _held = nullptr;
}

} // namespace kestrine
