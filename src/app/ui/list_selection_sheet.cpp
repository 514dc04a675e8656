/*
 * Builds the bottom sheet in which the user picks one saved list, or ticks several and runs a
 * caller-supplied action on them. The constructor lays out the grip, header, search row and scroll
 * area once, then subscribes to the controller's list metadata. Every change to that metadata, and
 * every search edit, sort choice or direction toggle, goes through rebuildList, which deletes and
 * recreates all rows. Ticked ids live in _ticked, apart from the row widgets, so they survive
 * rebuilds. _busy is set while the multi-select action runs; it disables the boxes and swaps the
 * confirm label for a spinner. The height is kept as a fraction of the host window and reapplied
 * by placeOnHost.
 */
#include "app/ui/list_selection_sheet.h"

#include "uikit/bottom_sheet.h"
#include "uikit/busy_spinner.h"
#include "app/ui/home_screen_support.h"

#include "app/app_controller.h"
#include "gamedata/army_list_sort.h"
#include "gamedata/edition.h"
#include "uikit/app_colors.h"

#include "foundation/background_task.h"

#include <QCheckBox>
#include <QMouseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace kestrine {

namespace {

// Pairs a sort key passed to ArmyListSort::compare with the text shown after "Sort by " in the
// menu.
struct SortLabel
{
    const char *key;
    const char *label;
};

// The order here is the order of the sort menu's entries.
constexpr SortLabel kSortLabels[] = {
    {"lastModified", "Last Modified"}, {"name", "Name"},          {"detachment", "Detachment"}, {"faction", "Faction"},
    {"force", "Force Entry"},          {"gameSystem", "Game System"}, {"points", "Points"},
};

// The QObject argument is unused; the task goes to startInBackground under this sheet's tag, so
// the caller returns before the task finishes.
void launch(QObject *, QCoro::Task<> task)
{
    startInBackground(std::move(task), QStringLiteral("ListSelectionSheet"));
}

// A row of the sheet; a click taps it in single-pick mode.
class SheetRow final : public QFrame
{
public:
    // Set only for single-pick rows; while it is empty a click does nothing.
    std::function<void()> onTap;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // The base handler runs first, then the tap, on every release the row receives, whatever
        // the button.
        QFrame::mouseReleaseEvent(event);
        if (onTap)
            onTap();
    }
};

// The handle at the top of the sheet; dragging it changes the sheet's height.
class SheetGrip final : public QWidget
{
public:
    // Receives the upward drag step in pixels: positive when the pointer moves up, since it is the
    // previous y minus the new y.
    std::function<void(int)> onDrag;

    SheetGrip()
    {
        setObjectName(QStringLiteral("sheetGrip"));
        // Eighteen pixels leave room for the 4 px bar drawn 7 px from the top.
        setFixedHeight(18);
        setCursor(Qt::SizeVerCursor);
        setToolTip(QObject::tr("Drag to resize"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(AppColors::secondaryText());
        // A 40 by 4 pill centred across the grip, e.g. from x 180 to 220 on a 400 px wide grip.
        painter.drawRoundedRect(QRectF(width() / 2.0 - 20, 7, 40, 4), 2, 2);
    }
    // Global coordinates keep the reference steady while the sheet itself moves and resizes under
    // the pointer.
    void mousePressEvent(QMouseEvent *event) override { _lastY = event->globalPosition().toPoint().y(); }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        // Each move reports only the step since the last event, then moves the reference, so steps
        // add up: y 500, then 490, then 480 gives two calls of 10.
        const int y = event->globalPosition().toPoint().y();
        if (onDrag)
            onDrag(_lastY - y);
        _lastY = y;
    }

private:
    int _lastY = 0;
};

} // namespace

// An edition the registry does not know falls back to a substring test on the game system's
// display name.
bool isEleventhEditionList(const ArmyListMetadata &row)
{
    const Edition edition = EditionUtils::editionFor(row.gameSystemId);
    if (edition.isUnknown)
        return row.gameSystemName.contains(QStringLiteral("11th"));
    return edition.id == u"wh40k-11e";
}

