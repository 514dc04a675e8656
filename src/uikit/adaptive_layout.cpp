/*
 * Widgets that rearrange the children they are given as their own width changes: a width-capped
 * column, a grid of tiles, a side column beside the content, two datasheet columns, and a helper
 * that opens a nested button's menu on right click. Each layout widget reparents its children to
 * itself in the constructor and does its work in resizeEvent. SideColumnLayout and
 * DatasheetColumns rebuild only when their mode flips, always in the same order: park the
 * children, dropLayout the old scroll areas and layout, then build fresh holders and add the
 * children back. Margins and child geometry are recomputed on every resize.
 */
#include "uikit/adaptive_layout.h"

#include "uikit/layout_utils.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kestrine {

namespace {

int px(double value)
{
    // std::lround rounds halves away from zero, so 2.5 becomes 3 and -2.5 becomes -3.
    return static_cast<int>(std::lround(value));
}

QMargins pxMargins(const QMarginsF &m)
{
    return {px(m.left()), px(m.top()), px(m.right()), px(m.bottom())};
}

QScrollArea *scrollArea(QWidget *parent, QWidget *content)
{
    // Widget-resizable keeps the content as wide as the viewport, and with the horizontal bar off
    // the only scrolling is vertical.
    auto *area = new QScrollArea(parent);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidget(content);
    return area;
}

// Moves the parts back under the owner (hidden) so that a rebuild can drop its containers.
void park(QWidget *owner, const QList<QPointer<QWidget>> &parts)
{
    // QPointer turns null once a part is deleted elsewhere, so deleted parts are skipped.
    // Reparenting to the owner keeps each part alive when dropLayout deletes the holders and
    // scroll areas that contained it.
    for (const QPointer<QWidget> &part : parts) {
        if (part) {
            part->hide();
            part->setParent(owner);
        }
    }
}

void dropLayout(QWidget *owner)
{
    if (QLayout *old = owner->layout()) {
        // Each widget still in the old layout is a scroll area from the previous build. It is
        // hidden and unparented at once, so it no longer draws or counts as a child, and is
        // deleted later by the event loop.
        while (QLayoutItem *item = old->takeAt(0)) {
            if (QWidget *w = item->widget()) {
                w->hide();
                w->setParent(nullptr);
                w->deleteLater();
            }
            delete item;
        }
        // A widget holds only one layout, so the old one must be gone before build installs a new
        // layout on the same widget.
        delete old;
    }
}

QVBoxLayout *column(QWidget *holder)
{
    auto *layout = new QVBoxLayout(holder);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}

void addShown(QBoxLayout *layout, QWidget *widget, Qt::Alignment alignment = {})
{
    // A null widget is skipped, so optional parts such as Settings::side can be left unset.
    if (!widget)
        return;
    layout->addWidget(widget, 0, alignment);
    // park hid every part, so each part must be shown again when it is placed.
    widget->show();
}

} // namespace

QMarginsF ReadableWidth::insetsFor(double width, double maxWidth, QMarginsF base)
{
    // A width that is not finite, or one that fits within maxWidth, leaves the base insets
    // unchanged.
    if (!WideLayoutPreference::enabled() || !std::isfinite(width) || width <= maxWidth)
        return base;
    // For a width of 1600 and maxWidth 1280, side is 160, which is added to both the left and the
    // right base inset.
    const double side = (width - maxWidth) / 2;
    return base + QMarginsF(side, 0, side, 0);
}

ReadableWidth::ReadableWidth(QWidget *child, double maxWidth, QWidget *parent)
    : QWidget(parent)
    , _child(child)
    , _maxWidth(maxWidth)
{
    child->setParent(this);
}

void ReadableWidth::setInsetsHandler(InsetsHandler handler, QMarginsF base)
{
    _insetsHandler = std::move(handler);
    _base = base;
    if (_insetsHandler)
        _insetsHandler(insetsFor(width(), _maxWidth, _base));
}

QSize ReadableWidth::sizeHint() const
{
    return _child ? _child->sizeHint() : QSize();
}

QSize ReadableWidth::minimumSizeHint() const
{
    return _child ? _child->minimumSizeHint() : QSize();
}

