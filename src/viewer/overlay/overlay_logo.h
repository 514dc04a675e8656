#pragma once

#include <QByteArray>

namespace kestrine {

// The application's logo as a square PNG with a transparent background, drawn from its vector
// form; throws IoError when it cannot be drawn.
[[nodiscard]] QByteArray overlayLogoPng();

} // namespace kestrine
