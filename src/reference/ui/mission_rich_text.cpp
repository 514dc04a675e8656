/*
 * Builds the small views that mission texts are made of: rich text from inline markup, a line with
 * a bold label, an "OR" caption, a points badge and an upper-cased caption. Every text goes
 * through parsedSpans, which straightens curly quotes before TextUtils::parseRichText reads the
 * markup. Every piece except rich is wrapped by padded, whose margins alone set its distance from
 * its neighbours.
 */
#include "reference/ui/mission_rich_text.h"

#include "uikit/app_colors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace kestrine {

namespace {

// Reparents child into a new box with the given margins and zero spacing, and gives the box to
// parent; children are built with no parent and adopted here.
QWidget *padded(QWidget *child, QMargins margins, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(margins);
    layout->setSpacing(0);
    child->setParent(box);
    layout->addWidget(child);
    return box;
}

} // namespace

QList<StyledRun> MissionRichText::parsedSpans(const QString &text)
{
    QString straight = text;
    // Both single and double curly quotes become their ASCII forms before parsing, so the parser
    // only sees straight quotes.
    straight.replace(QChar(0x2018), QLatin1Char('\'')).replace(QChar(0x2019), QLatin1Char('\''));
    straight.replace(QChar(0x201C), QLatin1Char('"')).replace(QChar(0x201D), QLatin1Char('"'));
    return TextUtils::parseRichText(straight);
}

StyledTextView *MissionRichText::rich(const QString &text, double baseSize, QColor color, int weight, QWidget *parent)
{
    // A default-constructed (invalid) colour falls back to the primary text colour.
    TextLook look{baseSize, color.isValid() ? color : AppColors::primaryText(), weight};
    return new StyledTextView(parsedSpans(text), look, parent);
}

QWidget *MissionRichText::labeled(const QString &label, const QString &text, QWidget *parent)
{
    QList<StyledRun> runs{{label + QStringLiteral(": "), RunStyle::bold}};
    runs += parsedSpans(text);
    auto *view = new StyledTextView(runs, TextLook{13, AppColors::primaryText()});
    return padded(view, {0, 2, 0, 0}, parent);
}

QWidget *MissionRichText::orSeparator(QWidget *parent)
{
    TextLook look{11, AppColors::secondaryText(), QFont::Bold, false, 0.5};
    return padded(plainLabel(QStringLiteral("OR"), look, nullptr, false), {24, 4, 0, 4}, parent);
}

QWidget *MissionRichText::vpBadge(const QString &text, QWidget *parent)
{
    TextLook look{11, AppColors::darkText(), QFont::DemiBold};
    QLabel *badge = plainLabel(text, look, nullptr, false);
    badge->setStyleSheet(QStringLiteral("QLabel { %1 background: %2; border-radius: 4px; padding: 2px 6px; }")
                             .arg(lookStyle(look), AppColors::pointsBackgroundAlt().name(QColor::HexArgb)));
    return padded(badge, {0, 1, 8, 0}, parent);
}

QWidget *MissionRichText::modeLabel(const QString &text, QWidget *parent)
{
    TextLook look{11, AppColors::secondaryText(), QFont::DemiBold, false, 0.5};
    return padded(plainLabel(text.toUpper(), look, nullptr, false), {0, 4, 0, 2}, parent);
}

} // namespace kestrine
