#pragma once

#include "viewer/overlay/overlay_settings.h"

#include <QRgb>
#include <QString>
#include <QStringList>

#include <optional>

// The colour texts, port and font families the overlay section reads and writes.
namespace kestrine::overlay_values {

// "#RRGGBB", "#AARRGGBB", "rgba(r, g, b, a)" or "rgb(r, g, b)"; anything else is opaque white.
[[nodiscard]] QRgb parseColor(const QString &text);
// "rgba(r, g, b, a.aa)": the only form the section stores.
[[nodiscard]] QString colorToRgbaString(QRgb color);

// A trimmed decimal port from 1024 to 65535, or none.
[[nodiscard]] std::optional<int> parsePort(const QString &text);
inline constexpr int kMinPort = 1024;
inline constexpr int kMaxPort = 65535;

// The font families the pages may be given, in menu order.
[[nodiscard]] const QStringList &fontFamilies();

struct PageSize
{
    int width = 0;
    int height = 0;
    [[nodiscard]] QString text() const { return QStringLiteral("%1x%2").arg(width).arg(height); }
};
[[nodiscard]] PageSize canvasSize(OverlayResolution resolution);
[[nodiscard]] PageSize titleSize(OverlayResolution resolution);
[[nodiscard]] PageSize rulesSize(OverlayResolution resolution);
[[nodiscard]] PageSize unitsSize(OverlayResolution resolution);

} // namespace kestrine::overlay_values
