/*
 * Builds the wide settings screen: a fixed-width scrolling rail of title buttons with an optional
 * footer, a one-pixel divider, and a scrolling content column that holds every section. Each
 * section is given the controller together with its list position as its order, and starts hidden.
 * refresh runs on each changed signal and each theme switch; it rebuilds the rail buttons and
 * shows only the available section whose title matches the controller's selection. takeSections
 * detaches the sections so they outlive this widget.
 */
#include "settings/ui/settings_rail_layout.h"

#include "settings/ui/settings_rail_controller.h"
#include "settings/ui/settings_rows.h"
#include "settings/ui/settings_section.h"

#include "uikit/app_colors.h"
#include "uikit/theme_notifier.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace kestrine {

SettingsRailLayout::SettingsRailLayout(SettingsRailController *controller, const QList<SettingsSection *> &sections,
                                       QWidget *footer, QWidget *parent)
    : QWidget(parent)
    , _controller(controller)
    , _tiles(new QWidget)
    , _tilesLayout(new QVBoxLayout(_tiles))
    , _scroll(new QScrollArea(this))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    auto *railScroll = new QScrollArea(this);
    railScroll->setObjectName(QStringLiteral("settingsRail"));
    railScroll->setFixedWidth(kRailWidth);
    railScroll->setWidgetResizable(true);
    railScroll->setFrameShape(QFrame::NoFrame);
    auto *rail = new QWidget;
    auto *railColumn = new QVBoxLayout(rail);
    railColumn->setContentsMargins(8, 8, 8, 8);
    railColumn->setSpacing(0);
    _tilesLayout->setContentsMargins(0, 0, 0, 0);
    _tilesLayout->setSpacing(2);
    railColumn->addWidget(_tiles);
    railColumn->addSpacing(8);
    if (footer)
        railColumn->addWidget(footer);
    railColumn->addStretch(1);
    railScroll->setWidget(rail);
    row->addWidget(railScroll);

    auto *line = new QFrame(this);
    line->setFixedWidth(1);
    const auto colourLine = [line] {
        line->setStyleSheet(QStringLiteral("background-color: %1;").arg(AppColors::cardBorder().name()));
    };
    colourLine();
    row->addWidget(line);

    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    QWidget *content = settings_rows::scrollColumn();
    auto *centre = new QHBoxLayout(content);
    centre->setContentsMargins(16, 16, 16, 16);
    auto *column = new QWidget(content);
    column->setMaximumWidth(kReadableWidth);
    auto *columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    int order = 0;
    // order is the index in sections, so this list's order is passed on to the controller.
    for (SettingsSection *section : sections) {
        columnLayout->addWidget(section);
        section->setVisible(false);
        section->setRail(controller, order++);
        _sections.append(section);
    }
    columnLayout->addStretch(1);
    centre->addWidget(column, 1);
    _scroll->setWidget(content);
    row->addWidget(_scroll, 1);

    connect(controller, &SettingsRailController::changed, this, &SettingsRailLayout::refresh);
    // The tiles and the divider carry the palette's colours: a theme switch draws them anew.
    connect(static_cast<ThemeNotifier *>(AppColors::notifier()), &ThemeNotifier::themeChanged, this,
            [this, colourLine] {
                colourLine();
                refresh();
            });
    // First pass, so the tiles and the visible section match the controller before any changed
    // signal.
    refresh();
}

SettingsRailLayout::~SettingsRailLayout() = default;

QList<SettingsSection *> SettingsRailLayout::takeSections()
{
    QList<SettingsSection *> result;
    // The QPointer skips sections that have been destroyed elsewhere.
    for (const QPointer<SettingsSection> &section : std::as_const(_sections)) {
        if (!section)
            continue;
        // Cuts the link to the controller and to this widget, so the sections are not deleted with
        // it; the caller now holds them.
        section->setRail(nullptr, 0);
        section->setParent(nullptr);
        result.append(section);
    }
    _sections.clear();
    return result;
}

void SettingsRailLayout::refresh()
{
    if (!_controller)
        return;
    const std::optional<QString> selected = _controller->selectedTitle();
    // The scroll position goes back to the top only when the selection moves away from an earlier
    // one, not on the first refresh.
    if (selected != _lastSelected && _lastSelected)
        _scroll->verticalScrollBar()->setValue(0);
    _lastSelected = selected;

    // All tiles are recreated on every refresh, so their styles follow the current selection and
    // theme colours.
    while (QLayoutItem *item = _tilesLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QColor accent = AppColors::accentColor();
    for (const QString &title : _controller->titles()) {
        const bool isSelected = selected == title;
        auto *tile = new QPushButton(title, _tiles);
        tile->setObjectName(QStringLiteral("railTile"));
        tile->setFlat(true);
        tile->setCursor(Qt::PointingHandCursor);
        tile->setProperty("selected", isSelected);
        // The selected tile gets weight 600 and the accent colour at alpha 46 as its background;
        // the others are transparent with weight 400.
        tile->setStyleSheet(
            QStringLiteral("QPushButton { text-align: left; padding: 8px 12px; border-radius: 8px; font-size: 15px;"
                           " color: %1; font-weight: %2; background: %3; }"
                           "QPushButton:hover { background: %4; }")
                .arg(AppColors::primaryText().name(), isSelected ? QStringLiteral("600") : QStringLiteral("400"),
                     isSelected ? QStringLiteral("rgba(%1, %2, %3, 46)").arg(accent.red()).arg(accent.green()).arg(accent.blue())
                                : QStringLiteral("transparent"),
                     AppColors::cardBackground().name()));
        // With this guarded copy, a click after the controller is gone does nothing.
        QPointer<SettingsRailController> controller = _controller;
        connect(tile, &QPushButton::clicked, this, [controller, title] {
            if (controller)
                controller->select(title);
        });
        _tilesLayout->addWidget(tile);
    }
    for (const QPointer<SettingsSection> &section : std::as_const(_sections)) {
        // A section shows only if it is available and its title equals the selection; with no
        // selection, every section stays hidden.
        if (section)
            section->setVisible(section->isAvailable() && selected == section->title());
    }
}

} // namespace kestrine
