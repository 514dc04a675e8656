/*
 * Builds a horizontally scrolling row of checkable pills: "All games" with an empty key, then one
 * per given game. Each pill's look and click behaviour depend on whether its key equals the
 * selected key. A click on another pill only reports that pill's key through the callback, so the
 * row never moves its own highlight; the new choice shows only in a row built with the new
 * selected key.
 */
#include "reference/ui/game_filter_row.h"

#include "reference/ui/styled_text_view.h"

#include "uikit/app_colors.h"

#include <QHBoxLayout>

namespace kestrine {

GameFilterRow::GameFilterRow(const QList<GameProfile> &games, const QString &selected,
                             std::function<void(const QString &gameKey)> onChange, QWidget *parent)
    : QScrollArea(parent)
{
    setObjectName(QStringLiteral("gameFilterRow"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    // Only horizontal scrolling is allowed, because the height fixed at the end fits exactly one
    // line of pills.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("gameFilterPills"));
    row->setStyleSheet(QStringLiteral("#gameFilterPills { background: transparent; }"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 8, 8, 0);
    layout->setSpacing(6);
    // The first entry's key is empty, so an empty selected key highlights "All games".
    QList<std::pair<QString, QString>> entries{{QString(), QStringLiteral("All games")}};
    for (const GameProfile &game : games)
        entries.append({game.gameKey, game.isWh40k() ? QStringLiteral("Warhammer 40,000") : game.name});
    for (const auto &[key, label] : entries) {
        const bool isSelected = key == selected;
        auto *pill = new QPushButton(label, row);
        pill->setProperty("gameKey", key);
        pill->setCheckable(true);
        pill->setChecked(isSelected);
        pill->setAccessibleName(label);
        pill->setAccessibleDescription(isSelected ? tr("selected") : QString());
        const TextLook look{13, isSelected ? AppColors::onPrimaryAction() : AppColors::primaryText(),
                            isSelected ? QFont::DemiBold : QFont::Normal};
        pill->setStyleSheet(QStringLiteral("QPushButton { %1 background: %2; border: 1px solid %3; border-radius: 14px;"
                                           " padding: 6px 12px; }")
                                .arg(lookStyle(look),
                                     (isSelected ? AppColors::primaryAction() : AppColors::cardBackground()).name(QColor::HexArgb),
                                     (isSelected ? AppColors::primaryAction() : AppColors::cardBorder()).name(QColor::HexArgb)));
        const QString gameKey = key;
        // A checkable button toggles itself before emitting clicked, so both branches undo that
        // toggle. The selected pill stays checked and reports nothing, while any other pill goes
        // back to unchecked before passing its key to onChange.
        connect(pill, &QPushButton::clicked, this, [pill, isSelected, gameKey, onChange] {
            if (isSelected) {
                pill->setChecked(true);
                return;
            }
            pill->setChecked(false);
            if (onChange)
                onChange(gameKey);
        });
        layout->addWidget(pill);
        _pills.append(pill);
    }
    layout->addStretch(1);
    setWidget(row);
    // The height is pinned to the pill row's hint plus 4 pixels, so the area never grows
    // vertically.
    setFixedHeight(row->sizeHint().height() + 4);
}

} // namespace kestrine
