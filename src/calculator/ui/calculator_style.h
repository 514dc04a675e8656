#pragma once

#include <QColor>
#include <QString>

namespace kestrine::calculator_style {

[[nodiscard]] inline QString css(const QColor &color)
{
    return color.name(QColor::HexArgb);
}

// A rounded pill: fill, border, text colour and weight.
[[nodiscard]] inline QString pill(const QColor &fill, const QColor &border, const QColor &text, bool bold)
{
    return QStringLiteral("QPushButton { background: %1; border: 1px solid %2; border-radius: 14px; color: %3; "
                          "font-weight: %4; padding: 5px 12px; }"
                          "QPushButton:disabled { color: %3; }")
        .arg(css(fill), css(border), css(text), bold ? QStringLiteral("bold") : QStringLiteral("normal"));
}

// A card: fill and a 1-unit outline.
[[nodiscard]] inline QString card(const QString &objectName, const QColor &fill, const QColor &border)
{
    return QStringLiteral("#%1 { background: %2; border: 1px solid %3; border-radius: 10px; }")
        .arg(objectName, css(fill), css(border));
}

} // namespace kestrine::calculator_style
