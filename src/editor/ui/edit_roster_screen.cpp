/*
 * Builds the roster editor: a top bar with back, title and points, an optional sync icon, a pane
 * toggle, and view, constraint and export buttons, over a split pane whose main side scrolls a
 * body rebuilt from the controller's edited roster. The constructor picks the roster, hands it to
 * the controller and subscribes to the roster, its constraint violations and its points. Roster
 * changes queue rebuildBody() and the other two only refresh the header. Each rebuild makes a
 * fresh page, swaps it into the scroll area at the old scroll position, then places the add button
 * and queues the dock refresh. Closed headings live in _collapsed, so they survive rebuilds.
 */
#include "editor/ui/edit_roster_screen.h"

#include "editor/open_list_screens.h"
#include "editor/sync_flash_listener.h"

#include "editor/ui/add_unit_sheet.h"
#include "editor/ui/export_dialog.h"
#include "editor/ui/list_notes_rows.h"
#include "editor/ui/subfaction_host_tiles.h"
#include "editor/ui/unit_row.h"

#include "app/app_controller.h"
#include "foundation/background_task.h"
#include "foundation/homebrew_names.h"
#include "rules/validation/cost_service.h"
#include "rules/ui/constraint_violations_dialog.h"
#include "shell/navigation_service.h"
#include "shell/route_names.h"
#include "uikit/app_colors.h"
#include "uikit/eliding_label.h"
#include "uikit/arrow_nav_list.h"
#include "uikit/datasheet_follow.h"
#include "uikit/split_pane.h"
#include "uikit/split_pane_controller.h"
#include "uikit/sync_status_icon.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace kestrine {

namespace {

// Maximum width in pixels of the body column that holds the forces and category cards.
constexpr int kReadableWidth = 760;

// Colour as "#AARRGGBB" text for style sheets; the alpha channel is kept.
QString css(const QColor &color)
{
    return color.name(QColor::HexArgb);
}

// Paints the pane divider's resting line halfway from the card border to the muted text, which
// the border colour alone does not give in dark themes; dragging keeps the divider's own look.
class DividerInk final : public QObject
{
public:
    // Parented to the divider, so the filter is deleted with it.
    explicit DividerInk(SplitPaneDivider *divider)
        : QObject(divider)
        , _divider(divider)
    {
        divider->installEventFilter(this);
    }

    // Channel-wise mean with integer division; e.g. border (40,40,40) and muted (161,161,161) give
    // (100,100,100). Alpha stays at QColor's opaque default.
    static QColor color()
    {
        const QColor border = AppColors::cardBorder();
        const QColor muted = AppColors::mutedText();
        return QColor((border.red() + muted.red()) / 2, (border.green() + muted.green()) / 2,
                      (border.blue() + muted.blue()) / 2);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Events other than paints, and paints during a drag, go to the divider as usual.
        // Returning true below replaces the divider's own painting.
        if (event->type() != QEvent::Paint || _divider->isDragging())
            return QObject::eventFilter(watched, event);
        QPainter painter(_divider);
        const int line = _divider->lineWidth();
        painter.fillRect(QRect((_divider->width() - line) / 2, 0, line, _divider->height()), color());
        return true;
    }

private:
    SplitPaneDivider *_divider;
};

} // namespace

