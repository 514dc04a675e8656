#pragma once

class QWidget;

namespace kestrine {

// Puts a sheet at the foot of its anchor's window, centred, at most maxWidth wide and the given
// height (clamped to the window); nothing without a window.
void placeAtWindowFoot(QWidget &sheet, const QWidget *anchor, int height, int maxWidth);

} // namespace kestrine
