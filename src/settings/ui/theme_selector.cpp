/*
 * Builds the theme picker: two captioned rows of tappable swatches, one for the standard themes
 * listed by AppColors and one for the faction themes. Each swatch shows its colours as stripes
 * side by side above its name. A left-button release on a swatch passes that swatch's key to the
 * handler given to the constructor. The key given as the current theme decides which swatch is
 * drawn selected; the selector never changes it afterwards, so a new choice only shows once the
 * owner builds a new selector.
 */
#include "settings/ui/theme_selector.h"

#include "uikit/app_colors.h"
#include "uikit/flow_layout.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace kestrine {

namespace {

// A swatch that reports taps.
class Swatch final : public QFrame
{
public:
    // The callback is stored by value and runs on every accepted release; the swatch itself knows
    // nothing of keys or selection.
    Swatch(std::function<void()> onTap, QWidget *parent) : QFrame(parent), _onTap(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Only a left-button release that ends inside the swatch counts, so pressing and then
        // dragging off it cancels the tap, and other buttons are ignored.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            _onTap();
    }

private:
    std::function<void()> _onTap;
};

// Plain text format keeps a heading from being read as rich text; the "role" property is there for
// style sheet rules that select on it.
QLabel *heading(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setProperty("role", QStringLiteral("heading"));
    return label;
}

} // namespace

QList<QColor> ThemeSelector::themeColors(const QString &key)
{
    // The table is built once on the first call and shared by every later call; each entry holds
    // the three colours drawn as stripes from left to right.
    static const QHash<QString, QList<QColor>> colors{
        {QStringLiteral("standard_dark"), {QColor(QRgb(0xFF121212)), QColor(QRgb(0xFF141318)), QColor(QRgb(0xFF222222))}},
        {QStringLiteral("cream"), {QColor(QRgb(0xFFF1E3D3)), QColor(QRgb(0xFFF8F0E8)), QColor(QRgb(0xFFF2D0A9))}},
        {QStringLiteral("ocean"), {QColor(QRgb(0xFF0A1419)), QColor(QRgb(0xFF1E2A35)), QColor(QRgb(0xFF2A3A45))}},
        {QStringLiteral("berry"), {QColor(QRgb(0xFF2A1A2A)), QColor(QRgb(0xFF3A2A3A)), QColor(QRgb(0xFF4A3A4A))}},
        {QStringLiteral("brick"), {QColor(QRgb(0xFF2A1A1A)), QColor(QRgb(0xFF3A1A1A)), QColor(QRgb(0xFF4A2A2A))}},
        {QStringLiteral("forest"), {QColor(QRgb(0xFF1A2A1A)), QColor(QRgb(0xFF2A3A2A)), QColor(QRgb(0xFF3A4A3A))}},
        {QStringLiteral("cyberpunk"), {QColor(QRgb(0xFF0A0A1A)), QColor(QRgb(0xFF764D5F)), QColor(QRgb(0xFF818A8E))}},
        {QStringLiteral("matrix"), {QColor(QRgb(0xFF000000)), QColor(QRgb(0xFF0A0A0A)), QColor(QRgb(0xFF00FF00))}},
    };
    // An unknown key, an empty one included, falls back to the "standard_dark" entry, so every
    // standard swatch gets three stripes.
    return colors.value(key, colors.value(QStringLiteral("standard_dark")));
}

ThemeSelector::ThemeSelector(QString currentTheme, std::function<void(const QString &)> onThemeSelected,
                             QWidget *parent)
    : QWidget(parent)
    , _current(std::move(currentTheme))
    , _onSelected(std::move(onThemeSelected))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(heading(QStringLiteral("Theme"), this));
    auto *standard = new QWidget(this);
    auto *standardFlow = new FlowLayout(standard, 12);
    // Standard swatches take their colours from themeColors, so a named theme missing from that
    // table is drawn with the fallback colours.
    for (const auto &[key, name] : AppColors::namedThemes())
        standardFlow->addWidget(buildSwatch(key, name, themeColors(key)));
    column->addWidget(standard);
    auto *caption = new QLabel(QStringLiteral("Choose your preferred color theme for the app."), this);
    caption->setProperty("role", QStringLiteral("muted"));
    column->addWidget(caption);
    column->addSpacing(8);
    column->addWidget(heading(QStringLiteral("Quorvane factions"), this));
    auto *factions = new QWidget(this);
    auto *factionFlow = new FlowLayout(factions, 12);
    // Faction swatches share two fixed base colours and differ only in the third stripe, the
    // faction's accent; fromRgba keeps the accent's alpha.
    for (const FactionTheme &faction : AppColors::factionThemes()) {
        factionFlow->addWidget(buildSwatch(faction.key, faction.label,
                                           {QColor(QRgb(0xFF060D14)), QColor(QRgb(0xFF0A121B)), QColor::fromRgba(faction.accent)}));
    }
    column->addWidget(factions);
}