EditRosterScreen::EditRosterScreen(AppController &controller, const QVariant &arguments, QWidget *parent)
    : QWidget(parent)
    , _controller(controller)
    , _list(validateAndGetArmyList(controller, arguments))
    , _categories(controller)
{
    // Counted before any early return, because the destructor's closed() runs in every case.
    OpenListScreens::opened();
    setObjectName(QStringLiteral("editRosterScreen"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, AppColors::rosterEditorBackground());
    setPalette(palette);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("editRosterBar"));
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(8, 6, 8, 6);
    auto *back = new QToolButton(bar);
    back->setObjectName(QStringLiteral("backButton"));
    back->setText(QStringLiteral("←"));
    back->setAutoRaise(true);
    back->setToolTip(QStringLiteral("Back"));
    back->setStyleSheet(QStringLiteral("QToolButton { color: %1; font-size: 20px; }").arg(css(AppColors::primaryText())));
    connect(back, &QToolButton::clicked, this, &EditRosterScreen::saveAndBack);
    barLayout->addWidget(back);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(0);
    // A long roster name is cut, never widening the window.
    _title = new ElidingLabel(QString(), bar);
    _title->setObjectName(QStringLiteral("rosterTitle"));
    _title->setAlignment(Qt::AlignCenter);
    _title->setStyleSheet(QStringLiteral("color: %1; font-size: 16px; font-weight: bold;").arg(css(AppColors::primaryText())));
    _points = new QLabel(bar);
    _points->setAlignment(Qt::AlignCenter);
    _points->setObjectName(QStringLiteral("rosterPoints"));
    _points->setStyleSheet(QStringLiteral("color: %1; font-size: 16px;").arg(css(AppColors::primaryText())));
    titles->addWidget(_title);
    titles->addWidget(_points);
    barLayout->addLayout(titles, 1);
    // Without a list sync there is no sync icon and _syncIcon stays null.
    if (editorListSync()) {
        _syncIcon = new SyncStatusIcon(_justSynced, std::nullopt, bar);
        _syncIcon->setObjectName(QStringLiteral("syncStatusIcon"));
        _syncIcon->setIconSize(QSize(28, 28));
        barLayout->addWidget(_syncIcon);
    }

    SplitPaneOptions paneOptions;
    paneOptions.claims = datasheetPaneClaims();
    // Routes to the selection editor are taken into the "unit" tab, which unitPaneEntry builds
    // from the route's arguments.
    paneOptions.claims.insert(routes::editSelection,
                              PaneClaim{QStringLiteral("unit"),
                                        [this](const QVariant &arguments) { return unitPaneEntry(arguments); }, true});
    _split = new SplitPaneController(QStringLiteral("unit"), QStringLiteral("edit_roster"), paneOptions, this);
    _datasheet = new DatasheetFollow(_split, {QStringLiteral("unit")}, this);
    barLayout->addWidget(new SplitPaneToggleButton(_split, bar));

    auto *view = new QToolButton(bar);
    view->setObjectName(QStringLiteral("viewRosterButton"));
    view->setText(QStringLiteral("View"));
    view->setToolTip(QStringLiteral("View roster"));
    view->setAutoRaise(true);
    view->setStyleSheet(QStringLiteral("QToolButton { color: %1; }").arg(css(AppColors::primaryText())));
    connect(view, &QToolButton::clicked, this, [this] {
        // Shows the controller's current roster, which may be a newer value than the _list the
        // screen opened with.
        NavigationService::toNamed(routes::viewRoster, QVariant::fromValue(_controller.armyList().value()));
    });
    barLayout->addWidget(view);
    _constraints = new QToolButton(bar);
    _constraints->setAutoRaise(true);
    _constraints->setObjectName(QStringLiteral("constraintButton"));
    connect(_constraints, &QToolButton::clicked, this, &EditRosterScreen::showConstraintViolations);
    barLayout->addWidget(_constraints);
    auto *share = new QToolButton(bar);
    share->setObjectName(QStringLiteral("exportButton"));
    share->setText(QStringLiteral("⤴"));
    share->setToolTip(QStringLiteral("Export"));
    share->setAutoRaise(true);
    share->setStyleSheet(QStringLiteral("QToolButton { color: %1; font-size: 20px; }").arg(css(AppColors::primaryText())));
    connect(share, &QToolButton::clicked, this, [this] {
        // The export dialog is a coroutine started without waiting; the label names its owner.
        startInBackground(showExportDialog(this, _controller), QStringLiteral("EditRosterScreen"));
    });
    barLayout->addWidget(share);
    layout->addWidget(bar);

    _scroll = new QScrollArea;
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->viewport()->setAutoFillBackground(false);
    SplitPane::Settings settings;
    // The "unit" tab starts as a prompt. The "add" tab builds the docked add-unit browser through
    // dockedAddUnits when it is needed.
    settings.tabs = {{QStringLiteral("unit"), QStringLiteral("Unit"), panePrompt(QStringLiteral("Tap a unit to edit it here.")), true},
                     {QStringLiteral("add"), QStringLiteral("Add units"),
                      [this](QWidget *parent) { return dockedAddUnits(parent); }, true},
                     datasheetPaneTab(true)};
    settings.minPaneWidth = 320;
    _pane = new SplitPane(_split, _scroll, settings, this);
    layout->addWidget(_pane, 1);
    // The floating add button stands on this strip, so that it covers no row's buttons.
    _addStrip = new QWidget(this);
    _addStrip->setObjectName(QStringLiteral("addButtonStrip"));
    // 56 + 2 × 12 = 80 pixels, the button with its margin above and below.
    _addStrip->setFixedHeight(kAddButtonSize + 2 * kAddButtonMargin);
    _addStrip->hide();
    layout->addWidget(_addStrip);
    // The pane may have no divider, and then no ink is attached.
    if (SplitPaneDivider *divider = _pane->divider())
        new DividerInk(divider);
    // When the pane splits or joins, the floating button is shown or hidden and the docked browser
    // follows.
    connect(_split, &SplitPaneController::changed, this, &EditRosterScreen::placeAddButton);
    connect(_split, &SplitPaneController::changed, this, &EditRosterScreen::refreshDock);

    _add = new QToolButton(this);
    _add->setObjectName(QStringLiteral("addUnitButton"));
    _add->setText(QStringLiteral("+"));
    _add->setToolTip(QStringLiteral("Add unit"));
    _add->setFixedSize(kAddButtonSize, kAddButtonSize);
    _add->setStyleSheet(QStringLiteral("QToolButton { background: %1; color: %2; border-radius: 28px; font-size: 28px; }")
                            .arg(css(AppColors::accentColor()), css(AppColors::darkText())));
    connect(_add, &QToolButton::clicked, this, &EditRosterScreen::openAddUnitBrowser);

    // Coalesces roster notifications: each one raises _listVersion, but only the first in an
    // event-loop turn queues a rebuild. E.g. three changes in one turn raise the version by 3 and
    // rebuild once, after the current handler returns.
    _listWorker = _controller.armyListValue().subscribe(this, [this](const ArmyListPtr &) {
        ++_listVersion;
        if (_rebuildQueued)
            return;
        _rebuildQueued = true;
        QTimer::singleShot(0, this, [this] {
            _rebuildQueued = false;
            rebuildBody();
        });
    });
    // Violations and points change only the header, so the body is not rebuilt for them.
    _violationsWorker = _controller.constraintViolations.subscribe(this, [this](const auto &) { refreshHeader(); });
    _pointsWorker = _controller.currentPoints.subscribe(this, [this](const auto &) { refreshHeader(); });

    // A roster without an id leaves the screen on the next turn rather than during construction.
    // It is not marked as edited, not handed to the controller and not drawn. The destructor's
    // matching id check skips the unmark.
    if (_list->id.isEmpty()) {
        qWarning().noquote() << "EditRosterScreen: Invalid army list - missing ID";
        QTimer::singleShot(0, this, [] { NavigationService::back(); });
        _isLoading = false;
        return;
    }
    if (EditorListSync *sync = editorListSync()) {
        sync->markListBeingEdited(_list->id);
        qInfo().noquote() << QStringLiteral("Marked list as being edited: ") + _list->id;
    }
    // Becomes the controller's edited roster, which the rest of the screen reads. The first
    // rebuild shows "Loading..." because _isLoading starts true.
    _controller.armyList().setValue(_list);
    qInfo().noquote() << QStringLiteral("Initializing EditRosterScreen for: ") + _list->name;
    qDebug().noquote() << QStringLiteral("  Catalogue: ") + _list->catalogue;
    qDebug().noquote() << QStringLiteral("  Game System: ") + _list->gameSystemName;
    setupSyncListener();
    rebuildBody();
}

