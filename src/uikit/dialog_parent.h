#pragma once

class QWidget;

namespace kestrine {

// The window a dialog opened without a screen of its own belongs to: the active window, else the
// first visible top-level window that is no dialog; null when there is none.
[[nodiscard]] QWidget *dialogParentWindow();

} // namespace kestrine
