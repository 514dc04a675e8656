/*
 * Builds the tile for one saved list, holding its name, points, faction line and optional emblem,
 * badges, frozen and tournament lines, and turns mouse, key and wheel input into the tile's
 * signals. A left press stores _pressAt, which a long enough move consumes to start a drag and a
 * release consumes to emit activated, so a drag never also counts as a click. Drags carry the list
 * id and its folder id in a custom MIME payload that readDrag parses back. Tournament tiles refuse
 * dragging and deleting.
 */
#include "app/ui/list_tile.h"

#include "uikit/eliding_label.h"

#include "app/ui/home_screen_support.h"
#include "app/ui/home_tile_text.h"

#include "gamedata/list_freeze_service.h"
#include "uikit/app_colors.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cstdlib>

namespace kestrine {

namespace {

QLabel *mutedLabel(const QString &text, const QString &name, const QColor &color, bool eliding = false)
{
    // The label is an ElidingLabel when eliding is set, otherwise a plain QLabel, and takes the
    // given colour.
    QLabel *label = eliding ? new ElidingLabel(text) : new QLabel(text);
    label->setObjectName(name);
    label->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(color.name()));
    return label;
}

} // namespace

ListTile::ListTile(const ArmyListMetadata &row, ListTileOptions options, QWidget *parent)
    : QFrame(parent)
    , _row(row)
    , _options(std::move(options))
    , _menuButton(new QToolButton)
{
    // The object name and the listId property both identify the tile by its list id.
    setObjectName(QStringLiteral("list_") + row.id);
    setProperty("listId", row.id);
    // Strong focus lets the tile take keyboard focus, which keyPressEvent and the focus border
    // need.
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setStyleSheet(QStringLiteral("ListTile { background: %1; border: 1px solid %2; border-radius: 6px; }"
                                 "ListTile:focus { border: 1px solid %3; }"
                                 "QLabel { background: transparent; border: none; }")
                      .arg(AppColors::listItemBackground().name(), AppColors::listItemBorder().name(),
                           AppColors::accentColor().name()));

    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(10, 8, 6, 8);
    // The drag handle appears only on reorderable tiles; Ctrl+Up and Ctrl+Down work only there
    // too.
    if (_options.reorderable) {
        auto *handle = new QLabel(QStringLiteral("\u2630"));
        handle->setObjectName(QStringLiteral("dragHandle"));
        handle->setFixedSize(28, 28);
        handle->setAlignment(Qt::AlignCenter);
        handle->setToolTip(tr("Drag to reorder"));
        handle->setCursor(Qt::OpenHandCursor);
        handle->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: 18px; }").arg(AppColors::secondaryText().name()));
        _handle = handle;
        outer->addWidget(handle);
    }

    auto *text = new QVBoxLayout;
    text->setSpacing(2);
    auto *titleRow = new QHBoxLayout;
    if (!_options.emblem.isNull()) {
        auto *emblem = new QLabel;
        emblem->setObjectName(QStringLiteral("factionEmblem"));
        emblem->setPixmap(_options.emblem);
        titleRow->addWidget(emblem);
    }
    QLabel *name = new ElidingLabel(row.displayName());
    name->setToolTip(row.displayName());
    name->setObjectName(QStringLiteral("tileName"));
    QFont bold = name->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.1);
    name->setFont(bold);
    name->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(AppColors::primaryText().name()));
    // An ignored horizontal size policy lets the name shrink below its text width, so the points
    // pill keeps its space.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    titleRow->addWidget(name, 1);
    if (_options.forceSyncAttention) {
        auto *badge = mutedLabel(QStringLiteral("\u26a0"), QStringLiteral("forceSyncBadge"), AppColors::accentColor());
        badge->setToolTip(tr("The Quorvane force needs attention"));
        badge->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: 16px; }").arg(AppColors::accentColor().name()));
        titleRow->addWidget(badge);
    }
    auto *points = new QLabel(HomeTileText::pointsText(row));
    points->setObjectName(QStringLiteral("tilePoints"));
    points->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 8px; padding: 2px 8px; }")
                              .arg(AppColors::pointsBackground().name(), AppColors::darkText().name()));
    titleRow->addWidget(points);
    text->addLayout(titleRow);

    auto *factionRow = new QHBoxLayout;
    auto *faction = mutedLabel(_options.factionLine, QStringLiteral("tileFaction"), AppColors::secondaryText(), true);
    faction->setToolTip(_options.factionLine);
    faction->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    factionRow->addWidget(faction, 1);
    if (!_options.matchRecord.isEmpty()) {
        auto *record = mutedLabel(_options.matchRecord, QStringLiteral("matchRecordBadge"), AppColors::primaryText());
        record->setToolTip(tr("Quorvane match record"));
        factionRow->addWidget(record);
    }
    text->addLayout(factionRow);
    // The frozen line's blue differs by theme so it stays readable on light and dark backgrounds.
    if (row.isFrozen()) {
        text->addWidget(mutedLabel(QStringLiteral("\u2744 ") + ListFreezeService::label(row.frozenAt),
                                   QStringLiteral("tileFrozen"),
                                   AppColors::isLightTheme() ? QColor(0x1f, 0x5f, 0x9e) : QColor(0x8f, 0xc9, 0xff)));
    }
    if (isTournamentTile()) {
        text->addWidget(home::iconLine(home::padlockPixmap(false, AppColors::secondaryText()), _options.tournamentName,
                                       QStringLiteral("tileTournament"), AppColors::secondaryText()));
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

QMimeData *ListTile::dragData(const QString &listId, const QString &folderId)
{
    auto *data = new QMimeData;
    // The payload is the list id, a newline and the folder id, in UTF-8; the folder id may be
    // empty.
    data->setData(mimeType, (listId + QLatin1Char('\n') + folderId).toUtf8());
    return data;
}

std::optional<std::pair<QString, QString>> ListTile::readDrag(const QMimeData *data)
{
    if (!data || !data->hasFormat(mimeType))
        return std::nullopt;
    const QStringList parts = QString::fromUtf8(data->data(mimeType)).split(QLatin1Char('\n'));
    // Exactly two parts with a non-empty list id are needed: "abc\n" gives ("abc", ""), while an
    // id holding a newline splits into more parts and is refused.
    if (parts.size() != 2 || parts.first().isEmpty())
        return std::nullopt;
    return std::pair{parts.at(0), parts.at(1)};
}

void ListTile::mousePressEvent(QMouseEvent *event)
{
    // Only a left press arms a drag or click.
    if (event->button() == Qt::LeftButton)
        _pressAt = event->position().toPoint();
    QFrame::mousePressEvent(event);
}

void ListTile::mouseMoveEvent(QMouseEvent *event)
{
    // A drag starts once the left button is held and the pointer has moved at least the platform's
    // start-drag distance, measured as Manhattan length; clearing _pressAt first stops the later
    // release from counting as a click.
    if (_pressAt && (event->buttons() & Qt::LeftButton) && !isTournamentTile()
        && (event->position().toPoint() - *_pressAt).manhattanLength() >= QApplication::startDragDistance()) {
        _pressAt.reset();
        startDrag();
        return;
    }
    QFrame::mouseMoveEvent(event);
}

void ListTile::startDrag()
{
    QPointer<ListTile> self(this);
    auto *drag = new QDrag(this);
    drag->setMimeData(dragData(_row.id, _options.folderId));
    // The drag image is the tile itself, scaled to at most 360 px wide.
    drag->setPixmap(grab().scaledToWidth(std::min(width(), 360), Qt::SmoothTransformation));
    drag->setHotSpot(QPoint(12, 12));
    // The drop may rebuild the screen and delete this tile before exec returns.
    drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
    // The reset goes through the QPointer, which reads null if the drop deleted this tile.
    if (self)
        self->_pressAt.reset();
}

void ListTile::mouseReleaseEvent(QMouseEvent *event)
{
    // A click needs an unconsumed press, the left button and a release inside the tile.
    const bool click = _pressAt && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    _pressAt.reset();
    QFrame::mouseReleaseEvent(event);
    if (click)
        Q_EMIT activated();
}

void ListTile::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    // Return or Enter activates; with Shift it asks to view instead.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (event->modifiers() & Qt::ShiftModifier)
            Q_EMIT viewRequested();
        else
            Q_EMIT activated();
        return;
    }
    if (_options.reorderable && (event->modifiers() & Qt::ControlModifier) && (key == Qt::Key_Up || key == Qt::Key_Down)) {
        // Up asks to move by -1, Down by +1.
        Q_EMIT moveRequested(key == Qt::Key_Up ? -1 : 1);
        return;
    }
    if (key == Qt::Key_Space) {
        Q_EMIT activated();
        return;
    }
    // On tournament tiles Delete and Backspace fall through to the base handler.
    if ((key == Qt::Key_Delete || key == Qt::Key_Backspace) && !isTournamentTile()) {
        Q_EMIT deleteRequested();
        return;
    }
    if (key == Qt::Key_Menu) {
        // The keyboard menu key opens the menu at the tile's centre.
        Q_EMIT menuRequested(mapToGlobal(QPoint(width() / 2, height() / 2)));
        return;
    }
    QFrame::keyPressEvent(event);
}

void ListTile::wheelEvent(QWheelEvent *event)
{
    constexpr int kSwipeDistance = 240;
    const QPoint delta = event->angleDelta();
    // A mostly vertical wheel step resets the swipe and scrolls as usual.
    if (std::abs(delta.x()) <= std::abs(delta.y())) {
        _swipe = 0;
        QFrame::wheelEvent(event);
        return;
    }
    event->accept();
    // Horizontal steps add up until they reach 240 either way, e.g. two steps of +120 ask to view
    // and two of -120 ask to delete; the total resets once it fires.
    _swipe += delta.x();
    if (_swipe >= kSwipeDistance) {
        _swipe = 0;
        Q_EMIT viewRequested();
    } else if (_swipe <= -kSwipeDistance) {
        _swipe = 0;
        // A left swipe on a tournament tile clears the total without asking to delete.
        if (!isTournamentTile())
            Q_EMIT deleteRequested();
    }
}

void ListTile::contextMenuEvent(QContextMenuEvent *event)
{
    // The menu opens at the pointer's global position.
    Q_EMIT menuRequested(event->globalPos());
}

} // namespace kestrine