// Reverses the constructor: unmarks the list only when it was marked (non-empty id).
EditRosterScreen::~EditRosterScreen()
{
    OpenListScreens::closed();
    if (!_list->id.isEmpty()) {
        if (EditorListSync *sync = editorListSync()) {
            sync->unmarkListBeingEdited(_list->id);
            qInfo().noquote() << QStringLiteral("Unmarked list as being edited: ") + _list->id;
        }
    }
    // The sync listener and the subscriptions are released before teardown, so no callback reaches
    // a screen being destroyed. The split controller's signals are also cut from this screen, and
    // the datasheet follow, built on the split controller, is disposed before it.
    delete _syncWorker;
    _hobbyWorker = {};
    _listWorker = {};
    _split->disconnect(this);
    _datasheet->dispose();
    _split->dispose();
}

int EditRosterScreen::openListScreenCount()
{
    return OpenListScreens::count();
}

// Fallback order: a direct ArmyListPtr argument, then the "armyList" value of a map argument, then
// the controller's roster. E.g. a map without "armyList" falls through to the controller.
ArmyListPtr EditRosterScreen::validateAndGetArmyList(AppController &controller, const QVariant &arguments)
{
    ArmyListPtr list;
    if (arguments.canConvert<ArmyListPtr>()) {
        list = arguments.value<ArmyListPtr>();
        qDebug().noquote() << "EditRosterScreen: Using direct ArmyList from arguments";
    } else if (arguments.typeId() == QMetaType::QVariantMap) {
        const QVariant value = arguments.toMap().value(QStringLiteral("armyList"));
        if (value.canConvert<ArmyListPtr>()) {
            list = value.value<ArmyListPtr>();
            qDebug().noquote() << "EditRosterScreen: Using ArmyList from map arguments";
        }
    }
    if (!list) {
        list = controller.armyList().value();
        if (list)
            qDebug().noquote() << QStringLiteral("EditRosterScreen: Using ArmyList from controller as fallback: ") + list->name;
    }
    if (list)
        return list;
    qWarning().noquote() << "EditRosterScreen: No army list available from controller or arguments";
    // Last resort: a roster with only its name set to "Error".
    ArmyList::Fields fields;
    fields.name = QStringLiteral("Error");
    return std::make_shared<ArmyList>(std::move(fields));
}

