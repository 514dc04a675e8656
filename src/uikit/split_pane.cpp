/*
 * Lays out a screen's primary view beside an optional companion pane. SplitPane puts the primary
 * view and the companion in two PaneMedia sides with a SplitPaneDivider between them, and rebuild
 * runs on controller changes, resizes, setting changes and theme switches. Each build reports
 * active state, tab ids and whether a split is possible to the controller, then, only while split,
 * refreshes the tab chips, the header and the tab bodies, each skipped when its signature or
 * content key is unchanged. The divider drives drags through SplitPane's private drag methods, and
 * SplitPaneToggleButton follows the controller, the theme and its window's size.
 */
#include "uikit/split_pane.h"

#include "uikit/eliding_label.h"

#include "uikit/app_colors.h"
#include "uikit/app_icons.h"
#include "uikit/flow_layout.h"
#include "uikit/layout_utils.h"
#include "uikit/split_pane_controller.h"
#include "uikit/split_pane_geometry.h"
#include "uikit/theme_notifier.h"

#include <QApplication>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cmath>
#include <utility>

namespace kestrine {

namespace {

// The dynamic property that setMediaActive switches on a PaneMedia.
constexpr const char *kLayoutRootProperty = "kestrineLayoutRoot";

// The icon is tinted with the colour current at build time, which is why the header is rebuilt
// after a theme switch; the click handler is tied to the button and goes away with it.
QToolButton *iconButton(AppIcon icon, const QString &tooltip, QWidget *parent,
                        std::function<void()> onClick)
{
    auto *button = new QToolButton(parent);
    button->setIcon(appIcon(icon, AppColors::primaryText()));
    button->setIconSize(QSize(20, 20));
    button->setToolTip(tooltip);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    QObject::connect(button, &QToolButton::clicked, button, std::move(onClick));
    return button;
}

// Takes a widget out of the view at once; it is deleted once the event that replaced it (maybe
// its own click) has been handled.
void discard(QWidget *widget)
{
    // Hiding and unparenting at once stop the widget from painting and take it off its parent's
    // children; deleteLater waits until the running event is done.
    widget->hide();
    widget->setParent(nullptr);
    widget->deleteLater();
}

void fill(QWidget *container, QWidget *child)
{
    // The zero-margin layout is made on first use; later calls only append.
    if (!container->layout()) {
        auto *layout = new QVBoxLayout(container);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }
    container->layout()->addWidget(child);
}

} // namespace

PaneMedia::PaneMedia(QWidget *parent)
    : QWidget(parent)
{
    markAsLayoutRoot(this);
}

void PaneMedia::setChild(QWidget *child)
{
    // The earlier child is not removed; the new one is reparented and sized to the whole side, and
    // resizeEvent keeps it filling the side.
    _child = child;
    child->setParent(this);
    child->setGeometry(rect());
    child->show();
}

void PaneMedia::setMediaActive(bool active)
{
    setProperty(kLayoutRootProperty, active);
}

void PaneMedia::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (_child)
        _child->setGeometry(rect());
}

PaneTabChip::PaneTabChip(const QString &label, bool selected, std::function<void()> onTap,
                         QWidget *parent)
    : QPushButton(label, parent)
    , _selected(selected)
{
    setObjectName(QStringLiteral("paneTabChip"));
    // The "selected" property lets a style sheet draw the selected chip apart; the selected chip
    // gets no click handler, so pressing it does nothing.
    setProperty("selected", selected);
    setCursor(selected ? Qt::ArrowCursor : Qt::PointingHandCursor);
    QFont chipFont = font();
    chipFont.setWeight(selected ? QFont::DemiBold : QFont::Normal);
    setFont(chipFont);
    if (!selected && onTap)
        connect(this, &QPushButton::clicked, this, std::move(onTap));
}