// The sort key and direction are read once from the controller's all-lists settings; later changes
// here are never written back.
ListSelectionSheet::ListSelectionSheet(AppController &controller, ListSelectionOptions options, QWidget *parent)
    : QDialog(parent)
    , _controller(controller)
    , _options(std::move(options))
    , _search(new QLineEdit)
    , _direction(new QToolButton)
    , _listHost(new QWidget)
    , _listLayout(new QVBoxLayout(_listHost))
    , _sortBy(controller.allListsSortBy().value())
    , _ascending(controller.allListsSortAscending().value())
{
    setObjectName(QStringLiteral("listSelectionSheet"));
    setWindowTitle(_options.title);
    // A frameless window with a translucent background lets the sheet frame's rounded top corners
    // show instead of a rectangular window.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setModal(true);
    // The sheet deletes itself on close, so callers must not use the pointer they hold after that.
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_TranslucentBackground);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *sheet = new QFrame;
    sheet->setObjectName(QStringLiteral("sheetBody"));
    // %1 is the modal background, %2 the text colour and %3 the border; the bottom border is
    // dropped, and the menu indicator is hidden so the sort button shows only its glyph.
    sheet->setStyleSheet(QStringLiteral("QFrame#sheetBody { background: %1; border: 1px solid %3; border-bottom: none;"
                                        " border-top-left-radius: 14px; border-top-right-radius: 14px; }"
                                        " QLabel, QToolButton { color: %2; }"
                                        " QToolButton { font-size: 16px; } QToolButton::menu-indicator { image: none; width: 0; }")
                             .arg(AppColors::modalBackground().name(), AppColors::primaryText().name(),
                                  AppColors::cardBorder().name()));
    outer->addWidget(sheet);
    auto *layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(16, 0, 16, 16);
    auto *grip = new SheetGrip;
    grip->onDrag = [this](int dy) {
        // Pixels become a fraction of the host height: dragging 80 px up on an 800 px window adds
        // 0.1, so 0.9 becomes 1.0 and is clamped to 0.95. A zero-height host is skipped to avoid
        // dividing by zero.
        if (const QWidget *host = hostWindow(); host && host->height() > 0)
            setHeightFraction(_heightFraction + static_cast<double>(dy) / host->height());
    };
    layout->addWidget(grip);
    auto *header = new QHBoxLayout;
    auto *title = new QLabel(_options.title);
    QFont font = title->font();
    font.setPointSizeF(font.pointSizeF() * 1.3);
    font.setWeight(QFont::DemiBold);
    title->setFont(font);
    title->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(AppColors::primaryText().name()));
    auto *close = new QToolButton;
    close->setText(QStringLiteral("\u2715"));
    close->setAutoRaise(true);
    close->setObjectName(QStringLiteral("sheetClose"));
    close->setToolTip(tr("Close"));
    connect(close, &QToolButton::clicked, this, &QDialog::close);
    header->addWidget(title, 1);
    header->addWidget(close);
    layout->addLayout(header);
    // The subtitle label exists only when the options give one.
    if (!_options.subtitle.isEmpty()) {
        auto *subtitle = new QLabel(_options.subtitle);
        subtitle->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(AppColors::mutedText().name()));
        subtitle->setWordWrap(true);
        layout->addWidget(subtitle);
    }

    auto *searchRow = new QHBoxLayout;
    _search->setObjectName(QStringLiteral("sheetSearch"));
    _search->setPlaceholderText(tr("Search lists..."));
    _search->setClearButtonEnabled(true);
    _search->addAction(home::searchIcon(), QLineEdit::LeadingPosition);
    // The input background is dark in every theme.
    _search->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: white; border: 1px solid %2; border-radius: 6px; padding: 6px; }")
                               .arg(AppColors::inputBackground().name(), AppColors::cardBorder().name()));
    QPalette searchPalette = _search->palette();
    // A light grey placeholder stays readable on the dark input background.
    searchPalette.setColor(QPalette::PlaceholderText, QColor(0xB0, 0xB0, 0xB0));
    _search->setPalette(searchPalette);
    // Every keystroke rebuilds all rows.
    connect(_search, &QLineEdit::textChanged, this, &ListSelectionSheet::rebuildList);
    auto *sort = new QToolButton;
    sort->setText(QStringLiteral("\u21c5"));
    sort->setToolTip(tr("Sort"));
    sort->setPopupMode(QToolButton::InstantPopup);
    sort->setAutoRaise(true);
    _direction->setAutoRaise(true);
    auto *menu = new QMenu(sort);
    // The menu is refilled each time it opens, so the check mark follows _sortBy even after
    // setSortBy is called directly.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        menu->clear();
        for (const SortLabel &choice : kSortLabels) {
            const QString key = QString::fromLatin1(choice.key);
            QAction *action = menu->addAction(QStringLiteral("Sort by ") + QString::fromLatin1(choice.label));
            action->setCheckable(true);
            action->setChecked(key == _sortBy);
            connect(action, &QAction::triggered, this, [this, key] { setSortBy(key); });
        }
    });
    sort->setMenu(menu);
    connect(_direction, &QToolButton::clicked, this, &ListSelectionSheet::toggleDirection);
    searchRow->addWidget(_search, 1);
    searchRow->addWidget(sort);
    searchRow->addWidget(_direction);
    layout->addLayout(searchRow);

    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    _listLayout->setContentsMargins(0, 0, 0, 0);
    _listLayout->setSpacing(4);
    scroll->setWidget(_listHost);
    layout->addWidget(scroll, 1);

    // The confirm button exists only in multi-select mode; updateConfirm returns at once while it
    // is null.
    if (_options.multiSelect) {
        _confirm = new QPushButton;
        _confirm->setObjectName(QStringLiteral("confirmButton"));
        _confirm->setStyleSheet(QStringLiteral("QPushButton { background: #c62828; color: white; padding: 10px; border-radius: 6px; }"
                                               "QPushButton:disabled { background: #5a2a2a; color: #bbbbbb; }"));
        // The action runs as a background task, so the click handler returns at once and _busy
        // guards against a second start.
        connect(_confirm, &QPushButton::clicked, this, [this] { launch(this, runMultiSelectAction()); });
        layout->addWidget(_confirm);
    }
    // The subscription is held in _metadataWatch; while it is held, any change to the controller's
    // list metadata rebuilds the rows.
    _metadataWatch = controller.armyListMetadata().subscribe(this, [this](const auto &) { rebuildList(); });
    rebuildList();
    // Placement needs a parent window; without one the sheet keeps whatever geometry the dialog
    // gets.
    placeOnHost();
}