void EditRosterScreen::rosterChanged()
{
    // Passes the same roster pointer back to the controller, whose update does the evaluation and
    // saving.
    _controller.updateArmyList(_controller.armyList().value());
}

QStringList EditRosterScreen::categoryOrder()
{
    // Empty when the controller has no display categories.
    QStringList names;
    if (const CategoryHeadings headings = _controller.displayCategories()) {
        for (const auto &category : *headings)
            names << category->name;
    }
    return names;
}

QString EditRosterScreen::pointsText() const
{
    return _points->text();
}

void EditRosterScreen::refreshHeader()
{
    const ArmyListPtr list = _controller.armyList().value();
    if (list) {
        // Titles use the homebrew display form of the name and catalogue. They are left unchanged
        // while the controller has no roster.
        _title->setText(homebrewListDisplayName(list->name, list->catalogue));
        _points->setText(CostService::instance().getTotalCostText(*list, true));
    }
    // Nothing was checked while the game data is loading or failed to load.
    _constraints->setVisible(!_isLoading && _loadFailure.isEmpty());
    // The mark is ⚠ in red when the controller reports violations, else ✔ in green;
    // showsViolations() returns the same flag.
    _hasViolations = _controller.hasConstraintViolations();
    _constraints->setText(_hasViolations ? QStringLiteral("⚠") : QStringLiteral("✔"));
    _constraints->setToolTip(_hasViolations ? QStringLiteral("Roster has problems") : QStringLiteral("Roster is valid"));
    _constraints->setStyleSheet(QStringLiteral("QToolButton { color: %1; font-size: 22px; }")
                                    .arg(_hasViolations ? QStringLiteral("#e53935") : QStringLiteral("#43a047")));
}