PanePrompt::PanePrompt(const QString &message, std::optional<Action> action, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("panePrompt"));
    auto *layout = new QVBoxLayout(this);
    // Stretches above and below centre the message and button vertically.
    layout->addStretch();
    auto *text = new QLabel(message, this);
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    layout->addWidget(text);
    // The button needs both a non-empty label and a callback; with either missing the prompt is
    // just the message.
    if (action && !action->label.isEmpty() && action->onPressed) {
        _action = new QPushButton(appIcon(action->icon, AppColors::onPrimaryAction(), 18),
                                  action->label, this);
        _action->setProperty("role", QStringLiteral("primaryAction"));
        connect(_action, &QPushButton::clicked, this, std::move(action->onPressed));
        layout->addSpacing(12);
        layout->addWidget(_action, 0, Qt::AlignHCenter);
    }
    layout->addStretch();
}

PaneEntry::Builder panePrompt(const QString &message, std::optional<PanePrompt::Action> action)
{
    // The captured action is copied into each PanePrompt, so the builder can run again after a
    // prompt has moved its callback out.
    return [message, action](QWidget *parent) { return new PanePrompt(message, action, parent); };
}

PaneEntry::Builder paneTitle(const QString &text)
{
    return [text](QWidget *parent) {
        auto *label = new ElidingLabel(text, parent);
        label->setObjectName(QStringLiteral("paneTitle"));
        // An ignored horizontal size policy keeps a long title from widening the header; the label
        // elides it and the tooltip keeps the full text.
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        label->setToolTip(text);
        return label;
    };
}

SplitPane::SplitPane(SplitPaneController *controller, QWidget *primary, Settings settings,
                     QWidget *parent)
    : QWidget(parent)
    , _settings(std::move(settings))
    , _primary(primary)
    , _primaryMedia(new PaneMedia(this))
    , _divider(new SplitPaneDivider(this))
    , _companionMedia(new PaneMedia(this))
    , _companion(new QWidget)
    , _companionLayout(new QVBoxLayout(_companion))
    , _chipRow(new QWidget(_companion))
    , _chipFlow(new FlowLayout(_chipRow, 6))
    , _bodyStack(new QStackedWidget(_companion))
{
    // The primary view keeps its place (and state) whether the layout is split or single.
    _primaryMedia->setObjectName(QStringLiteral("SplitPane.primary"));
    // The primary view is reparented into its side here and stays there in every layout.
    _primaryMedia->setChild(primary);
    _companion->setObjectName(QStringLiteral("companionPane"));
    _companionMedia->setChild(_companion);
    _companionLayout->setContentsMargins(0, 0, 0, 0);
    _companionLayout->setSpacing(0);
    _chipFlow->setCentered(true);
    _chipFlow->setContentsMargins(8, 8, 8, 8);
    _companionLayout->addWidget(_chipRow);
    _companionLayout->addWidget(_bodyStack, 1);
    // The chips and the header draw in the palette's colours: build them anew after a switch.
    connect(static_cast<ThemeNotifier *>(AppColors::notifier()), &ThemeNotifier::themeChanged,
            this, [this] {
                // Resetting both signatures forces rebuildChips and rebuildHeader to build anew;
                // bodies keep their content because their keys are unchanged.
                _chipSignature = QStringLiteral("\x1f");
                _headerSignature = QStringLiteral("\x1f");
                rebuild();
                update();
            });
    setController(controller);
}

SplitPane::~SplitPane()
{
    // The controller is a QPointer, so the stored connection is dropped by hand.
    disconnect(_listener);
}

void SplitPane::setController(SplitPaneController *controller)
{
    // Setting the same non-null controller again does nothing; a null controller set twice still
    // rebuilds, which lays out the primary view alone.
    if (controller == _controller && _controller)
        return;
    disconnect(_listener);
    _controller = controller;
    if (controller)
        _listener = connect(controller, &SplitPaneController::changed, this, &SplitPane::rebuild);
    rebuild();
}

void SplitPane::setSettings(Settings settings)
{
    _settings = std::move(settings);
    // New settings force the chips and header to rebuild; a body is kept while its content key
    // stays the same.
    _chipSignature = QStringLiteral("\x1f");
    _headerSignature = QStringLiteral("\x1f");
    rebuild();
}

