/*
 * Wraps the Fusion style and overrides two primitives: the check box indicator and the panel of
 * auto-raise tool buttons. Every other element is drawn by Fusion. Colours are read from AppColors
 * on each paint, so after a theme switch the next repaint shows the new palette without the style
 * being rebuilt.
 */
#include "uikit/app_style.h"

#include "uikit/app_colors.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleFactory>
#include <QStyleOption>

namespace kestrine {

AppStyle::AppStyle()
    : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
{
}

void AppStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option,
                             QPainter *painter, const QWidget *widget) const
{
    // Only auto-raise (flat) tool buttons get the wash. Other tool button panels are left to
    // Fusion.
    if (element == PE_PanelButtonTool && (option->state & State_AutoRaise)) {
        drawFlatToolPanel(option, painter);
        return;
    }
    if (element != PE_IndicatorCheckBox) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    // The partially checked state (NoChange) draws the same filled box and tick as checked.
    const bool checked = option->state & (State_On | State_NoChange);
    // Faction palettes draw dark text in the primary text colour, so their boxes take the accent
    // and a mark in the page colour.
    const auto accent = AppColors::qvThemeAccent();
    const QColor outline = accent ? *accent : AppColors::primaryText();
    const QColor mark = AppColors::isLightTheme() ? QColor(Qt::white)
                        : accent                  ? AppColors::primaryBackground()
                                                  : AppColors::darkText();
    // The box is inset by 1 pixel so that the 2-pixel pen stays inside the option rectangle.
    const QRectF box = QRectF(option->rect).adjusted(1, 1, -1, -1);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(outline, 2));
    painter->setBrush(checked ? QBrush(outline) : QBrush(Qt::transparent));
    painter->drawRoundedRect(box, 2, 2);
    if (checked) {
        QPainterPath tick;
        // The tick's three points are fractions of the box, so it scales with the indicator size.
        tick.moveTo(box.left() + box.width() * 0.22, box.top() + box.height() * 0.52);
        tick.lineTo(box.left() + box.width() * 0.42, box.top() + box.height() * 0.72);
        tick.lineTo(box.left() + box.width() * 0.78, box.top() + box.height() * 0.3);
        painter->setPen(QPen(mark, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter->setBrush(Qt::NoBrush);
        painter->drawPath(tick);
    }
    painter->restore();
}

void AppStyle::drawFlatToolPanel(const QStyleOption *option, QPainter *painter)
{
    const State state = option->state;
    // A disabled button, or one that is not hovered, pressed or checked, gets no panel and stays
    // flat.
    if (!(state & State_Enabled) || !(state & (State_MouseOver | State_Sunken | State_On)))
        return;
    QColor wash = AppColors::primaryText();
    // Pressed or checked buttons get alpha 0.2, and hover alone gets 0.1.
    wash.setAlphaF(state & (State_Sunken | State_On) ? 0.2 : 0.1);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(wash);
    painter->drawRoundedRect(QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    painter->restore();
}

} // namespace kestrine
