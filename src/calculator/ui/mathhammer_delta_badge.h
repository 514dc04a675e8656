#pragma once

#include <QColor>
#include <QLabel>
#include <QString>

namespace kestrine {

// How a current result differs from the pinned loadout's: "=", or an arrow and the size of the
// change, on a fill that tells same, up or down.
class MathhammerDeltaBadge final : public QLabel
{
public:
    MathhammerDeltaBadge(double value, double pinned, bool percent = false, QWidget *parent = nullptr);

    [[nodiscard]] static QString formatValue(bool percent, double x);
    [[nodiscard]] static bool same(bool percent, double delta);
    [[nodiscard]] static QString labelFor(double value, double pinned, bool percent = false);
    [[nodiscard]] static QColor fillFor(bool same, double delta);
    // The readable text colour on the fill (WCAG 2 contrast of at least 4.5 where the palette allows).
    [[nodiscard]] static QColor inkFor(const QColor &fill);
    [[nodiscard]] static QString accessibleLabelFor(double value, double pinned, bool percent);
    [[nodiscard]] static QString tooltipFor(double pinned, bool percent);
};

} // namespace kestrine
