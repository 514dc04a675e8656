#pragma once

#include <QProxyStyle>

namespace kestrine {

// The Fusion style with the check boxes of the palette: an outline of primary text of width 2,
// filled with primary text and a check mark when checked (white in the light theme, dark text
// otherwise; faction themes: the accent with a mark in the page colour).
class AppStyle final : public QProxyStyle
{
public:
    AppStyle();

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
};

} // namespace kestrine
