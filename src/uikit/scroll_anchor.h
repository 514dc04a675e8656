#pragma once

#include <QObject>
#include <QPointer>

class QScrollArea;
class QWidget;

namespace kestrine {

// Keeps a chosen child of a scroll area at the same place on screen while the content above it
// grows or shrinks: after the next move of the held child the scroll offset follows it, never
// above the start of the content.
class ScrollAnchor final : public QObject
{
public:
    explicit ScrollAnchor(QScrollArea *area);

    // The anchor of the nearest scroll area above the widget, or none.
    [[nodiscard]] static ScrollAnchor *maybeOf(const QWidget *widget);

    // Remembers the child and its current offset in the content; the next layout consumes it.
    void holdPosition(QWidget *child);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void correct();
    void release();

    QScrollArea *_area;
    QPointer<QWidget> _held;
    int _heldOffset = 0;
    int _heldValue = 0;
    bool _correctionQueued = false;
    bool _releaseQueued = false;
};

} // namespace kestrine
