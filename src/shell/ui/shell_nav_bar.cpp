/*
 * Supplies the tab shell's destination lists and the switcher widget that shows them as checkable
 * tool buttons, one per destination, in list order. Buttons are matched to tab indices through the
 * parallel _destinations and _buttons lists: position i in one is position i in the other. A click
 * does not move the selection by itself; it re-marks the current tab and emits activated, leaving
 * the change to setCurrentIndex. restyle rebuilds the style sheet and the two-state icons at
 * construction and on every theme change.
 */
#include "shell/ui/shell_nav_bar.h"

#include "shell/ui/shell_style.h"
#include "uikit/app_colors.h"
#include "uikit/app_theme.h"

#include <QBoxLayout>
#include <QToolButton>

namespace kestrine {

namespace {

// Indices 0 to 4 map to their own destinations; any other index, negative ones included, yields
// Teams with index 5.
TabDestination destinationFor(int index)
{
    switch (index) {
    case 0:
        return {0, QStringLiteral("Tarnel"), TabIcon::Build};
    case 1:
        return {1, QStringLiteral("Reference"), TabIcon::MenuBook};
    case 2:
        return {2, QStringLiteral("Play"), TabIcon::Scoreboard};
    case 3:
        return {3, QStringLiteral("Profile"), TabIcon::Person};
    case 4:
        return {4, QStringLiteral("Settings"), TabIcon::Settings};
    default:
        return {5, QStringLiteral("Teams"), TabIcon::GridView};
    }
}

QString fontFamilyRule()
{
    // The font rule is emitted only for the theme isQvTheme reports; otherwise the %6 slot of the
    // style sheet stays empty.
    if (!AppColors::isQvTheme())
        return {};
    return QStringLiteral("font-family: \"ChakraPetch\";");
}

} // namespace

QList<TabDestination> bottomBarDestinations()
{
    // The bottom bar leaves out Settings (4) and Teams (5).
    return {destinationFor(0), destinationFor(1), destinationFor(2), destinationFor(3)};
}

QList<TabDestination> railDestinations()
{
    // Rail order puts Teams (index 5) at position 3, so position and tab index differ from there
    // on: Profile is index 3 at position 4.
    return {destinationFor(0), destinationFor(1), destinationFor(2),
            destinationFor(5), destinationFor(3), destinationFor(4)};
}

ShellNavBar::ShellNavBar(Qt::Orientation orientation, QList<TabDestination> destinations,
                         QWidget *parent)
    : QWidget(parent)
    , _orientation(orientation)
    , _destinations(std::move(destinations))
{
    setObjectName(orientation == Qt::Horizontal ? QStringLiteral("bottomBar")
                                                : QStringLiteral("navigationRail"));
    setAttribute(Qt::WA_StyledBackground);
    auto *layout = new QBoxLayout(orientation == Qt::Horizontal ? QBoxLayout::LeftToRight
                                                                : QBoxLayout::TopToBottom,
                                  this);
    if (orientation == Qt::Horizontal) {
        layout->setContentsMargins(0, 4, 0, 4);
        layout->setSpacing(0);
    } else {
        layout->setContentsMargins(8, 12, 8, 12);
        layout->setSpacing(8);
    }
    for (const TabDestination &destination : _destinations) {
        auto *button = new QToolButton(this);
        button->setText(destination.label);
        button->setCheckable(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setIconSize(QSize(24, 24));
        button->setCursor(Qt::PointingHandCursor);
        if (orientation == Qt::Horizontal) {
            // Bottom bar buttons share the width equally; rail buttons keep a fixed 72 pixel
            // column.
            button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        } else {
            button->setFixedWidth(72);
        }
        const int index = destination.index;
        connect(button, &QToolButton::clicked, this, [this, index] {
            // A checkable button toggles itself when clicked, so re-marking _current undoes that
            // until the receiver of activated picks the tab.
            setCurrentIndex(_current);
            Q_EMIT activated(index);
        });
        layout->addWidget(button);
        _buttons.append(button);
    }
    // The trailing stretch packs the rail's buttons at the top.
    if (orientation == Qt::Vertical)
        layout->addStretch(1);
    onThemeChanged(this, [this] { restyle(); });
    restyle();
    setCurrentIndex(0);
}

QToolButton *ShellNavBar::buttonFor(int index) const
{
    // The search goes by tab index, because in the rail positions differ from indices.
    for (int i = 0; i < _destinations.size(); ++i) {
        if (_destinations.at(i).index == index)
            return _buttons.at(i);
    }
    return nullptr;
}

void ShellNavBar::setCurrentIndex(int index)
{
    int position = 0;
    // An unknown index leaves position at 0 and marks the first destination; with duplicate
    // indices the last match wins.
    for (int i = 0; i < _destinations.size(); ++i) {
        if (_destinations.at(i).index == index)
            position = i;
    }
    // An empty bar stores 0 and checks no button.
    _current = _destinations.isEmpty() ? 0 : _destinations.at(position).index;
    for (int i = 0; i < _buttons.size(); ++i)
        _buttons.at(i)->setChecked(i == position);
}

void ShellNavBar::restyle()
{
    const bool horizontal = _orientation == Qt::Horizontal;
    const std::optional<QColor> factionAccent = AppColors::qvThemeAccent();
    // Only the bottom bar uses the accent as its selected colour; the rail always uses the primary
    // text colour.
    const QColor selected =
        horizontal && factionAccent ? *factionAccent : AppColors::primaryText();
    const QColor unselected = AppColors::mutedText();
    QColor indicator = AppColors::accentColor();
    indicator.setAlphaF(0.35);
    // The accent top border, at half opacity, appears only on the bottom bar and only when an
    // accent exists.
    const QString border =
        horizontal && factionAccent
            ? QStringLiteral("border-top: 1px solid %1;")
                  .arg(cssColor(QColor::fromRgba(color_math::withOpacity(factionAccent->rgba(), 0.5))))
            : QString();
    const QString size = QString::number(TextStyleHelpers::scaledFontSize(12));
    // The multi-argument arg fills %1 to %8 in one pass, so text inside a substituted value is
    // never re-read as a placeholder; %8 is the rail's checked-button fill, the accent at 35%
    // alpha, and is empty for the bottom bar.
    setStyleSheet(QStringLiteral(R"(
#%1 { background-color: %2; %3 }
#%1 QToolButton { background: transparent; border: none; border-radius: 12px; padding: 6px 4px;
    color: %4; font-size: %5px; %6 }
#%1 QToolButton:checked { color: %7; font-weight: 600; %8 }
)")
                      .arg(objectName(), cssColor(AppColors::cardBackground()), border,
                           cssColor(unselected), size, fontFamilyRule(), cssColor(selected),
                           horizontal ? QString()
                                      : QStringLiteral("background-color: %1;")
                                            .arg(cssColor(indicator))));
    // Each icon carries both states, so a checked button draws in the selected colour with no
    // extra code.
    for (int i = 0; i < _buttons.size(); ++i)
        _buttons.at(i)->setIcon(tabIcon(_destinations.at(i).icon, unselected, selected));
}

} // namespace kestrine