void SplitPane::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A new width may cross the wide-layout test or change the widths of the sides.
    rebuild();
}

const PaneTab *SplitPane::currentTab() const
{
    // Returns null only with no tabs; when no tab matches the controller's tab, or there is no
    // controller, the first tab is used.
    if (_settings.tabs.isEmpty())
        return nullptr;
    for (const PaneTab &tab : _settings.tabs) {
        if (_controller && tab.id == _controller->tab())
            return &tab;
    }
    return &_settings.tabs.first();
}

void SplitPane::rebuild()
{
    // Calls arriving while a build runs, such as from a changed signal the controller may emit
    // during attach, return at once.
    if (_rebuilding)
        return;
    if (!_controller) {
        // Without a controller the primary view fills the whole width and nothing is built.
        layoutSides(false);
        return;
    }
    _rebuilding = true;
    // Example: a wide window, enabled settings, two tabs and a hidden controller give canSplit
    // true but active false, so the controller learns a split is possible though none is shown.
    const bool canSplit = _settings.enabled && !_settings.tabs.isEmpty() && isWideLayout(this);
    const bool active = canSplit && _controller->visible();
    QSet<QString> ids;
    for (const PaneTab &tab : _settings.tabs)
        ids.insert(tab.id);
    _controller->attach(this, active, ids, canSplit);
    if (active) {
        // Not null here: active requires a non-empty tab list.
        const PaneTab &current = *currentTab();
        rebuildChips(current);
        rebuildHeader(current);
        rebuildBodies(current);
    }
    layoutSides(active);
    _rebuilding = false;
}

void SplitPane::layoutSides(bool active)
{
    _split = active;
    _primaryMedia->setMediaActive(active);
    _divider->setVisible(active);
    _companionMedia->setVisible(active);
    if (!active) {
        _primaryMedia->setGeometry(rect());
        return;
    }
    // While dragging, the drag ratio overrides the controller's stored one.
    const double ratio = _dragRatio.value_or(_controller->ratio());
    const SplitPaneGeometry g = splitPaneGeometry(width(), ratio, _settings.minPaneWidth);
    // Example: width 1000 and g.primary 499.6 round to 500; the divider starts at 500 and the
    // companion at 500 plus the divider width, taking the rest, so the three sides tile the width
    // with no gap.
    const int primary = static_cast<int>(std::lround(g.primary));
    const int divider = static_cast<int>(kSplitDividerWidth);
    _primaryMedia->setGeometry(0, 0, primary, height());
    _divider->setGeometry(primary, 0, divider, height());
    _companionMedia->setGeometry(primary + divider, 0, width() - primary - divider, height());
}

void SplitPane::rebuildChips(const PaneTab &current)
{
    // With fewer than two tabs the signature is empty; otherwise it joins every id and label with
    // separator characters and ends with the current id, so a change of order, label or selection
    // rebuilds the chips.
    QString signature;
    if (_settings.tabs.size() >= 2) {
        for (const PaneTab &tab : _settings.tabs)
            signature += tab.id + QLatin1Char('\x1f') + tab.label + QLatin1Char('\x1e');
        signature += current.id;
    }
    if (signature == _chipSignature)
        return;
    _chipSignature = signature;
    // exchange empties _chips before the old chips go, and each one leaves the flow layout before
    // it is discarded.
    for (PaneTabChip *chip : std::exchange(_chips, {})) {
        _chipFlow->removeWidget(chip);
        discard(chip);
    }
    // A single tab needs no chooser, so the row is hidden.
    _chipRow->setVisible(_settings.tabs.size() >= 2);
    if (_settings.tabs.size() < 2)
        return;
    for (const PaneTab &tab : _settings.tabs) {
        const QString id = tab.id;
        // The chip holds a QPointer, so a click after the controller is gone does nothing.
        QPointer<SplitPaneController> controller = _controller;
        auto *chip = new PaneTabChip(tab.label, tab.id == current.id,
                                     [controller, id] {
                                         if (controller)
                                             controller->setTab(id);
                                     },
                                     _chipRow);
        _chips.append(chip);
        _chipFlow->addWidget(chip);
    }
}