QWidget *ThemeSelector::buildSwatch(const QString &key, const QString &name, const QList<QColor> &colors)
{
    // Selection is decided once, here, against the key captured at construction.
    const bool selected = key == _current;
    // The swatch is a child of the selector, so the captured this lives at least as long as any
    // swatch that can call it.
    auto *swatch = new Swatch([this, key] { _onSelected(key); }, this);
    swatch->setObjectName(QStringLiteral("theme-swatch-") + key);
    swatch->setFixedWidth(kSwatchWidth);
    // The "QFrame#name" selector limits the border to this one swatch; QLabel derives from QFrame,
    // so an unscoped QFrame rule would also frame the name label inside it. Selected swatches get
    // 2px in the primary text colour, others 1px in the card border colour.
    const QColor border = selected ? AppColors::primaryText() : AppColors::cardBorder();
    swatch->setStyleSheet(QStringLiteral("QFrame#%1 { border: %2px solid %3; border-radius: 8px; }")
                              .arg(swatch->objectName(), selected ? QStringLiteral("2") : QStringLiteral("1"),
                                   border.name()));
    if (selected) {
        // A zero-offset shadow with a small blur draws a faint halo on every side of the selected
        // swatch, at 30% opacity of the primary text colour.
        auto *shadow = new QGraphicsDropShadowEffect(swatch);
        QColor glow = AppColors::primaryText();
        glow.setAlphaF(0.3);
        shadow->setColor(glow);
        shadow->setBlurRadius(4);
        shadow->setOffset(0, 0);
        swatch->setGraphicsEffect(shadow);
    }
    auto *layout = new QVBoxLayout(swatch);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(0);
    auto *stripes = new QWidget(swatch);
    // The stripes share the fixed 60px height and split the width between them with no gaps, since
    // margins and spacing are zero.
    stripes->setFixedHeight(60);
    auto *stripeRow = new QHBoxLayout(stripes);
    stripeRow->setContentsMargins(0, 0, 0, 0);
    stripeRow->setSpacing(0);
    for (const QColor &color : colors) {
        auto *stripe = new QWidget(stripes);
        // A plain QWidget paints a style-sheet background only with WA_StyledBackground set;
        // without it the stripes would show nothing.
        stripe->setAttribute(Qt::WA_StyledBackground);
        stripe->setStyleSheet(QStringLiteral("background-color: %1;").arg(color.name()));
        stripeRow->addWidget(stripe);
    }
    layout->addWidget(stripes);
    auto *label = new QLabel(name, swatch);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    // Only fill's red, green and blue reach the style sheet; the alpha written there is 26 of 255,
    // which matches the 0.1 set here (0.1 × 255 = 25.5).
    QColor fill = AppColors::primaryText();
    fill.setAlphaF(0.1);
    label->setStyleSheet(
        selected ? QStringLiteral("font-size: 10px; font-weight: bold; color: %1; background: rgba(%2, %3, %4, 26); padding: 3px;")
                       .arg(AppColors::primaryText().name())
                       .arg(fill.red())
                       .arg(fill.green())
                       .arg(fill.blue())
                 : QStringLiteral("font-size: 10px; color: %1; background: %2; padding: 3px;")
                       .arg(AppColors::secondaryText().name(), AppColors::cardBackground().name()));
    layout->addWidget(label);
    return swatch;
}

} // namespace kestrine
