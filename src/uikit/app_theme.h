#pragma once

#include <QFont>
#include <QPalette>
#include <QString>

#include <optional>

namespace kestrine {

// The widget theme built from the current palette: an application palette and one style sheet,
// so that no screen needs colours of its own.
struct AppTheme
{
    bool light = false;
    QPalette palette;
    QString styleSheet;
};

// Built anew from AppColors on every call; a faction theme is restyled by the registered QvTheme.
[[nodiscard]] AppTheme buildAppTheme();

// Installs the theme of the current palette, and the font scaled by the text scale, on the
// application; every widget is re-polished.
void applyAppTheme();

// The font family of the application's text (packaged fonts: DejaVu Sans).
[[nodiscard]] QString appFontFamily();

// Text sizing by the user's font-size multiplier.
class TextStyleHelpers final
{
public:
    TextStyleHelpers() = delete;

    // The current text scale factor: the "fontSizeMultiplier" preference, 1 when the store
    // cannot be read.
    [[nodiscard]] static double textScale();
    [[nodiscard]] static double scaledFontSize(double size);

    struct TextStyle
    {
        std::optional<QString> fontFamily;
        std::optional<double> fontSize;
        std::optional<QFont::Style> fontStyle;
        std::optional<int> fontWeight;
        std::optional<double> height;
    };
    // A style sheet fragment for the colour and the given settings; the size is scaled, and no
    // size leaves the inherited one.
    [[nodiscard]] static QString textStyle(const QColor &color, const TextStyle &style = {});
};

} // namespace kestrine
