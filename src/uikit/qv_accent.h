#pragma once

#include <QColor>

namespace kestrine {

// Colour measures of the WCAG 2 contrast rules.
class QvAccent final
{
public:
    QvAccent() = delete;

    // Relative luminance of the colour's sRGB channels, 0 to 1.
    [[nodiscard]] static double luminance(const QColor &color);
    // (L1 + 0.05) / (L2 + 0.05) with L1 the larger luminance; 1 to 21.
    [[nodiscard]] static double contrast(const QColor &a, const QColor &b);
};

} // namespace kestrine
