/*
 * Arrow-key navigation between the rows of a container. ArrowNavList installs an application-wide
 * event filter. For key presses of a focused widget whose nearest ArrowNavList ancestor is that
 * list, handleKey picks a target among laidOutRows and calls its focusRow. Each ArrowNavItem adds
 * itself to the nearest list's _rows on construction and on parent change, and removes itself on
 * destruction. The item follows QApplication::focusChanged and repaints a child Outline, kept
 * above its content, in the colour outlineColor returns.
 */
#include "uikit/arrow_nav_list.h"

#include "uikit/app_colors.h"
#include "uikit/focus_highlight.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTextEdit>

#include <algorithm>

namespace kestrine {

namespace {

// Screen coordinates, so rows and controls under different parents can be ordered against each
// other.
int topOf(const QWidget *widget)
{
    return widget->mapToGlobal(QPoint(0, 0)).y();
}

// Counts the widget and all its ancestors. focusRow uses it to break ties at equal tops: a widget
// at depth 5 sorts before its child at depth 6 when both start at y 100.
int depthOf(const QWidget *widget)
{
    int depth = 0;
    for (const QWidget *w = widget; w; w = w->parentWidget())
        ++depth;
    return depth;
}

// Walks up because focus can sit in an inner child of an editor. The first editor found decides,
// and a read-only editor counts as not editable, so arrows still move between rows. Null gives
// false.
bool isEditableText(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (const auto *line = qobject_cast<const QLineEdit *>(w))
            return !line->isReadOnly();
        if (const auto *text = qobject_cast<const QTextEdit *>(w))
            return !text->isReadOnly();
        if (const auto *plain = qobject_cast<const QPlainTextEdit *>(w))
            return !plain->isReadOnly();
        if (const auto *spin = qobject_cast<const QAbstractSpinBox *>(w))
            return !spin->isReadOnly();
    }
    return false;
}

// Starts at the parent, so a list is never its own nearest list. Null when no ancestor is one.
ArrowNavList *nearestList(const QWidget *widget)
{
    for (QWidget *w = widget->parentWidget(); w; w = w->parentWidget()) {
        if (auto *list = dynamic_cast<ArrowNavList *>(w))
            return list;
    }
    return nullptr;
}

} // namespace

class ArrowNavItem::Outline final : public QWidget
{
public:
    explicit Outline(ArrowNavItem *item)
        : QWidget(item)
        , _item(item)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const QColor color = _item->outlineColor();
        // Invalid means the row is neither keyboard-focused nor selected, so nothing is drawn.
        if (!color.isValid())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(color, 2));
        painter.setBrush(Qt::NoBrush);
        const int inset = _item->_outlineMargin;
        // The 2 px pen is centred on the path, and the extra 1 keeps it inside: with margin 0 and
        // a 100x40 rect the path runs from (1,1) to (99,39), so the stroke covers 0–2 and 98–100.
        painter.drawRoundedRect(QRectF(rect()).adjusted(inset + 1, inset + 1, -inset - 1, -inset - 1),
                                _item->_radius, _item->_radius);
    }

private:
    ArrowNavItem *_item;
};

ArrowNavList::ArrowNavList(QWidget *parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    // Filtering on qApp lets the list see key presses before the focused control handles them.
    qApp->installEventFilter(this);
}

ArrowNavList::~ArrowNavList()
{
    // Child rows are deleted by ~QWidget after _rows is destroyed but before the QPointer is
    // cleared; clearing it here stops their destructors reaching into the set.
    for (auto *row : std::as_const(_rows))
        row->_list = nullptr;
}

QList<ArrowNavItem *> ArrowNavList::laidOutRows() const
{
    QList<ArrowNavItem *> rows;
    for (auto *row : _rows) {
        // Hidden or zero-height rows are skipped, so a key never lands on a row that is not shown.
        if (row->isVisible() && row->height() > 0)
            rows.append(row);
    }
    std::stable_sort(rows.begin(), rows.end(),
                     [](const QWidget *a, const QWidget *b) { return topOf(a) < topOf(b); });
    return rows;
}

