/*
 * Computes the WCAG 2 relative luminance of a colour, after converting it to RGB, and the contrast
 * ratio of two colours.
 */
#include "uikit/qv_accent.h"

#include <algorithm>
#include <cmath>

namespace kestrine {

namespace {

double linear(double channel)
{
    return channel <= 0.03928 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

} // namespace

double QvAccent::luminance(const QColor &color)
{
    const QColor rgb = color.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}

double QvAccent::contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    // Example: black and white give (1 + 0.05) / (0 + 0.05) = 21, the top of the range.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace kestrine
