/*
 * Provides one test helper that imitates a long-press drag on a widget. It sends synthetic mouse
 * events straight to the item's first `QLabel` and uses the presence of a graphics effect on the
 * item as the sign that it has been lifted. The effect disappearing after release is the sign that
 * it was dropped.
 */
#pragma once

#include "wait_until.h"

#include <QApplication>
#include <QGraphicsEffect>
#include <QLabel>
#include <QMouseEvent>
#include <QWidget>

#include <gtest/gtest.h>

namespace kestrine::test {

// Holds the left button on a label of the item, waits for the lift, drags to the point and drops.
inline void longPressDrag(QWidget &item, QWidget &host, const QPoint &dropAt)
{
    // The grip is the first `QLabel` child found, and the test stops if the item has none.
    QWidget *grip = item.findChild<QLabel *>();
    ASSERT_TRUE(grip);
    const QPoint start = grip->mapToGlobal(QPoint(2, 2));
    const auto send = [grip](QEvent::Type type, const QPoint &global, Qt::MouseButtons buttons) {
        // Local positions are derived from the global point on every send, so moves far outside
        // the grip still map consistently. The button is always left, while `buttons` carries what
        // is held.
        QMouseEvent event(type, QPointF(grip->mapFromGlobal(global)), QPointF(global), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(grip, &event);
    };
    send(QEvent::MouseButtonPress, start, Qt::LeftButton);
    // Moving before the lift has started would not count as a drag, so the helper waits for the
    // effect first.
    ASSERT_TRUE(waitUntil([&] { return item.graphicsEffect() != nullptr; })) << "a long press lifts the item";
    const QPoint end = host.mapToGlobal(dropAt);
    // A midpoint move precedes the final one, so the drag passes through an intermediate position.
    send(QEvent::MouseMove, (start + end) / 2, Qt::LeftButton);
    send(QEvent::MouseMove, end, Qt::LeftButton);
    // On release no buttons remain held, hence `NoButton`.
    send(QEvent::MouseButtonRelease, end, Qt::NoButton);
    EXPECT_FALSE(item.graphicsEffect()) << "the drop lowers it";
}

} // namespace kestrine::test