// Buttons move focus with the arrow keys themselves, so the list sees the keys of its focused
// controls before they do. Keys the list does not take reach the control as usual, except that a
// button does not step focus on its own (the list's rows decide where arrows go).
bool ArrowNavList::eventFilter(QObject *watched, QEvent *event)
{
    // Only key presses sent to the current focus widget are considered.
    if (event->type() != QEvent::KeyPress || watched != QApplication::focusWidget())
        return QWidget::eventFilter(watched, event);
    auto *focused = static_cast<QWidget *>(watched);
    // With nested lists only the innermost one acts on the key.
    if (!isAncestorOf(focused) || nearestList(focused) != this)
        return QWidget::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    if (handleKey(*key)) {
        key->accept();
        return true;
    }
    const bool arrow = key->key() == Qt::Key_Up || key->key() == Qt::Key_Down
                       || key->key() == Qt::Key_Left || key->key() == Qt::Key_Right;
    // Swallowing the arrow keeps the button from moving focus itself. Left and Right always end
    // here, because handleKey never takes them.
    if (arrow && qobject_cast<QAbstractButton *>(focused)) {
        key->ignore();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

bool ArrowNavList::handleKey(const QKeyEvent &event)
{
    constexpr auto held = Qt::ControlModifier | Qt::MetaModifier | Qt::AltModifier
                          | Qt::ShiftModifier;
    // Any modifier leaves the key to the control.
    if (event.modifiers() & held)
        return false;
    const int key = event.key();
    if (key != Qt::Key_Down && key != Qt::Key_Up && key != Qt::Key_Home && key != Qt::Key_End)
        return false;
    QWidget *focused = QApplication::focusWidget();
    // Editors keep the arrows for moving the caret.
    if (isEditableText(focused))
        return false;
    const auto rows = laidOutRows();
    if (rows.isEmpty())
        return false;

    // Home and End focus the first or last laid-out row; the flag only sets the focus reason.
    if (key == Qt::Key_Home)
        return rows.first()->focusRow(false);
    if (key == Qt::Key_End)
        return rows.last()->focusRow(true);

    const bool forward = key == Qt::Key_Down;
    qsizetype index = -1;
    bool inRow = false;
    // The row holding focus is found, and the next index is one step past it in the key's
    // direction.
    for (qsizetype i = 0; i < rows.size() && !inRow; ++i) {
        if (focused && rows[i]->isAncestorOf(focused)) {
            inRow = true;
            index = forward ? i + 1 : i - 1;
        }
    }
    // Focus is outside every row, so the choice goes by position: with a focus centre at y 250 and
    // row tops 100, 200, 300, Down picks index 2 and Up picks index 1. Without focus the centre is
    // 0.
    if (!inRow) {
        const int centre = focused ? focused->mapToGlobal(focused->rect().center()).y() : 0;
        for (qsizetype i = 0; i < rows.size(); ++i) {
            const int top = topOf(rows[i]);
            if (forward && top > centre) {
                index = i;
                break;
            }
            if (!forward && top < centre)
                index = i;
        }
    }
    // Walks on past rows that have no focusable control. An index out of range (Down on the last
    // row gives rows.size()) returns false, and the key goes to the control.
    for (; index >= 0 && index < rows.size(); index += forward ? 1 : -1) {
        if (rows[index]->focusRow(forward))
            return true;
    }
    return false;
}

ArrowNavItem::ArrowNavItem(QWidget *parent, bool selected, int radius, int outlineMargin)
    : QWidget(parent)
    , _selected(selected)
    , _radius(radius)
    , _outlineMargin(outlineMargin)
{
    setFocusPolicy(Qt::NoFocus);
    _outline = new Outline(this);
    // Every focus change in the application is checked; refreshFocus repaints only when the inside
    // state flips.
    connect(qApp, &QApplication::focusChanged, this, [this] { refreshFocus(); });
    connect(&FocusHighlight::instance(), &FocusHighlight::modeChanged, this, [this] {
        // The mode changes the colour only while focus is inside.
        if (_focusInside)
            _outline->update();
    });
    // Registers now if an ancestor list already exists.
    attachToList();
}

ArrowNavItem::~ArrowNavItem()
{
    // _list is null once the list has gone or has cleared it in its destructor.
    if (_list)
        _list->_rows.remove(this);
}

void ArrowNavItem::setSelected(bool selected)
{
    _selected = selected;
    _outline->update();
}

QColor ArrowNavItem::outlineColor() const
{
    // Keyboard focus takes precedence over selection; with focus inside but another highlight
    // mode, a selected row still shows the selection colour.
    if (_focusInside && FocusHighlight::instance().mode() == FocusHighlight::Mode::keyboard)
        return AppColors::primaryText();
    if (_selected)
        return AppColors::selectedRowOutline();
    return {};
}

bool ArrowNavItem::focusRow(bool forward)
{
    QList<QWidget *> candidates;
    // Looks at all descendants. A candidate must accept Tab focus, be enabled and be visible
    // within the row; the outline is excluded.
    for (auto *child : findChildren<QWidget *>()) {
        if (child != _outline && (child->focusPolicy() & Qt::TabFocus) && child->isEnabled()
            && child->isVisibleTo(this))
            candidates.append(child);
    }
    if (candidates.isEmpty())
        return false;
    std::stable_sort(candidates.begin(), candidates.end(), [](QWidget *a, QWidget *b) {
        const int ta = topOf(a);
        const int tb = topOf(b);
        return ta != tb ? ta < tb : depthOf(a) < depthOf(b);
    });
    // The topmost control is taken in both directions.
    candidates.first()->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    // Only the nearest enclosing scroll area is asked to scroll.
    for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        if (auto *area = qobject_cast<QScrollArea *>(w)) {
            area->ensureWidgetVisible(this, 0, 0);
            break;
        }
    }
    return true;
}

bool ArrowNavItem::event(QEvent *event)
{
    // A re-parent can move the row under another list or out of any list.
    if (event->type() == QEvent::ParentChange)
        attachToList();
    // New children would stack above the outline, so it is raised again. _outline is still null
    // while the Outline itself is being created in the constructor.
    if (event->type() == QEvent::ChildAdded && _outline)
        _outline->raise();
    return QWidget::event(event);
}

void ArrowNavItem::resizeEvent(QResizeEvent *event)
{
    _outline->setGeometry(rect());
    _outline->raise();
    QWidget::resizeEvent(event);
}

void ArrowNavItem::attachToList()
{
    ArrowNavList *list = nearestList(this);
    // Nothing changes if the list is the same; otherwise membership moves from the old set to the
    // new one.
    if (list == _list)
        return;
    if (_list)
        _list->_rows.remove(this);
    _list = list;
    if (_list)
        _list->_rows.insert(this);
}

void ArrowNavItem::refreshFocus()
{
    const QWidget *focused = QApplication::focusWidget();
    const bool inside = focused && isAncestorOf(focused);
    if (inside == _focusInside)
        return;
    _focusInside = inside;
    _outline->update();
}

} // namespace kestrine