const QWidget *ListSelectionSheet::hostWindow() const
{
    // The host is the parent's top-level window, not the parent itself.
    return parentWidget() ? parentWidget()->window() : nullptr;
}

void ListSelectionSheet::setHeightFraction(double fraction)
{
    // Clamps to between 0.4 and 0.95, e.g. 0.3 becomes 0.4, then moves the sheet at once.
    _heightFraction = std::clamp(fraction, kMinHeightFraction, kMaxHeightFraction);
    placeOnHost();
}

void ListSelectionSheet::placeOnHost()
{
    const QWidget *host = hostWindow();
    if (!host)
        return;
    // The height is rounded from the fraction, e.g. 0.9 of a 700 px window gives 630 px; the width
    // is capped at kMaxWidth.
    placeAtWindowFoot(*this, host, static_cast<int>(std::lround(host->height() * _heightFraction)), kMaxWidth);
}

void ListSelectionSheet::setSortBy(const QString &key)
{
    // The key is not checked against kSortLabels; it goes to ArmyListSort::compare as given.
    _sortBy = key;
    rebuildList();
}

void ListSelectionSheet::toggleDirection()
{
    _ascending = !_ascending;
    rebuildList();
}

void ListSelectionSheet::setTicked(const QString &listId, bool ticked)
{
    // Inserting an id already in the set, or removing one that is absent, changes nothing.
    if (ticked)
        _ticked.insert(listId);
    else
        _ticked.remove(listId);
    // The box may be the sender: update it in place rather than rebuilding under it.
    if (auto *check = _listHost->findChild<QCheckBox *>(QStringLiteral("tick_") + listId)) {
        // Blocking signals stops setChecked from emitting toggled again and calling back into this
        // method.
        const QSignalBlocker blocker(check);
        check->setChecked(ticked);
    }
    updateConfirm();
}