void SplitPane::rebuildHeader(const PaneTab &current)
{
    const QList<PaneEntryPtr> stack = _controller->stackOf(current.id);
    // The signature is the tab, the top entry's key and the stack depth, so a push, pop or tab
    // change rebuilds the header; an empty stack gives an empty signature.
    const QString signature =
        stack.isEmpty() ? QString()
                        : QStringLiteral("%1|%2|%3").arg(current.id).arg(stack.last()->key()).arg(
                              stack.size());
    // Skipped only when the signature matches and a header exists exactly when the stack has
    // entries.
    if (signature == _headerSignature && (_header != nullptr) == !stack.isEmpty())
        return;
    _headerSignature = signature;
    if (_header) {
        _companionLayout->removeWidget(_header);
        discard(std::exchange(_header, nullptr));
    }
    if (stack.isEmpty())
        return;
    const PaneEntryPtr top = stack.last();
    const QString tab = current.id;
    QPointer<SplitPaneController> controller = _controller;
    _header = new QWidget(_companion);
    _header->setObjectName(QStringLiteral("paneHeader"));
    _header->setAttribute(Qt::WA_StyledBackground);
    auto *row = new QHBoxLayout(_header);
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(4);
    // With one entry the leading button closes it; deeper stacks get Back plus a separate
    // close-all button.
    const bool single = stack.size() == 1;
    auto *leading = iconButton(single ? AppIcon::close : AppIcon::back,
                               single ? tr("Close") : tr("Back"), _header, [controller, tab] {
                                   if (controller)
                                       controller->pop(tab);
                               });
    leading->setObjectName(QStringLiteral("paneLeading"));
    row->addWidget(leading);
    auto *title = new QWidget(_header);
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // The title builder is optional; when present its widget is set in semi-bold and fills the
    // stretching title slot.
    if (top->title()) {
        QWidget *built = top->title()(title);
        QFont semiBold = built->font();
        semiBold.setWeight(QFont::DemiBold);
        built->setFont(semiBold);
        fill(title, built);
    }
    row->addWidget(title, 1);
    // The actions builder, when present, makes its widgets with the header as parent, and they sit
    // after the title.
    if (top->actions()) {
        for (QWidget *action : top->actions()(_header))
            row->addWidget(action);
    }
    // Only entries with a route offer opening full screen.
    if (top->route()) {
        auto *full = iconButton(AppIcon::openFullScreen, tr("Open full screen"), _header,
                                [controller, tab] {
                                    if (controller)
                                        controller->popOut(tab);
                                });
        full->setObjectName(QStringLiteral("paneOpenFullScreen"));
        row->addWidget(full);
    }
    if (!single) {
        auto *close = iconButton(AppIcon::close, tr("Close"), _header, [controller, tab] {
            if (controller)
                controller->closeAll(tab);
        });
        close->setObjectName(QStringLiteral("paneCloseAll"));
        row->addWidget(close);
    }
    // Inserting at the body stack's index puts the header between the chip row and the bodies.
    _companionLayout->insertWidget(_companionLayout->indexOf(_bodyStack), _header);
}