void ReadableWidth::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (!_child)
        return;
    // With a handler the child spans the whole widget and the handler receives the insets, so the
    // child can pad its scrolling content instead of being narrowed.
    if (_insetsHandler) {
        _child->setGeometry(rect());
        _insetsHandler(insetsFor(width(), _maxWidth, _base));
        return;
    }
    if (!WideLayoutPreference::enabled()) {
        _child->setGeometry(rect());
        return;
    }
    // Without a handler the child is narrowed and centred: at a width of 1000 with maxWidth 720, w
    // is 720 and x is (1000 - 720) / 2 = 140.
    const int w = std::min(width(), px(_maxWidth));
    _child->setGeometry((width() - w) / 2, 0, w, height());
}

int ResponsiveGrid::columnsFor(double width, double minTileWidth, int maxColumns, double spacing)
{
    if (!std::isfinite(width))
        return 1;
    // Adding one spacing to the width accounts for n tiles having only n - 1 gaps between them.
    // For a width of 1000, tiles of 300 and spacing 20: floor(1020 / 320) = 3.
    const double columns = std::floor((width + spacing) / (minTileWidth + spacing));
    // The upper limit is raised to at least 1, so a maxColumns of 0 or less still yields one
    // column.
    return static_cast<int>(std::clamp(columns, 1.0, static_cast<double>(std::max(1, maxColumns))));
}

ResponsiveGrid::ResponsiveGrid(QList<QWidget *> children, double minTileWidth, int maxColumns,
                               double spacing, QWidget *parent)
    : QWidget(parent)
    , _minTileWidth(minTileWidth)
    , _maxColumns(maxColumns)
    , _spacing(px(spacing))
{
    for (QWidget *child : children) {
        child->setParent(this);
        _children.append(child);
    }
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Height-for-width lets a parent layout ask heightForWidth for the height that the dealt
    // columns need at a given width.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int ResponsiveGrid::columnsAt(int width) const
{
    // The stored spacing has already been rounded to whole pixels, so columnsFor receives the
    // rounded value.
    return WideLayoutPreference::enabled()
               ? columnsFor(width, _minTileWidth, _maxColumns, _spacing)
               : 1;
}

int ResponsiveGrid::place(int width, bool apply) const
{
    const int columns = columnsAt(width);
    // For a width of 1000, 3 columns and spacing 20, columnWidth is (1000 - 40) / 3 = 320.
    const double columnWidth = (width - _spacing * (columns - 1)) / double(columns);
    std::vector<int> heights(columns, 0);
    int index = 0;
    for (const QPointer<QWidget> &child : _children) {
        // Deleted children are skipped without using an index, so the remaining children close up
        // the gap.
        if (!child)
            continue;
        const int col = index++ % columns;
        // Both edges come from unrounded positions and are rounded separately, so rounding errors
        // do not add up across columns. Column 1 in the example above gets x = round(340) = 340
        // and w = round(660) - 340 = 320.
        const int x = px(col * (columnWidth + _spacing));
        const int w = px((col + 1) * columnWidth + col * _spacing) - x;
        const int h = child->hasHeightForWidth() ? child->heightForWidth(w)
                                                 : child->sizeHint().height();
        // Spacing goes only between tiles stacked in one column, never above the first tile.
        if (heights[col] > 0)
            heights[col] += _spacing;
        if (apply)
            child->setGeometry(x, heights[col], w, h);
        heights[col] += h;
    }
    // columnsAt never returns less than 1, so heights always has an element; with no live children
    // the result is 0.
    return *std::max_element(heights.begin(), heights.end());
}

int ResponsiveGrid::heightForWidth(int width) const
{
    // The same placement pass runs without moving any child, so the height reported always matches
    // what resizeEvent lays out.
    return place(width, false);
}

QSize ResponsiveGrid::sizeHint() const
{
    // The preferred size is one tile wide, which is a single column whenever the minimum tile
    // width alone fits one column.
    const int width = px(_minTileWidth);
    return {width, heightForWidth(width)};
}

void ResponsiveGrid::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int columns = columnsAt(width());
    // The parent is asked to recompute the geometry only when the column count changes, which is
    // when the height for the width can jump. Every resize still places the children.
    if (columns != _columns) {
        _columns = columns;
        updateGeometry();
    }
    place(width(), true);
}

