#pragma once

#include <QWidget>

#include <functional>

class QFrame;

namespace kestrine {

// A row that can be dragged sideways with the mouse, the desktop form of a swipe: dragged
// towards the start (leftwards) it removes, towards the end it copies. While it moves the
// uncovered strip shows the action's colour and icon; released past the threshold the action
// runs, otherwise the row springs back. A click without a drag is a tap. The keyboard offers the
// same: Delete or Backspace removes, Ctrl+D copies, Enter or Space taps. While it holds the focus
// (outside a keyboard-navigable list, which draws its own outline) the surface carries the
// property rowFocus=true for its style sheet.
class SwipeRow : public QWidget
{
    Q_OBJECT

public:
    enum class Direction { toStart, toEnd };

    explicit SwipeRow(QWidget *parent = nullptr);

    // The frame that holds the row's content and moves with the drag.
    [[nodiscard]] QFrame *surface() const { return _surface; }

    void setTapAction(std::function<void()> action) { _tap = std::move(action); }
    // Runs when the row is swiped to the start; it asks for confirmation itself.
    void setRemoveAction(std::function<void()> action) { _remove = std::move(action); }
    void setCopyAction(std::function<void()> action) { _copy = std::move(action); }
    // Whether the row may be dragged towards the end; the copy key works regardless.
    void setCopySwipeAllowed(bool allowed) { _copyAllowed = allowed; }
    [[nodiscard]] bool canSwipe(Direction direction) const;

    // The surface's current displacement; negative towards the start.
    [[nodiscard]] int offset() const { return _offset; }
    // How far the surface must travel before a release runs the action.
    [[nodiscard]] int threshold() const;

    // Runs the direction's action as a full swipe would; false when it is not offered.
    bool swipe(Direction direction);

protected:
    // The surface takes the row's mouse presses, so filters on the row see no taps or drags.
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void setOffset(int offset);
    void markFocus(bool focused);
    bool press(const QMouseEvent &event);
    bool move(const QMouseEvent &event);
    bool release(const QMouseEvent &event);

    QFrame *_surface = nullptr;
    std::function<void()> _tap;
    std::function<void()> _remove;
    std::function<void()> _copy;
    bool _copyAllowed = true;
    bool _pressed = false;
    bool _dragging = false;
    QPoint _pressPos;
    int _offset = 0;
};

} // namespace kestrine