void SplitPane::rebuildBodies(const PaneTab &current)
{
    // A tab counts as visited once it has been current; visited keep-alive tabs keep their body
    // while other tabs show.
    _visited.insert(current.id);
    for (const PaneTab &tab : _settings.tabs) {
        // Example: tabs A (keep-alive) and B; after A then B are current, A's body stays; when A
        // is current again, B's body is discarded.
        const bool wanted = tab.id == current.id || (tab.keepAlive && _visited.contains(tab.id));
        QWidget *body = _bodies.value(tab.id);
        if (!wanted) {
            if (body) {
                _bodyStack->removeWidget(body);
                discard(body);
                _bodies.remove(tab.id);
                _contentKeys.remove(tab.id);
            }
            continue;
        }
        if (!body) {
            body = new QWidget;
            body->setObjectName(QStringLiteral("pane-slot:") + tab.id);
            auto *layout = new QVBoxLayout(body);
            layout->setContentsMargins(0, 0, 0, 0);
            _bodyStack->addWidget(body);
            _bodies.insert(tab.id, body);
        }
        const PaneEntryPtr top = _controller->topOf(tab.id);
        // The key is the top entry's key, or the tab's own key when its stack is empty and the
        // empty state shows.
        const QString key = top ? QStringLiteral("entry:%1").arg(top->key())
                                : QStringLiteral("pane-tab:") + tab.id;
        // An unchanged key keeps the built content and whatever state its widgets hold.
        if (_contentKeys.value(tab.id) == key)
            continue;
        _contentKeys.insert(tab.id, key);
        // A new key empties the body before the new content is built.
        while (QLayoutItem *item = body->layout()->takeAt(0)) {
            if (QWidget *old = item->widget())
                discard(old);
            delete item;
        }
        // Either builder may be empty, which leaves the body blank.
        const PaneEntry::Builder &builder = top ? top->builder() : tab.emptyState;
        if (builder) {
            QWidget *content = builder(body);
            // Content without an object name takes its key as name; the key is also set as the
            // "paneKey" property.
            content->setObjectName(content->objectName().isEmpty() ? key : content->objectName());
            content->setProperty("paneKey", key);
            body->layout()->addWidget(content);
        }
    }
    if (QWidget *body = _bodies.value(current.id))
        _bodyStack->setCurrentWidget(body);
}

void SplitPane::dragStart()
{
    // Without a controller the drag starts from a half.
    _dragRatio = _controller ? _controller->ratio() : 0.5;
    layoutSides(_split);
}

void SplitPane::dragUpdate(double dx)
{
    if (!_dragRatio)
        return;
    // Example: if the width minus the divider is 800, a 40-pixel move adds 0.05 to the ratio
    // before the clamp; the floor of 1 keeps a tiny width from dividing by zero or a negative
    // number.
    const double available = std::max(1.0, width() - kSplitDividerWidth);
    _dragRatio = std::clamp(*_dragRatio + dx / available, SplitPaneController::kMinRatio,
                            SplitPaneController::kMaxRatio);
    layoutSides(_split);
}

void SplitPane::dragEnd()
{
    if (!_controller)
        return;
    const double ratio = _dragRatio.value_or(_controller->ratio());
    // The drag ratio is cleared before the controller is told, so any layout run by that change
    // uses the stored ratio.
    _dragRatio.reset();
    // A drag always ends on a third, a half or two thirds.
    _controller->setRatio(SplitPaneController::snap(ratio));
    layoutSides(_split);
}

void SplitPane::dragCancel()
{
    // Dropping the drag ratio puts the divider back at the controller's stored ratio.
    _dragRatio.reset();
    layoutSides(_split);
}

void SplitPane::restoreDefaultRatio()
{
    // The new ratio reaches the sides at the next layoutSides call.
    if (_controller)
        _controller->setRatio(_controller->defaultRatio());
}

SplitPaneDivider::SplitPaneDivider(SplitPane *pane)
    : QWidget(pane)
    , _pane(pane)
{
    setObjectName(QStringLiteral("splitPaneDivider"));
    setCursor(Qt::SplitHCursor);
    setMouseTracking(true);
}

int SplitPaneDivider::lineWidth() const
{
    // Three pixels while dragging, two while hovered, else one.
    return _dragging ? 3 : _hovered ? 2 : 1;
}

QColor SplitPaneDivider::lineColor() const
{
    return _dragging ? AppColors::accentColor() : AppColors::cardBorder();
}

void SplitPaneDivider::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const int line = lineWidth();
    // Example: a widget 9 wide with a 3-pixel line fills from x 3 to 6.
    painter.fillRect(QRect((width() - line) / 2, 0, line, height()), lineColor());
}

