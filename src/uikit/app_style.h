#pragma once

#include <QProxyStyle>

namespace kestrine {

// The Fusion style with the check boxes of the palette: an outline of primary text of width 2,
// filled with primary text and a check mark when checked (white in the light theme, dark text
// otherwise; faction themes: the accent with a mark in the page colour). Flat tool buttons under
// the pointer or pressed get a faint wash of the text colour, so their own text stays readable.
class AppStyle final : public QProxyStyle
{
public:
    AppStyle();

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;

private:
    static void drawFlatToolPanel(const QStyleOption *option, QPainter *painter);
};

} // namespace kestrine
