#pragma once

#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QTimer>

#include <functional>

class QBoxLayout;
class QWidget;

namespace kestrine {

// Lets the user move one of a box layout's widgets by dragging it after a long press (no handles).
// The dragged widget is drawn lifted and the others make room while it moves; the drop is reported
// as (old index, new index), the new index counting the dragged widget still in its old place.
class LongPressReorder final : public QObject
{
public:
    LongPressReorder(QBoxLayout *layout, QList<QWidget *> items, std::function<void(int, int)> onReorder,
                     QObject *parent);

    static constexpr int kLiftMilliseconds = 200;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void lift();
    void follow(const QPoint &global);
    void drop();
    void forget();

    QBoxLayout *_layout;
    QList<QWidget *> _items;
    QList<QWidget *> _order;
    std::function<void(int, int)> _onReorder;
    QTimer _hold;
    QPointer<QWidget> _pressed;
    QPoint _pressedAt;
    bool _lifted = false;
    int _from = -1;
    int _firstSlot = 0;
};

} // namespace kestrine