void ListSelectionSheet::tap(const QString &listId)
{
    // In multi-select mode, or with no handler, a tap does nothing.
    if (_options.multiSelect || !_options.onItemTap)
        return;
    // The row is looked up by id in the current metadata, so the handler gets fresh data and an id
    // no longer present is skipped without a call.
    for (const ArmyListMetadata &row : _controller.armyListMetadata().value()) {
        if (row.id == listId) {
            _options.onItemTap(*this, row);
            return;
        }
    }
}

void ListSelectionSheet::rebuildList()
{
    _direction->setText(_ascending ? QStringLiteral("\u2191") : QStringLiteral("\u2193"));
    _direction->setToolTip(_ascending ? tr("Ascending") : tr("Descending"));
    // takeAt(0) until null empties the layout; deleting a row widget also deletes its box and
    // labels, and spacer items have no widget, so deleting the null widget is a no-op.
    while (QLayoutItem *item = _listLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    std::vector<ArmyListMetadata> rows;
    for (const ArmyListMetadata &row : _controller.armyListMetadata().value()) {
        // The caller's filter decides when given; otherwise a row needs both a non-empty name and
        // a non-empty id.
        const bool passes = _options.where ? _options.where(row) : !row.name.isEmpty() && !row.id.isEmpty();
        if (passes)
            rows.push_back(row);
    }
    // stable_sort keeps the metadata order among rows that compare treats as equal.
    std::stable_sort(rows.begin(), rows.end(), [this](const auto &a, const auto &b) {
        return ArmyListSort::compare(a, b, _ascending, _sortBy) < 0;
    });
    const auto message = [this](const QString &text) {
        auto *label = new QLabel(text);
        label->setObjectName(QStringLiteral("sheetMessage"));
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        _listLayout->addWidget(label, 1);
    };
    const QString query = _search->text().trimmed().toLower();
    int shown = 0;
    // No rows after filtering shows the caller's emptyMessage; rows that all miss the search show
    // "No lists match" instead.
    if (rows.empty()) {
        message(_options.emptyMessage);
    } else {
        for (const ArmyListMetadata &row : rows) {
            if (!ArmyListSort::matchesQuery(row, query))
                continue;
            auto *tile = new SheetRow;
            tile->setObjectName(QStringLiteral("sheet_") + row.id);
            // shownIds reads this property to list the rows in display order.
            tile->setProperty("listId", row.id);
            tile->setStyleSheet(QStringLiteral(".QFrame { background: %1; border: 1px solid %2; border-radius: 6px; }")
                                  .arg(AppColors::cardBackground().name(), AppColors::cardBorder().name()));
            auto *tileLayout = new QHBoxLayout(tile);
            if (_options.multiSelect) {
                auto *check = new QCheckBox;
                // The object name lets setTicked find this box after a toggle.
                check->setObjectName(QStringLiteral("tick_") + row.id);
                check->setChecked(_ticked.contains(row.id));
                // Boxes are greyed out while the action runs, so the chosen set cannot change
                // under it.
                check->setEnabled(!_busy);
                const QString id = row.id;
                connect(check, &QCheckBox::toggled, this, [this, id](bool on) { setTicked(id, on); });
                tileLayout->addWidget(check);
            } else {
                const QString id = row.id;
                tile->onTap = [this, id] { tap(id); };
                if (_options.onItemTap)
                    tile->setCursor(Qt::PointingHandCursor);
            }
            auto *text = new QVBoxLayout;
            auto *name = new QLabel(row.displayName());
            QFont bold = name->font();
            bold.setBold(true);
            name->setFont(bold);
            auto *detail = new QLabel(QString::number(row.points) + QStringLiteral(" pts \u00b7 ") + row.gameSystemName);
            detail->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(AppColors::mutedText().name()));
            text->addWidget(name);
            text->addWidget(detail);
            tileLayout->addLayout(text, 1);
            // A trailing widget is added only in single-pick mode, and only when the builder
            // returns one.
            if (!_options.multiSelect && _options.trailingBuilder) {
                if (QWidget *trailing = _options.trailingBuilder(row))
                    tileLayout->addWidget(trailing);
            }
            _listLayout->addWidget(tile);
            ++shown;
        }
        if (shown == 0)
            message(tr("No lists match"));
        else
            _listLayout->addStretch(1);
    }
    updateConfirm();
}

