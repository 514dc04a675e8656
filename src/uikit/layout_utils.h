#pragma once

#include <qcoro/qcorotask.h>

class QWidget;

namespace kestrine {

inline constexpr double kWideLayoutMinWidth = 900;

// Wide when the wide-layout flag is on and the context's window is at least 900 wide. Inside a
// layout root (a side of a split pane) the root's width stands for the window's.
[[nodiscard]] bool isWideLayout(const QWidget *context);
// Marks the widget as a layout root for the views inside it.
void markAsLayoutRoot(QWidget *widget);
// The width the views inside the context see as the window width.
[[nodiscard]] int layoutWidth(const QWidget *context);
[[nodiscard]] bool isWideLayoutWidth(double width);
// Wide room when the flag is on and the width is finite and at least minWidth.
[[nodiscard]] bool hasWideRoom(double width, double minWidth);

// The in-memory copy of the "wideLayoutsEnabled" preference.
class WideLayoutPreference final
{
public:
    WideLayoutPreference() = delete;

    [[nodiscard]] static bool enabled();
    // Reads the preference into the flag.
    static QCoro::Task<> load();
    // Sets the flag at once, then stores the preference.
    static QCoro::Task<> set(bool value);
};

} // namespace kestrine
