#include "app/ui/list_tile.h"

#include "app/ui/home_tile_text.h"

#include "gamedata/list_freeze_service.h"
#include "uikit/app_colors.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace kestrine {

ListTile::ListTile(const ArmyListMetadata &row, const QString &factionLine, bool reorderable, QWidget *parent)
    : QFrame(parent)
    , _row(row)
    , _menuButton(new QToolButton)
{
    setObjectName(QStringLiteral("list_") + row.id);
    setProperty("listId", row.id);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setStyleSheet(QStringLiteral("ListTile { background: %1; border: 1px solid %2; border-radius: 6px; }"
                                 "ListTile:focus { border: 1px solid %3; }"
                                 "QLabel { background: transparent; border: none; }")
                      .arg(AppColors::listItemBackground().name(), AppColors::listItemBorder().name(),
                           AppColors::accentColor().name()));

    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(10, 8, 6, 8);
    if (reorderable) {
        auto *arrows = new QVBoxLayout;
        arrows->setSpacing(0);
        _up = new QToolButton;
        _up->setArrowType(Qt::UpArrow);
        _up->setAutoRaise(true);
        _up->setToolTip(tr("Move up"));
        _down = new QToolButton;
        _down->setArrowType(Qt::DownArrow);
        _down->setAutoRaise(true);
        _down->setToolTip(tr("Move down"));
        connect(_up, &QToolButton::clicked, this, [this] { Q_EMIT moveRequested(-1); });
        connect(_down, &QToolButton::clicked, this, [this] { Q_EMIT moveRequested(1); });
        arrows->addWidget(_up);
        arrows->addWidget(_down);
        outer->addLayout(arrows);
    }

    auto *text = new QVBoxLayout;
    text->setSpacing(2);
    auto *titleRow = new QHBoxLayout;
    auto *name = new QLabel(row.displayName());
    name->setObjectName(QStringLiteral("tileName"));
    QFont bold = name->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.1);
    name->setFont(bold);
    name->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(AppColors::primaryText().name()));
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto *points = new QLabel(HomeTileText::pointsText(row));
    points->setObjectName(QStringLiteral("tilePoints"));
    points->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 8px; padding: 2px 8px; }")
                              .arg(AppColors::pointsBackground().name(), AppColors::darkText().name()));
    titleRow->addWidget(name, 1);
    titleRow->addWidget(points);
    text->addLayout(titleRow);

    auto *faction = new QLabel(factionLine);
    faction->setObjectName(QStringLiteral("tileFaction"));
    faction->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    faction->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(AppColors::secondaryText().name()));
    text->addWidget(faction);
    if (row.isFrozen()) {
        auto *frozen = new QLabel(QStringLiteral("\u2744 ") + ListFreezeService::label(row.frozenAt));
        frozen->setObjectName(QStringLiteral("tileFrozen"));
        frozen->setStyleSheet(QStringLiteral("QLabel { color: #8fc9ff; }"));
        text->addWidget(frozen);
    }
    outer->addLayout(text, 1);

    _menuButton->setText(QStringLiteral("\u22ee"));
    _menuButton->setAutoRaise(true);
    _menuButton->setToolTip(tr("More"));
    _menuButton->setObjectName(QStringLiteral("tileMenuButton"));
    _menuButton->setStyleSheet(QStringLiteral("QToolButton { color: %1; font-size: 18px; }").arg(AppColors::primaryText().name()));
    connect(_menuButton, &QToolButton::clicked, this,
            [this] { Q_EMIT menuRequested(_menuButton->mapToGlobal(QPoint(0, _menuButton->height()))); });
    outer->addWidget(_menuButton);
}

void ListTile::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT activated();
    QFrame::mouseReleaseEvent(event);
}

void ListTile::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        Q_EMIT activated();
        return;
    }
    QFrame::keyPressEvent(event);
}

void ListTile::contextMenuEvent(QContextMenuEvent *event)
{
    Q_EMIT menuRequested(event->globalPos());
}

} // namespace kestrine
