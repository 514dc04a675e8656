#pragma once

#include "shell/ui/tab_icons.h"

#include <QList>
#include <QWidget>

class QToolButton;

namespace kestrine {

// One destination of the tab shell.
struct TabDestination
{
    int index;
    QString label;
    TabIcon icon;
};

// The tab shell's switcher: the bottom bar of narrow windows (horizontal) or the navigation rail
// of wide ones (vertical). Choosing a destination emits its tab index.
class ShellNavBar final : public QWidget
{
    Q_OBJECT
public:
    ShellNavBar(Qt::Orientation orientation, QList<TabDestination> destinations,
                QWidget *parent = nullptr);

    // Marks the destination of the tab index; the first one when none has it.
    void setCurrentIndex(int index);
    [[nodiscard]] int currentIndex() const { return _current; }
    // The button of a tab index, or null.
    [[nodiscard]] QToolButton *buttonFor(int index) const;

Q_SIGNALS:
    void activated(int index);

private:
    void restyle();

    Qt::Orientation _orientation;
    QList<TabDestination> _destinations;
    QList<QToolButton *> _buttons;
    int _current = 0;
};

// The four tabs of every window, and the rail's six destinations in rail order.
[[nodiscard]] QList<TabDestination> bottomBarDestinations();
[[nodiscard]] QList<TabDestination> railDestinations();

} // namespace kestrine