SideColumnLayout::SideColumnLayout(Settings settings, QWidget *parent)
    : QWidget(parent)
    , _settings(std::move(settings))
{
    // The side part, the narrow view and the children are all tracked so that park can move them
    // back before each rebuild. Null entries are left out.
    for (QWidget *part : QList<QWidget *>{_settings.side, _settings.narrowView} + _settings.children) {
        if (part) {
            part->setParent(this);
            _parts.append(part);
        }
    }
}

void SideColumnLayout::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const bool wide = isWideLayout(this);
    // The first resize always builds. After that the layout is rebuilt only when the wide state
    // flips, and the margins are updated on every resize.
    if (!_built || wide != _wide)
        build(wide);
    updateMargins();
}

void SideColumnLayout::build(bool wide)
{
    _built = true;
    _wide = wide;
    park(this, _parts);
    dropLayout(this);
    // The old holders were inside the scroll areas that dropLayout deletes, so these pointers are
    // cleared before anything else reads them.
    _sideHolder = _contentHolder = nullptr;
    _sideScroll = nullptr;
    const Qt::Alignment alignment = _settings.centerContent ? Qt::AlignHCenter : Qt::Alignment();
    if (wide) {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        _sideHolder = new QWidget;
        auto *sideColumn = column(_sideHolder);
        addShown(sideColumn, _settings.side);
        // The stretch below the side keeps it at the top of its scroll area when it is shorter
        // than the viewport.
        sideColumn->addStretch();
        _sideScroll = scrollArea(this, _sideHolder);
        row->addWidget(_sideScroll);
        _contentHolder = new QWidget;
        auto *content = column(_contentHolder);
        for (QWidget *child : _settings.children)
            addShown(content, child, alignment);
        content->addStretch();
        // Stretch factor 1 gives the content scroll area all the room the side scroll area, fixed
        // in updateMargins, leaves over.
        row->addWidget(scrollArea(this, _contentHolder), 1);
        return;
    }
    auto *outer = column(this);
    // When a narrow view is set, it alone fills the narrow layout; the side part and the children
    // stay parked and hidden.
    if (_settings.narrowView) {
        addShown(outer, _settings.narrowView);
        return;
    }
    _contentHolder = new QWidget;
    auto *content = column(_contentHolder);
    // In the single column the vertical padding goes on the content itself, since updateMargins
    // sets no margins while the layout is narrow.
    content->setContentsMargins(0, px(_settings.topPadding), 0, px(_settings.bottomPadding));
    addShown(content, _settings.side);
    if (_settings.gap > 0)
        content->addSpacing(px(_settings.gap));
    for (QWidget *child : _settings.children)
        addShown(content, child, alignment);
    content->addStretch();
    outer->addWidget(scrollArea(this, _contentHolder));
}

void SideColumnLayout::updateMargins()
{
    // _sideScroll and the holders used below exist only after a wide build, so the narrow case
    // must return first.
    if (!_wide) {
        _margin = 0;
        return;
    }
    const double w = width();
    // The space left over beyond the two columns is split evenly. For a width of 1540 with side
    // 380 and content 760, the margin is 200, the side scroll area is 580 wide, and 200 is added
    // left of the side and right of the content.
    _margin = std::isfinite(w)
                  ? std::max(0.0, w - _settings.sideWidth - _settings.contentWidth) / 2
                  : 0;
    const int top = px(_settings.topPadding);
    const int bottom = px(_settings.bottomPadding);
    _sideScroll->setFixedWidth(px(_margin + _settings.sideWidth));
    _sideHolder->layout()->setContentsMargins(px(_margin), top, 0, bottom);
    _contentHolder->layout()->setContentsMargins(0, top, px(_margin), bottom);
}