void SplitPaneDivider::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Global positions are used because the divider itself moves during a drag, which would shift
    // its local coordinates.
    _pressX = event->globalPosition().x();
    _lastX = *_pressX;
}

void SplitPaneDivider::mouseMoveEvent(QMouseEvent *event)
{
    if (!_pressX || !(event->buttons() & Qt::LeftButton))
        return;
    const double x = event->globalPosition().x();
    if (!_dragging) {
        // Movement below the platform's drag distance doesn't start a drag, so a click or double
        // click leaves the ratio alone.
        if (std::abs(x - *_pressX) < QApplication::startDragDistance())
            return;
        _dragging = true;
        _pane->dragStart();
    }
    // Each update passes only the movement since the last event.
    _pane->dragUpdate(x - _lastX);
    _lastX = x;
    update();
}

void SplitPaneDivider::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    _pressX.reset();
    // A press released before any drag began ends nothing.
    if (!_dragging)
        return;
    _dragging = false;
    _pane->dragEnd();
    update();
}

void SplitPaneDivider::mouseDoubleClickEvent(QMouseEvent *event)
{
    // A double click resets the ratio through the controller rather than the drag ratio.
    if (event->button() == Qt::LeftButton)
        _pane->restoreDefaultRatio();
}

void SplitPaneDivider::enterEvent(QEnterEvent *)
{
    _hovered = true;
    update();
}

void SplitPaneDivider::leaveEvent(QEvent *)
{
    _hovered = false;
    update();
}

void SplitPaneDivider::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    _pressX.reset();
    // Hiding mid-drag, as when the layout stops being split, cancels the drag so no stale drag
    // ratio stays behind.
    if (_dragging) {
        _dragging = false;
        _pane->dragCancel();
    }
}

SplitPaneToggleButton::SplitPaneToggleButton(SplitPaneController *controller, QWidget *parent)
    : QToolButton(parent)
    , _controller(controller)
{
    setObjectName(QStringLiteral("splitPaneToggle"));
    setAutoRaise(true);
    setIconSize(QSize(22, 22));
    connect(this, &QToolButton::clicked, this, [this] {
        if (_controller)
            _controller->toggleVisible();
    });
    // The button follows controller changes, theme switches, parent changes and resizes of its
    // window.
    if (controller)
        connect(controller, &SplitPaneController::changed, this, &SplitPaneToggleButton::refresh);
    connect(static_cast<ThemeNotifier *>(AppColors::notifier()), &ThemeNotifier::themeChanged,
            this, &SplitPaneToggleButton::refresh);
    watchWindow();
    refresh();
}

void SplitPaneToggleButton::refresh()
{
    // The button shows only with a hideable pane on a wide layout; the icon's accent tint marks
    // the pane as visible.
    const bool shown = _controller && _controller->isHideable() && isWideLayout(this);
    setVisible(shown);
    if (!shown)
        return;
    const bool visible = _controller->visible();
    setIcon(appIcon(AppIcon::verticalSplit,
                    visible ? AppColors::accentColor() : AppColors::primaryText()));
    setToolTip(visible ? tr("Hide side panel") : tr("Show side panel"));
}

void SplitPaneToggleButton::watchWindow()
{
    QWidget *top = window();
    // The filter follows the current top-level window; when the button is itself the window it
    // installs no filter on itself.
    if (top == _window)
        return;
    if (_window)
        _window->removeEventFilter(this);
    _window = top;
    if (top != this)
        top->installEventFilter(this);
}

bool SplitPaneToggleButton::event(QEvent *event)
{
    // A new parent may mean a new window, and a new width for the wide-layout test.
    if (event->type() == QEvent::ParentChange) {
        watchWindow();
        refresh();
    }
    return QToolButton::event(event);
}

bool SplitPaneToggleButton::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _window && event->type() == QEvent::Resize)
        refresh();
    return QToolButton::eventFilter(watched, event);
}

} // namespace kestrine