void ListSelectionSheet::updateConfirm()
{
    if (!_confirm)
        return;
    const int count = static_cast<int>(_ticked.size());
    std::optional<QString> label = _options.multiSelectLabel ? _options.multiSelectLabel(count) : std::nullopt;
    // The caller's label wins when it returns a value; otherwise three ticks give "Confirm (3)".
    // The text is blank while busy so the spinner shows alone.
    _confirm->setText(_busy ? QString() : label.value_or(QStringLiteral("Confirm (%1)").arg(count)));
    // Enabled only with at least one tick and no action running.
    _confirm->setEnabled(count > 0 && !_busy);
    // The spinner is made once and centred on the button at its size at that moment; _spinner is a
    // QPointer, so it reads null if the spinner is deleted elsewhere.
    if (_busy && !_spinner) {
        _spinner = new BusySpinner(20, _confirm);
        _spinner->move((_confirm->width() - _spinner->width()) / 2, (_confirm->height() - _spinner->height()) / 2);
        _spinner->show();
    } else if (!_busy && _spinner) {
        _spinner->deleteLater();
        _spinner = nullptr;
    }
}

QStringList ListSelectionSheet::shownIds() const
{
    QStringList ids;
    for (int i = 0; i < _listLayout->count(); ++i) {
        // The message label and the stretch carry no listId and are skipped.
        if (QWidget *widget = _listLayout->itemAt(i)->widget(); widget && widget->property("listId").isValid())
            ids << widget->property("listId").toString();
    }
    return ids;
}

QString ListSelectionSheet::shownMessage() const
{
    const auto *label = _listHost->findChild<QLabel *>(QStringLiteral("sheetMessage"));
    // Empty when no message label is shown.
    return label ? label->text() : QString();
}

QCoro::Task<> ListSelectionSheet::runMultiSelectAction()
{
    std::vector<ArmyListMetadata> chosen;
    // The chosen rows follow the metadata order, not the displayed order, and ticked ids no longer
    // present are dropped.
    for (const ArmyListMetadata &row : _controller.armyListMetadata().value()) {
        if (_ticked.contains(row.id))
            chosen.push_back(row);
    }
    // Nothing runs with no rows chosen, no action, or an action already running.
    if (chosen.empty() || !_options.multiSelectAction || _busy)
        co_return;
    // The sheet deletes itself on close, so it may be gone when the action resumes; the QPointer
    // reads null then.
    QPointer<ListSelectionSheet> self(this);
    _busy = true;
    // Rebuilding with _busy set disables every box and shows the spinner before the first
    // suspension.
    rebuildList();
    bool close = false;
    // An exception is held so the busy state is cleared before it propagates.
    std::exception_ptr failure;
    try {
        close = co_await _options.multiSelectAction(chosen);
    } catch (...) {
        failure = std::current_exception();
    }
    // Members are touched only if the sheet still exists.
    if (self) {
        _busy = false;
        rebuildList();
        // The sheet closes only when the action returned true and did not throw.
        if (close && !failure)
            QDialog::close();
    }
    if (failure)
        std::rethrow_exception(failure);
}

ListSelectionSheet *showListSelectionSheet(AppController &controller, ListSelectionOptions options, QWidget *parent)
{
    auto *sheet = new ListSelectionSheet(controller, std::move(options), parent);
    // open returns at once, so the caller gets the sheet while it is showing.
    sheet->open();
    return sheet;
}

} // namespace kestrine