// The body has one of three states, checked in order: a load failure message; "Loading..." while
// loading, while game system or catalogue is missing, or without a roster; else the roster.
void EditRosterScreen::rebuildBody()
{
    refreshHeader();
    auto *page = new ArrowNavList;
    page->setObjectName(QStringLiteral("rosterBody"));
    auto *centre = new QHBoxLayout(page);
    centre->setContentsMargins(0, 0, 0, 0);
    auto *body = new QWidget(page);
    body->setMaximumWidth(kReadableWidth);
    centre->addWidget(body);
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(10);
    const ArmyListPtr list = _controller.armyList().value();
    const bool loaded = _controller.gameSystem().value() && _controller.catalogue().value();
    const GameProfile profile = GameProfiles::forSystemId(list ? list->gameSystemId : QString());
    // Hobby chips need both the user setting and a game profile that supports hobby status.
    _showHobby = _controller.showHobbyStatus().value() && profile.supportsHobby;
    if (!_loadFailure.isEmpty()) {
        auto *label = new QLabel(_loadFailure + QStringLiteral("\n\nUpdate or reinstall the game system, then open the list again."),
                                 body);
        label->setObjectName(QStringLiteral("loadFailure"));
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignCenter);
        label->setStyleSheet(QStringLiteral("color: %1;").arg(css(AppColors::errorText())));
        layout->addWidget(label, 1);
    } else if (_isLoading || !loaded || !list) {
        auto *label = new QLabel(QStringLiteral("Loading..."), body);
        label->setAlignment(Qt::AlignCenter);
        label->setStyleSheet(QStringLiteral("color: %1;").arg(css(AppColors::secondaryText())));
        layout->addWidget(label, 1);
    } else {
        if (!_missingLibraries.isEmpty()) {
            auto *missing = new QLabel(QStringLiteral("Game data this catalogue needs is not installed: %1. Its units are "
                                                      "missing here: update or reinstall the game system.")
                                           .arg(_missingLibraries.join(QStringLiteral(", "))),
                                       body);
            missing->setObjectName(QStringLiteral("missingLibraries"));
            missing->setWordWrap(true);
            missing->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; padding: 8px; border-radius: 6px; }")
                                       .arg(css(AppColors::errorText()), css(AppColors::errorBackground())));
            layout->addWidget(missing);
        }
        const ForceList forces = list->forces();
        // A single force shows its categories directly. Several forces go under a collapsible
        // "Forces" heading, each with its own heading keyed "force:<id>".
        if (forces.size() == 1) {
            layout->addWidget(buildForceCategories(forces.front(), body));
        } else {
            const bool forcesOpen = !_collapsed.contains(QStringLiteral("forces"));
            layout->addWidget(collapsibleHeading(QStringLiteral("Forces"), QStringLiteral("forces"), 18, body));
            // A closed "Forces" section iterates an empty list, so only its heading remains.
            for (const auto &force : forcesOpen ? forces : ForceList{}) {
                const QString key = QStringLiteral("force:") + force->id;
                QWidget *name = collapsibleHeading(force->name, key, 16, body);
                name->setObjectName(QStringLiteral("forceName"));
                layout->addWidget(name);
                if (!_collapsed.contains(key))
                    layout->addWidget(buildForceCategories(force, body));
            }
        }
        // Leaves 88 pixels below the last card, more than the floating button's 80-pixel strip.
        layout->addSpacing(88);
    }
    layout->addStretch(1);
    // The scroll position is read before the page is swapped, so a rebuild does not jump back to
    // the top.
    const int scroll = _scroll->verticalScrollBar() ? _scroll->verticalScrollBar()->value() : 0;
    if (QWidget *old = _scroll->takeWidget())
        old->deleteLater();
    _scroll->setWidget(page);
    _body = body;
    _scroll->verticalScrollBar()->setValue(scroll);
    // The docked browser follows a turn later, so that the rows show first.
    QMetaObject::invokeMethod(this, &EditRosterScreen::refreshDock, Qt::QueuedConnection);
    placeAddButton();
}

