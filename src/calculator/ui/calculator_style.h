#pragma once

#include "uikit/app_colors.h"

#include <QColor>
#include <QHash>
#include <QString>
#include <QWidget>

namespace kestrine::calculator_style {

[[nodiscard]] inline QString css(const QColor &color)
{
    return color.name(QColor::HexArgb);
}

// The declarations of a rounded pill: fill, border, text colour and weight.
[[nodiscard]] inline QString pillBody(const QColor &fill, const QColor &border, const QColor &text, bool bold)
{
    return QStringLiteral("background: %1; border: 1px solid %2; border-radius: 14px; color: %3; "
                          "font-weight: %4; padding: 5px 12px;")
        .arg(css(fill), css(border), css(text), bold ? QStringLiteral("bold") : QStringLiteral("normal"));
}

[[nodiscard]] inline QString pill(const QColor &fill, const QColor &border, const QColor &text, bool bold)
{
    return QStringLiteral("QPushButton { ") + pillBody(fill, border, text, bold) + QStringLiteral(" }");
}

// The base colour, with the primary text colour blended over it at 4 % on odd rows.
[[nodiscard]] inline QColor stripe(const QColor &base, int index)
{
    if (index % 2 == 0)
        return base;
    const QColor ink = AppColors::primaryText();
    const double a = 0.04;
    return QColor::fromRgbF(float(base.redF() * (1 - a) + ink.redF() * a), float(base.greenF() * (1 - a) + ink.greenF() * a),
                            float(base.blueF() * (1 - a) + ink.blueF() * a));
}

// A card: fill and a 1-unit outline.
[[nodiscard]] inline QString card(const QString &objectName, const QColor &fill, const QColor &border)
{
    return QStringLiteral("#%1 { background: %2; border: 1px solid %3; border-radius: 10px; }")
        .arg(objectName, css(fill), css(border));
}

// Looks given as one style sheet on a container: each widget names its rule by a property, so a
// rebuild polishes many widgets against one sheet instead of one sheet per widget.
inline QHash<QString, QString> &styleRules()
{
    static QHash<QString, QString> rules;
    return rules;
}

inline void styled(QWidget *widget, const QString &selector, const QString &body)
{
    const QString rule = selector + QLatin1Char('|') + body;
    auto it = styleRules().find(rule);
    if (it == styleRules().end())
        it = styleRules().insert(rule, QStringLiteral("r%1").arg(styleRules().size()));
    widget->setProperty("styleRole", *it);
}

// Every rule named so far.
[[nodiscard]] inline QString styledSheet()
{
    QString sheet;
    for (auto it = styleRules().cbegin(); it != styleRules().cend(); ++it) {
        const qsizetype bar = it.key().indexOf(QLatin1Char('|'));
        sheet += it.key().left(bar) + QStringLiteral("[styleRole=\"") + it.value() + QStringLiteral("\"] { ")
                 + it.key().mid(bar + 1) + QStringLiteral(" }\n");
    }
    return sheet;
}

} // namespace kestrine::calculator_style
