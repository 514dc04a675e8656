/*
 * Builds a small label comparing a current value with a pinned one. The constructor takes the
 * difference and hands it to the static helpers. same() decides whether the difference vanishes at
 * the shown precision. labelFor and accessibleLabelFor turn it into visible and spoken text, and
 * fillFor picks the background from the direction. inkFor then picks a text colour for that fill,
 * so the fill has to be known before the ink. The helpers depend only on their arguments, so each
 * one gives the same answer for the same value and pinned pair.
 */
#include "calculator/ui/mathhammer_delta_badge.h"

#include "calculator/ui/calculator_style.h"

#include "uikit/app_colors.h"
#include "uikit/qv_accent.h"

#include <cmath>

namespace kestrine {

MathhammerDeltaBadge::MathhammerDeltaBadge(double value, double pinned, bool percent, QWidget *parent)
    : QLabel(parent)
{
    const double delta = value - pinned;
    // Decided once here for the fill; labelFor and accessibleLabelFor work it out again from the
    // same value and pinned, so the text, spoken name and colour agree.
    const bool isSame = same(percent, delta);
    const QColor fill = fillFor(isSame, delta);
    setObjectName(QStringLiteral("deltaBadge"));
    // Plain text, so the arrow and number are never read as rich text markup.
    setTextFormat(Qt::PlainText);
    setText(labelFor(value, pinned, percent));
    setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 4px; padding: 1px 5px; "
                                 "font-size: 11px; font-weight: bold; }")
                      .arg(calculator_style::css(fill), calculator_style::css(inkFor(fill))));
    setAccessibleName(accessibleLabelFor(value, pinned, percent));
    setToolTip(tooltipFor(pinned, percent));
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

QString MathhammerDeltaBadge::formatValue(bool percent, double x)
{
    // A percent value is a fraction: 0.237 rounds from 23.7 to "24%". Otherwise two decimals, so
    // 1.234 becomes "1.23".
    if (percent)
        return QString::number(std::round(x * 100), 'f', 0) + QStringLiteral("%");
    return QString::number(x, 'f', 2);
}

bool MathhammerDeltaBadge::same(bool percent, double delta)
{
    // A NaN difference is never "same"; it then falls through to the down arrow, since NaN > 0 is
    // false.
    if (std::isnan(delta))
        return false;
    // The thresholds match formatValue's rounding. A percent difference of 0.004 is 0.4 < 0.5 and
    // shows "=" instead of "0%"; a plain 0.004 is below 0.005 and shows "=" instead of "0.00".
    return percent ? std::abs(delta * 100) < 0.5 : std::abs(delta) < 0.005;
}

QString MathhammerDeltaBadge::labelFor(double value, double pinned, bool percent)
{
    const double delta = value - pinned;
    if (same(percent, delta))
        return QStringLiteral("=");
    // Only the size is printed; the arrow carries the sign. For value 3.5 and pinned 2.25 this
    // gives "▲ 1.25".
    return (delta > 0 ? QStringLiteral("▲") : QStringLiteral("▼")) + QStringLiteral(" ")
           + formatValue(percent, std::abs(delta));
}

QColor MathhammerDeltaBadge::fillFor(bool isSame, double delta)
{
    if (isSame)
        return AppColors::pointsBackgroundAlt();
    return delta > 0 ? AppColors::eitherPlayerStratagem() : AppColors::opponentTurnStratagem();
}

QColor MathhammerDeltaBadge::inkFor(const QColor &fill)
{
    // The two palette text colours are tried in this order, and the first that reaches a contrast
    // ratio of 4.5 wins.
    const QColor candidates[] = {AppColors::primaryText(), AppColors::darkText()};
    for (const QColor &candidate : candidates) {
        if (QvAccent::contrast(candidate, fill) >= 4.5)
            return candidate;
    }
    // If neither passes, the colour with the highest contrast among these four is used; a later
    // colour has to beat the best so far strictly, so ties keep the earlier one.
    const QColor all[] = {AppColors::primaryText(), AppColors::darkText(), QColor(Qt::white), QColor(Qt::black)};
    QColor best = all[0];
    double bestContrast = QvAccent::contrast(best, fill);
    for (const QColor &candidate : all) {
        const double c = QvAccent::contrast(candidate, fill);
        if (c > bestContrast) {
            best = candidate;
            bestContrast = c;
        }
    }
    return best;
}

QString MathhammerDeltaBadge::accessibleLabelFor(double value, double pinned, bool percent)
{
    const double delta = value - pinned;
    if (same(percent, delta))
        return QStringLiteral("Same as pinned");
    // For example, "Up 12% on pinned" for a percent badge.
    return (delta > 0 ? QStringLiteral("Up ") : QStringLiteral("Down ")) + formatValue(percent, std::abs(delta))
           + QStringLiteral(" on pinned");
}

QString MathhammerDeltaBadge::tooltipFor(double pinned, bool percent)
{
    // Shows the pinned value itself, in the same format as the difference.
    return QStringLiteral("Pinned: ") + formatValue(percent, pinned);
}

} // namespace kestrine