DatasheetColumns::DatasheetColumns(QList<QWidget *> left, QList<QWidget *> right,
                                   QMarginsF padding, double gap, QWidget *parent)
    : QWidget(parent)
    , _padding(padding)
    , _gap(gap)
{
    for (QWidget *view : left) {
        view->setParent(this);
        _left.append(view);
    }
    for (QWidget *view : right) {
        view->setParent(this);
        _right.append(view);
    }
}

void DatasheetColumns::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Two columns require right-hand views, the wide layout and a width of at least 880. Otherwise
    // every view goes in one column.
    const bool two = !_right.isEmpty() && isWideLayout(this) && width() >= 880;
    if (!_built || two != _twoColumns)
        build(two);
    // In two columns the padding also gains centring insets past 1280, so at a width of 1480 the
    // padding grows by 100 on each side. One column uses the bare padding.
    _content->layout()->setContentsMargins(
        pxMargins(two ? ReadableWidth::insetsFor(width(), 1280, _padding) : _padding));
}

void DatasheetColumns::build(bool twoColumns)
{
    _built = true;
    _twoColumns = twoColumns;
    park(this, _left + _right);
    dropLayout(this);
    // The content is created fresh on every build because the previous one was inside the scroll
    // area that dropLayout deleted.
    _content = new QWidget;
    if (twoColumns) {
        auto *row = new QHBoxLayout(_content);
        row->setSpacing(0);
        auto *leftHolder = new QWidget(_content);
        auto *leftColumn = column(leftHolder);
        for (const QPointer<QWidget> &view : _left)
            addShown(leftColumn, view);
        leftColumn->addStretch();
        auto *rightHolder = new QWidget(_content);
        auto *rightColumn = column(rightHolder);
        for (const QPointer<QWidget> &view : _right)
            addShown(rightColumn, view);
        rightColumn->addStretch();
        // Stretch factors 5 and 4 split the width left over after the gap. Top alignment keeps the
        // shorter column from being stretched to the taller one's height.
        row->addWidget(leftHolder, 5, Qt::AlignTop);
        if (_gap > 0)
            row->addSpacing(px(_gap));
        row->addWidget(rightHolder, 4, Qt::AlignTop);
    } else {
        auto *single = column(_content);
        // One column shows the left views first and then the right ones, each group in its given
        // order.
        for (const QPointer<QWidget> &view : _left + _right)
            addShown(single, view);
        single->addStretch();
    }
    _scroll = scrollArea(this, _content);
    // column installs the layout on this widget; that is possible only because dropLayout removed
    // the previous one.
    column(this)->addWidget(_scroll);
}

// Having the item as its QObject parent makes the watcher die with the item, so nothing else has
// to delete it.
SecondaryTapMenu::SecondaryTapMenu(QWidget *item)
    : QObject(item)
{
    // The default policy is what makes the item receive the ContextMenu events that the filter
    // intercepts.
    item->setContextMenuPolicy(Qt::DefaultContextMenu);
    item->installEventFilter(this);
}

SecondaryTapMenu *SecondaryTapMenu::install(QWidget *item)
{
    return new SecondaryTapMenu(item);
}

bool SecondaryTapMenu::openMenuIn(QWidget *item)
{
    if (!item)
        return false;
    // A tool button is checked before a push button, and the item itself is checked before any of
    // its children.
    if (auto *tool = qobject_cast<QToolButton *>(item); tool && tool->menu()) {
        tool->showMenu();
        return true;
    }
    if (auto *push = qobject_cast<QPushButton *>(item); push && push->menu()) {
        push->showMenu();
        return true;
    }
    for (QObject *child : item->children()) {
        // Children that are windows of their own are not searched, so a popup or dialog parented
        // to the item is never opened.
        if (auto *widget = qobject_cast<QWidget *>(child); widget && !widget->isWindow()) {
            if (openMenuIn(widget))
                return true;
        }
    }
    return false;
}

bool SecondaryTapMenu::eventFilter(QObject *watched, QEvent *event)
{
    // Only context-menu events on the item that installed this watcher are handled.
    if (event->type() == QEvent::ContextMenu && watched == parent()) {
        if (openMenuIn(static_cast<QWidget *>(watched))) {
            // The event is consumed only when a menu was opened; otherwise it goes on to the
            // default handling.
            event->accept();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace kestrine
