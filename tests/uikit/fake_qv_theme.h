/*
 * Supplies a QvTheme whose apply() sets the highlight and link colours from the accent and appends
 * a style sheet built from the accent, a fixed hairline colour and a translucent copy of the
 * accent. Each apply() call bumps the public applied counter, so tests can check how often theming
 * ran. headingFamily() reports the condensed face only while AppColors::isQvTheme() holds, and
 * seamOf() derives its colour from the accent on its own, without the style sheet's translucent
 * copy.
 */
#pragma once

#include "uikit/app_colors.h"
#include "uikit/qv_theme.h"

namespace kestrine::test {

// A stand-in for the companion game's look: gold buttons, hairline-bordered flat surfaces, accent
// headings and selection, in the condensed heading face.
class FakeQvTheme final : public QvTheme
{
public:
    static inline const QString kHeadingFamily = QStringLiteral("DejaVu Sans Condensed");

    AppTheme apply(AppTheme theme, const QColor &accent) const override
    {
        ++applied;
        // Formats a colour as a style sheet rgba() with every channel, alpha included, as the 0 to
        // 255 integer QColor reports, so an opaque accent gives alpha 255.
        const auto css = [](const QColor &c) {
            return QStringLiteral("rgba(%1, %2, %3, %4)")
                .arg(c.red())
                .arg(c.green())
                .arg(c.blue())
                .arg(c.alpha());
        };
        const QColor hairline = QColor::fromRgba(0x3D5FD4E0);
        QColor seam = accent;
        // This seam only feeds the app bar border in the sheet below; seamOf() computes its own
        // darker colour and does not use it.
        seam.setAlphaF(0.6);
        theme.palette.setColor(QPalette::Highlight, accent);
        theme.palette.setColor(QPalette::Link, accent);
        // The rules are appended, so whatever sheet the caller passed in is kept ahead of them.
        // The multi-argument arg() fills %1 with the heading face, %2 with the accent, %3 with the
        // hairline and %4 with the seam, in that order.
        theme.styleSheet += QStringLiteral(R"(
QLabel[role="heading"] { font-family: "%1"; color: %2; }
QPushButton { background-color: #F5A524; color: #1A1203; border-radius: 2px; }
QPushButton:flat { background: transparent; color: %2; }
QFrame#card { background-color: #0A121B; border: 1px solid %3; border-radius: 2px; }
QListView, QLineEdit { border: 1px solid %3; selection-background-color: %2; }
QWidget#appBar { border-bottom: 1px solid %4; }
)")
                                .arg(kHeadingFamily, css(accent), css(hairline), css(seam));
        return theme;
    }
    std::optional<QString> headingFamily() const override
    {
        return AppColors::isQvTheme() ? std::optional(kHeadingFamily) : std::nullopt;
    }
    QColor seamOf(const QColor &accent) const override { return accent.darker(160); }

    // Mutable because apply() is const but still has to count its calls.
    mutable int applied = 0;
};

} // namespace kestrine::test