QWidget *EditRosterScreen::collapsibleHeading(const QString &text, const QString &key, int size, QWidget *parent)
{
    // The arrow shows the state: ▸ when closed, ▾ when open.
    const bool collapsed = _collapsed.contains(key);
    auto *heading = new QToolButton(parent);
    heading->setText((collapsed ? QStringLiteral("▸ ") : QStringLiteral("▾ ")) + text);
    heading->setAutoRaise(true);
    heading->setStyleSheet(QStringLiteral("QToolButton { color: %1; font-size: %2px; font-weight: bold; border: none; }")
                               .arg(css(AppColors::headingText()))
                               .arg(size));
    connect(heading, &QToolButton::clicked, this, [this, key] {
        // QSet::remove returns false when the key was absent, so one click toggles the key; the
        // body is then rebuilt.
        if (!_collapsed.remove(key))
            _collapsed.insert(key);
        rebuildBody();
    });
    return heading;
}

QWidget *EditRosterScreen::navRow(const ForcePtr &force, const SelectionPtr &unit, QWidget *parent)
{
    // The row is highlighted when the datasheet follow currently shows this unit's id.
    const std::optional<QString> shown = _datasheet->shown().value();
    auto *item = new ArrowNavItem(parent, shown && *shown == unit->id, 6);
    item->setObjectName(QStringLiteral("unitNavRow"));
    auto *itemLayout = new QVBoxLayout(item);
    itemLayout->setContentsMargins(0, 0, 0, 0);
    itemLayout->addWidget(new UnitRow(*this, force, unit, item));
    return item;
}

// Builds one card per visible category of the force. Each card has a collapsible title keyed
// "<force id>|<category id>", a cost badge and a "+" that opens that category's entries.
QWidget *EditRosterScreen::buildForceCategories(const ForcePtr &force, QWidget *parent)
{
    auto *column = new QWidget(parent);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    const ArmyListPtr list = _controller.armyList().value();
    for (const auto &category : _categories.visibleCategoriesForForce(*force)) {
        auto *card = new QFrame(column);
        card->setObjectName(QStringLiteral("categoryCard"));
        card->setStyleSheet(QStringLiteral("#categoryCard { background: %1; border: 1px solid %2; border-radius: 8px; }")
                                .arg(css(AppColors::cardBackground()), css(AppColors::cardBorder())));
        auto *cardLayout = new QVBoxLayout(card);
        cardLayout->setContentsMargins(10, 6, 6, 8);
        cardLayout->setSpacing(4);
        auto *header = new QHBoxLayout;
        const QString key = force->id + u'|' + category->id;
        const bool collapsed = _collapsed.contains(key);
        auto *name = new QToolButton(card);
        name->setObjectName(QStringLiteral("categoryTitle"));
        name->setText((collapsed ? QStringLiteral("▸ ") : QStringLiteral("▾ ")) + category->name);
        name->setAutoRaise(true);
        name->setStyleSheet(QStringLiteral("QToolButton { color: %1; font-size: 16px; font-weight: bold; border: none; }")
                                .arg(css(AppColors::headingText())));
        connect(name, &QToolButton::clicked, this, [this, key] {
            if (!_collapsed.remove(key))
                _collapsed.insert(key);
            rebuildBody();
        });
        header->addWidget(name);
        header->addStretch(1);
        const QString cost = list ? CostService::instance().getCategoryCostText(*category, *force, *list) : QString();
        // The badge appears only when the cost service returns text.
        if (!cost.isEmpty()) {
            auto *badge = new QLabel(cost, card);
            badge->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 4px; padding: 1px 6px; font-size: 14px;")
                                     .arg(css(AppColors::pointsBackground()), css(AppColors::darkText())));
            header->addWidget(badge);
        }
        auto *plus = new QToolButton(card);
        plus->setObjectName(QStringLiteral("categoryAdd"));
        plus->setText(QStringLiteral("+"));
        plus->setAutoRaise(true);
        plus->setToolTip(QStringLiteral("Add to ") + category->name);
        plus->setStyleSheet(QStringLiteral("QToolButton { color: %1; font-size: 20px; }").arg(css(AppColors::primaryText())));
        connect(plus, &QToolButton::clicked, this, [this, force, category] {
            showSelectionEntriesModal(category, force);
        });
        header->addWidget(plus);
        cardLayout->addLayout(header);
        SelectionList units = force->selections;
        // The stable sort keeps the force's order for equal names. Case-sensitive compare orders
        // by UTF-16 code units, so "Zeta" comes before "alpha".
        std::stable_sort(units.begin(), units.end(), [](const SelectionPtr &a, const SelectionPtr &b) {
            return QString::compare(a->name, b->name, Qt::CaseSensitive) < 0;
        });
        for (const auto &unit : units) {
            // A closed card skips every unit. Units with no categories are skipped too.
            if (collapsed || !unit->categories)
                continue;
            // A unit is listed under the card of its primary category only, so a unit without a
            // primary category appears in no card.
            const bool under = std::any_of(unit->categories->begin(), unit->categories->end(), [&](const Category &c) {
                return c.primary && c.entryId == category->id;
            });
            if (!under)
                continue;
            // Subfaction host tiles replace the plain row when that helper returns them for the
            // unit.
            if (QWidget *tiles = subfactionHostTilesFor(*this, unit, card))
                cardLayout->addWidget(tiles);
            else
                cardLayout->addWidget(navRow(force, unit, card));
        }
        // The open "Configuration" card also carries the roster's own notes rows.
        if (!collapsed && category->name == u"Configuration")
            appendListNotesRows(*this, cardLayout, card);
        layout->addWidget(card);
    }
    return column;
}

void EditRosterScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeAddButton();
}

// Shows the floating add button only once the catalogue is loaded, loading is over without
// failure, and the pane is not split. The strip shown with it keeps rows clear of the button.
void EditRosterScreen::placeAddButton()
{
    const bool loaded = _controller.catalogue().value() && !_isLoading && _loadFailure.isEmpty();
    const bool floating = loaded && !_pane->isSplit();
    _add->setVisible(floating);
    _addStrip->setVisible(floating);
    // Bottom-right corner with a 12-pixel margin; e.g. width 800 puts the button at x = 800 − 56 −
    // 12 = 732. raise() keeps it above the pane and strip.
    _add->move(width() - _add->width() - kAddButtonMargin, height() - _add->height() - kAddButtonMargin);
    _add->raise();
}

void EditRosterScreen::showGameSystemNotFound(const QString &gameSystemName)
{
    // Non-modal and deleted on close. Closing it by any means goes to the app's home route.
    auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Game System Not Found"),
                                QStringLiteral("The game system \"%1\" could not be found. Please download it first.")
                                    .arg(gameSystemName),
                                QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("gameSystemNotFound"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QMessageBox::finished, this, [] { NavigationService::goToAppHome(); });
    box->open();
}

// Used for roster changes that need no rule evaluation, so the controller's value is only
// refreshed instead of going through updateArmyList. Without a roster it does nothing.
void EditRosterScreen::listChangedWithoutRules()
{
    const ArmyListPtr list = _controller.armyList().value();
    if (!list)
        return;
    _controller.armyList().refresh();
    // The save starts without waiting and its result is ignored. Its context is the application
    // object, not this screen, so the callback still runs after the screen is gone.
    QCoro::connect(_controller.saveArmyList(list), qApp, [](bool) {});
}

void EditRosterScreen::showConstraintViolations()
{
    showConstraintViolationsDialog(_controller.getViolationMessages(), this);
}

} // namespace kestrine
