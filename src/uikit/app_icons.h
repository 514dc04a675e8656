#pragma once

#include <QColor>
#include <QIcon>

namespace kestrine {

enum class AppIcon { close, back, openFullScreen, verticalSplit, add, sync, syncProblem, dropDown, folder, download, qrCode };

// The application's line icons, drawn in the given colour (they follow the palette, so they are
// drawn rather than loaded).
[[nodiscard]] QIcon appIcon(AppIcon icon, const QColor &color, int size = 24);

} // namespace kestrine
