#pragma once

#include <QPixmap>

namespace kestrine {

// The application's logo, square, at the size in device-independent pixels for the given pixel
// ratio; a null pixmap when the image cannot be drawn.
[[nodiscard]] QPixmap appLogo(int size, qreal devicePixelRatio = 1.0);

} // namespace kestrine
