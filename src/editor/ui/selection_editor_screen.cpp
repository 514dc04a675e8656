/*
 * Shows and edits the controller's selected selection inside a scroll area, either as a full page
 * with an app bar or as a bare pane. Changes to the selection and the list request a rebuild,
 * which _scheduleRebuild merges into one rebuildNow per event-loop turn. rebuildNow replaces the
 * scroll area's content with a loading label, a failure label, or a body made of a header card and
 * the option builder's entries, then restores the scroll position. When the data is not ready at
 * construction, _ensureDataLoaded loads it asynchronously and rebuilds; if loading fails, a page
 * leaves for the home route while a pane shows the failure label. Changes to points and violations
 * refresh only the app bar.
 */
#include "editor/ui/selection_editor_screen.h"

#include "editor/open_list_screens.h"
#include "editor/selection_reference_lookup.h"
#include "editor/sync_flash_listener.h"
#include "editor/ui/selection_card.h"
#include "editor/ui/selection_dispositions.h"
#include "editor/ui/selection_subfaction_host.h"
#include "editor/ui/selection_editor_context.h"
#include "editor/ui/selection_info_sections.h"
#include "editor/ui/selection_options_builder.h"

#include "app/app_controller.h"
#include "rules/validation/cost_service.h"
#include "rules/ui/constraint_violations_dialog.h"

#include "foundation/homebrew_names.h"
#include "foundation/logger.h"
#include "foundation/services.h"
#include "gamedata/game_profile.h"
#include "shell/navigation_service.h"
#include "shell/route_names.h"

#include "uikit/app_colors.h"
#include "uikit/eliding_label.h"
#include "uikit/sync_status_icon.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace kestrine {
namespace {

// The logger is created on first use and shared by every screen.
const Logger &logger()
{
    static const Logger instance(QStringLiteral("EditSelectionScreen"));
    return instance;
}

// Entries with exactly one of these names get no header card in _body.
const QStringList kNoHeaderNames{QStringLiteral("Detachment"), QStringLiteral("Detachments"),
                                 QStringLiteral("Detachment Choice"), QStringLiteral("Show/Hide Options"),
                                 QStringLiteral("Battle Size")};

QToolButton *barButton(const QString &name, const QString &text, const QString &tooltip, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(text);
    button->setToolTip(tooltip);
    // A minimum height only: a fixed minimum width let the bar squeeze labels to "Datashee".
    button->setMinimumHeight(32);
    button->setAutoRaise(true);
    return button;
}

// Keeps subscriptions for as long as its parent lives.
class SubscriptionKeeper final : public QObject
{
public:
    explicit SubscriptionKeeper(QObject *parent)
        : QObject(parent)
    {}
    std::vector<RxSubscription> held;
};

// The body limited to a readable width and centred; its height follows its width, so wrapped
// texts keep their lines inside the scroll area.
QWidget *readableColumn(QWidget *body)
{
    // The body is capped at 960 pixels and gets stretch factor 1, while the empty stretches on
    // each side share the rest equally. For example, in a 1200-pixel area the body gets 960 pixels
    // with 120 on each side.
    constexpr int kReadableWidth = 960;
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("readableColumn"));
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    body->setMaximumWidth(kReadableWidth);
    row->addStretch(0);
    row->addWidget(body, 1);
    row->addStretch(0);
    return content;
}

} // namespace

// Builds a standalone Datasheet button for a placement without the app bar. The button is shown
// only while the selected selection is a unit or a model in a list with reference data. The
// visibility is checked again on every selection or list change, and the subscriptions are owned
// by a keeper that is a child of the button, so they end with the button. The lambdas capture the
// controller by reference, so the controller must outlive the button.
QWidget *EditSelectionScreen::paneActions(AppController &app, SelectionNavigate navigate, QWidget *parent)
{
    auto *button = barButton(QStringLiteral("datasheetButton"), QStringLiteral("Datasheet"), QString(), parent);
    button->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: none; }").arg(AppColors::primaryText().name()));
    auto refresh = [&app, button] {
        const auto selection = app.selectedSelection().value();
        const auto list = app.armyList().value();
        button->setVisible(selection && list && listHasReference(*list)
                           && (selection->type == u"unit" || selection->type == u"model"));
    };
    refresh();
    auto *subscriptions = new SubscriptionKeeper(button);
    subscriptions->held.push_back(app.selectedSelectionValue().subscribe(button, [refresh](const auto &) { refresh(); }));
    subscriptions->held.push_back(app.armyListValue().subscribe(button, [refresh](const auto &) { refresh(); }));
    // The selection is read at click time, so the button always opens the current selection.
    connect(button, &QToolButton::clicked, button, [&app, button, navigate] {
        if (const auto selection = app.selectedSelection().value())
            (void)SelectionReferenceActions::openReferenceFor(QPointer<QWidget>(button), app, selection, navigate);
    });
    return button;
}

int EditSelectionScreen::openListScreenCount()
{
    return OpenListScreens::count();
}

// The context is built with references to _picks and _expandedTiles, and its rebuild request goes
// through _scheduleRebuild. The builder reads the same context, so pick edits and open cards are
// shared by everything that builds the body.
EditSelectionScreen::EditSelectionScreen(AppController &app, Placement placement, ArmyListPtr arguments,
                                         QWidget *parent)
    : QWidget(parent)
    , _app(app)
    , _placement(placement)
    , _arguments(std::move(arguments))
    , _picks(app)
    , _context{app, _picks, _expandedTiles, [this] { _scheduleRebuild(); }}
    , _builder(_context, _associations, &_loadoutStates)
{
    setObjectName(QStringLiteral("EditSelectionScreen"));
    QPalette colors = palette();
    colors.setColor(QPalette::Window, AppColors::primaryBackground());
    colors.setColor(QPalette::WindowText, AppColors::primaryText());
    colors.setColor(QPalette::Base, AppColors::primaryBackground());
    colors.setColor(QPalette::Text, AppColors::primaryText());
    colors.setColor(QPalette::ButtonText, AppColors::primaryText());
    colors.setColor(QPalette::Button, AppColors::secondaryCardBackground());
    setPalette(colors);
    setAutoFillBackground(true);
    // This is paired with closed() in the destructor, so openListScreenCount counts the screens
    // that currently exist.
    OpenListScreens::opened();
    // The view pointer is set here rather than in the aggregate initialiser. The asynchronous
    // steps use it to find out whether this screen has closed.
    _context.view = this;
    // The dispositions object is a QObject child of this screen, so it is deleted with the screen.
    // Its finished look-ups merge into the same scheduled rebuild.
    _dispositions = new SelectionDispositions(_app, [this] { _scheduleRebuild(); }, _context.navigate, this);
    _context.dispositions = _dispositions;
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // A pane has no bar, so _listName stays unset and _refreshAppBar returns at once.
    if (_placement == Placement::Page)
        _buildAppBar(layout);
    _scroll = new QScrollArea(this);
    _scroll->setObjectName(QStringLiteral("selectionScroll"));
    // A resizable widget follows the viewport's width, which the width-dependent layouts of the
    // body rely on.
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->viewport()->setPalette(colors);
    _scroll->viewport()->setAutoFillBackground(true);
    const QColor handle = AppColors::secondaryText();
    _scroll->verticalScrollBar()->setStyleSheet(
        QStringLiteral("QScrollBar:vertical { background: transparent; width: 8px; margin: 0; border: none; }"
                       "QScrollBar::handle:vertical { background: rgba(%1, %2, %3, 110); border-radius: 4px; min-height: 32px; }"
                       "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
                       "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }")
            .arg(handle.red())
            .arg(handle.green())
            .arg(handle.blue()));
    layout->addWidget(_scroll, 1);

    // A new selection or list rebuilds the whole body. Violations and points affect only the bar,
    // so they refresh only the bar.
    _subscriptions.push_back(_app.selectedSelectionValue().subscribe(this, [this](const auto &) { _scheduleRebuild(); }));
    _subscriptions.push_back(_app.armyListValue().subscribe(this, [this](const auto &) { _scheduleRebuild(); }));
    _subscriptions.push_back(_app.constraintViolations.subscribe(this, [this](const auto &) { _refreshAppBar(); }));
    _subscriptions.push_back(_app.currentPoints.subscribe(this, [this](const auto &) { _refreshAppBar(); }));

    const auto list = _app.armyList().value();
    const auto selection = _app.selectedSelection().value();
    // Only when the list and the selection both have ids and the game system and catalogue are
    // loaded is the body built straight away. Otherwise the current state is drawn first and the
    // load is started; its task is not kept.
    if (list && !list->id.isEmpty() && selection && !selection->id.isEmpty() && _app.gameSystem().value()
        && _app.catalogue().value()) {
        _isLoading = false;
        _initializeExpandedTiles();
        rebuildNow();
    } else {
        rebuildNow();
        _ensureDataLoaded();
    }
    _setupSyncListener();
}

EditSelectionScreen::~EditSelectionScreen()
{
    OpenListScreens::closed();
}

void EditSelectionScreen::resizeEvent(QResizeEvent *event)
{
    // Height-only changes are ignored. An old width of 0 or less, as on the first resize, does not
    // trigger a rebuild either.
    QWidget::resizeEvent(event);
    // Wrapped texts and stacked tiles take their heights from the width: lay them out anew.
    if (event->oldSize().width() != event->size().width() && event->oldSize().width() > 0)
        _scheduleRebuild();
}

void EditSelectionScreen::setNavigate(SelectionNavigate navigate)
{
    // The dispositions object is replaced so that its reference buttons use the new navigate. A
    // look-up of the old object is dropped, either by the timer's context or by its self check.
    // The immediate rebuild replaces the widgets that still hold the old navigate.
    _context.navigate = navigate;
    delete _dispositions;
    _dispositions = new SelectionDispositions(_app, [this] { _scheduleRebuild(); }, std::move(navigate), this);
    _context.dispositions = _dispositions;
    rebuildNow();
}

void EditSelectionScreen::_setupSyncListener()
{
    // The listener is parented to this screen and marks _recentlySynced, the state that the app
    // bar's sync icon shows.
    _syncWorker = new SyncFlashListener(_recentlySynced, this);
}

QString EditSelectionScreen::headerKey() const
{
    const auto selection = _app.selectedSelection().value();
    // Without a selection the key is empty, so no header card is stored as open under a real key.
    if (!selection)
        return {};
    return selection->entryId + u'_' + selection->id + u'_' + selection->id;
}

QCoro::Task<> EditSelectionScreen::_ensureDataLoaded()
{
    // The screen can be deleted during any await. After an await it is reached only through self,
    // and the controller through the local reference, which does not depend on this.
    QPointer<EditSelectionScreen> self(this);
    logger().warning(QStringLiteral("EditSelectionScreen: Missing required data, attempting to load..."));
    ArmyListPtr list = _arguments;
    // These checks run before any await, so calling _leaveForMissingData directly through this is
    // fine here.
    if (!list) {
        logger().severe(QStringLiteral("EditSelectionScreen: No arguments provided"));
        _leaveForMissingData();
        co_return;
    }
    if (list->id.isEmpty()) {
        logger().severe(QStringLiteral("EditSelectionScreen: Invalid or missing army list in arguments"));
        _leaveForMissingData();
        co_return;
    }
    AppController &app = _app;
    try {
        logger().info(QStringLiteral("EditSelectionScreen: Loading data for army list: ") + list->name);
        // Each step needs the one before it: the catalogue belongs to its game system, and the
        // full list is read against both.
        co_await app.loadGameSystem(list->gameSystemName);
        co_await app.loadCatalogue(list->gameSystemName, list->catalogue);
        ArmyListPtr loaded = co_await app.loadFullArmyList(list->id);
        if (loaded) {
            // The loaded list replaces the current one as a reload and has its hidden state
            // reassessed.
            ArmyListUpdateOptions options;
            options.isReload = true;
            options.reassessHidden = true;
            app.updateArmyList(loaded, options);
        }
        app.populateSharedSelectionEntries(true);
        logger().info(QStringLiteral("EditSelectionScreen: Data loading completed"));
    } catch (const std::exception &error) {
        logger().severe(QStringLiteral("EditSelectionScreen: Error loading data: ") + QString::fromUtf8(error.what()));
        if (self)
            self->_leaveForMissingData();
        co_return;
    }
    // A successful load ends with one rebuild, and only if the screen still exists.
    if (!self)
        co_return;
    self->_isLoading = false;
    self->_initializeExpandedTiles();
    self->rebuildNow();
}

void EditSelectionScreen::_leaveForMissingData()
{
    // A page leaves for the home route. A pane cannot leave, so it flags the failure and rebuilds
    // to show the message instead.
    if (_placement == Placement::Page) {
        (void)NavigationService::offAllNamed(routes::home);
        return;
    }
    _loadFailed = true;
    _isLoading = false;
    rebuildNow();
}

void EditSelectionScreen::_initializeExpandedTiles()
{
    const auto selection = _app.selectedSelection().value();
    // When the user's setting says unit cards start expanded, the header card begins open by
    // putting its key in the open set.
    if (_app.unitCardsStartExpanded().value() && selection && !selection->id.isEmpty())
        _expandedTiles.insert(headerKey());
}

void EditSelectionScreen::_scheduleRebuild()
{
    // Many requests in one turn lead to a single rebuild. The timer checks the flag because a
    // direct rebuildNow in between clears it, which turns the queued call into a no-op; using this
    // as the context drops the call if the screen is deleted first.
    if (_rebuildQueued)
        return;
    _rebuildQueued = true;
    QTimer::singleShot(0, this, [this] {
        if (_rebuildQueued)
            rebuildNow();
    });
}

void EditSelectionScreen::_buildAppBar(QVBoxLayout *layout)
{
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("appBar"));
    // The title stands centred between an empty column and the actions, as wide as they allow.
    auto *grid = new QGridLayout(bar);
    grid->setContentsMargins(12, 6, 8, 6);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(2, 1);
    auto *actions = new QHBoxLayout;
    actions->setContentsMargins(0, 0, 0, 0);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(0);
    _listName = new ElidingLabel(QString(), bar);
    _listName->setObjectName(QStringLiteral("listName"));
    _listName->setAlignment(Qt::AlignCenter);
    _listName->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(AppColors::primaryText().name()));
    _points = new QLabel(bar);
    _points->setObjectName(QStringLiteral("totalPoints"));
    _points->setAlignment(Qt::AlignCenter);
    _points->setStyleSheet(QStringLiteral("color: %1; font-size: 16pt;").arg(AppColors::primaryText().name()));
    titles->addWidget(_listName);
    titles->addWidget(_points);
    grid->addLayout(titles, 0, 1);
    grid->addLayout(actions, 0, 2, Qt::AlignRight);
    auto *back = barButton(QStringLiteral("backButton"), QStringLiteral("←"), QStringLiteral("Back"), bar);
    back->setStyleSheet(QStringLiteral("QToolButton { color: %1; font-size: 20px; border: none; }")
                            .arg(AppColors::primaryText().name()));
    connect(back, &QToolButton::clicked, this, [] { NavigationService::back(); });
    grid->addWidget(back, 0, 0, Qt::AlignLeft);

    // The sync icon exists only when the sync service does; the actions row then holds just the
    // three buttons.
    if (SyncFlashListener::service()) {
        _syncIcon = new SyncStatusIcon(_recentlySynced, std::nullopt, bar);
        _syncIcon->setObjectName(QStringLiteral("syncIcon"));
        actions->addWidget(_syncIcon);
    }
    _referenceButton = barButton(QStringLiteral("referenceButton"), QStringLiteral("Datasheet"), QString(), bar);
    // The current selection and the context's navigate are read at click time, so a later
    // setNavigate also applies to this button.
    connect(_referenceButton, &QToolButton::clicked, this, [this] {
        if (const auto selection = _app.selectedSelection().value())
            (void)SelectionReferenceActions::openReferenceFor(QPointer<QWidget>(this), _app, selection, _context.navigate);
    });
    _diceButton = barButton(QStringLiteral("mathhammerButton"), QStringLiteral("Mathhammer"), QStringLiteral("Mathhammer"), bar);
    connect(_diceButton, &QToolButton::clicked, this, [this] {
        const auto selection = _app.selectedSelection().value();
        const auto list = _app.armyList().value();
        if (selection && list)
            SelectionReferenceActions::openDiceCalculator(list, selection, _context.navigate);
    });
    // The button starts without text; _refreshAppBar sets its symbol and colour.
    _constraintButton = barButton(QStringLiteral("constraintButton"), QString(), QString(), bar);
    connect(_constraintButton, &QToolButton::clicked, this, [this] { _showConstraintViolations(); });
    actions->addWidget(_referenceButton);
    actions->addWidget(_diceButton);
    actions->addWidget(_constraintButton);
    layout->addWidget(bar);
}

bool EditSelectionScreen::_hasUnitType() const
{
    const auto selection = _app.selectedSelection().value();
    return selection && (selection->type == u"unit" || selection->type == u"model");
}

void EditSelectionScreen::_refreshAppBar()
{
    if (!_listName)
        return;
    const auto list = _app.armyList().value();
    // Without a list, the titles keep their previous text while the reference and dice buttons are
    // hidden.
    if (list) {
        _listName->setText(homebrewListDisplayName(list->name, list->catalogue));
        _points->setText(CostService::instance().getTotalCostText(*list, true));
    }
    _referenceButton->setVisible(list && listHasReference(*list) && _hasUnitType());
    _diceButton->setVisible(list && listHasDiceCalculator(*list) && _hasUnitType());
    const bool violations = _app.hasConstraintViolations();
    _constraintButton->setText(violations ? QStringLiteral("⚠") : QStringLiteral("✔"));
    _constraintButton->setProperty("hasViolations", violations);
    // The colour is chosen from the same violation check as the symbol and the dynamic property.
    _constraintButton->setStyleSheet(QStringLiteral("QToolButton { color: %1; font-size: 18pt; border: none; }")
                                         .arg(violations ? QStringLiteral("#e53935") : QStringLiteral("#43a047")));
}

void EditSelectionScreen::_showConstraintViolations()
{
    showConstraintViolationsDialog(_app.getViolationMessages(), this);
}

void EditSelectionScreen::_refreshAssociationSlots()
{
    const auto selection = _app.selectedSelection().value();
    // Without a selected selection that has an id, there are no slots.
    if (!selection || selection->id.isEmpty()) {
        _associationSlots.clear();
        return;
    }
    _associationSlots = _associations.slotsForUnit(*selection);
    // Reconciliation runs only for a unit that has association slots.
    if (!_associationSlots.empty())
        _associations.reconcileUnit(*selection, _associationSlots);
}

void EditSelectionScreen::rebuildNow()
{
    // The flag is cleared first, so a timer queued earlier finds it unset and does not rebuild
    // again.
    _rebuildQueued = false;
    _refreshAppBar();
    QWidget *content = nullptr;
    if (_isLoading) {
        auto *label = new QLabel(QStringLiteral("Loading…"));
        label->setAlignment(Qt::AlignCenter);
        content = label;
    } else if (_loadFailed) {
        auto *label = new QLabel(QStringLiteral("This unit could not be opened."));
        label->setObjectName(QStringLiteral("loadFailed"));
        label->setAlignment(Qt::AlignCenter);
        label->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::primaryText().name()));
        content = label;
    } else {
        _refreshAssociationSlots();
        // The slots are refreshed before the body is built, because the builder receives them in
        // _body.
        content = readableColumn(_body());
    }
    // The offset is saved before the old content goes, because removing it resets the scroll bar.
    const int scrollPosition = _scroll->verticalScrollBar() ? _scroll->verticalScrollBar()->value() : 0;
    if (QWidget *old = _scroll->takeWidget()) {
        // takeWidget hands the old content back to the caller. Hiding it removes it from view at
        // once, and deleteLater defers its deletion past the event being handled, which may have
        // come from inside that content.
        old->hide();
        old->deleteLater();
    }
    _scroll->setWidget(content);
    // The offset is restored on the next turn, after the new content is laid out and the scroll
    // range covers it. The QPointer skips the restore if the scroll area is gone.
    QTimer::singleShot(0, _scroll, [scroll = QPointer<QScrollArea>(_scroll), scrollPosition] {
        if (scroll)
            scroll->verticalScrollBar()->setValue(scrollPosition);
    });
}

QWidget *EditSelectionScreen::_body()
{
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("selectionBody"));
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);
    const auto selection = _app.selectedSelection().value();
    // With no selection the body stays empty apart from its margins.
    if (!selection)
        return body;
    const Shared<SelectionEntry> entry = _app.getSharedEntryForSelection(*selection);
    const auto list = _app.armyList().value();
    std::optional<SubfactionHostPart> hostPart;
    auto *hostViews = Services::tryFind<SubfactionHostViews>();
    if (hostViews && list)
        hostPart = hostViews->partFor(*selection, GameProfiles::forSystemId(list->gameSystemId));
    // The faction part shows only the host's faction details and no option entries.
    if (hostPart == SubfactionHostPart::faction) {
        if (QWidget *details = hostViews->factionDetails(list, selection)) {
            details->setParent(body);
            column->addWidget(details);
        }
        column->addStretch(1);
        return body;
    }
    // The subfaction part skips the header card but still lists its entries. A missing entry still
    // gets a header card, just with nothing to resolve.
    if (hostPart != SubfactionHostPart::subfaction && (!entry || !kNoHeaderNames.contains(entry->name)))
        column->addWidget(_headerCard(selection, entry ? _builder.resolved(entry) : entry));
    if (entry) {
        _builder.setAssociationSlots(_associationSlots);
        column->addWidget(_builder.buildSelectionsEntries(entry, selection));
    }
    column->addStretch(1);
    return body;
}

QWidget *EditSelectionScreen::_headerCard(const std::shared_ptr<Selection> &selection,
                                          const Shared<SelectionEntry> &entry)
{
    const QString key = headerKey();
    // The factory holds copies of the selection and entry pointers, and the card calls it to build
    // its contents.
    auto body = [this, selection, entry]() -> QWidget * {
        auto *content = new QWidget;
        auto *layout = new QVBoxLayout(content);
        layout->setContentsMargins(8, 4, 8, 4);
        if (entry) {
            if (entry->profiles && !entry->profiles->empty()) {
                if (QWidget *profiles = SelectionInfoSections::buildProfile(entry->profiles, *entry, *selection,
                                                                            *selection, _context.isWh40k(),
                                                                            _context.profileKeywordAction()))
                    layout->addWidget(profiles);
            }
            // Rules are given the detachment flag whenever the entry's name contains "Detachment".
            if (QWidget *rules = SelectionInfoSections::buildRules(entry->rules, entry->name.contains(u"Detachment")))
                layout->addWidget(rules);
            // The keyword action holds a reference to the screen's context, which lives as long as
            // the screen.
            const SelectionEditorContext &context = _context;
            if (QWidget *keywords = SelectionInfoSections::buildCategoryLinks(
                    entry->categoryLinks, entry->type, _app.sharedRules,
                    [&context, selection](const QString &keyword) { context.openKeyword(selection, keyword); }))
                layout->addWidget(keywords);
        }
        if (QWidget *notes = _buildNotes(*selection))
            layout->addWidget(notes);
        return content;
    };
    // Whether the card starts open comes from the shared key set. Toggling the card updates that
    // set and rebuilds, so the new state survives the rebuild.
    auto *card = new SelectionCard(selection->name, SelectionCard::Style::Secondary, _expandedTiles.contains(key), body,
                                   [this, key](bool open) {
                                       if (open)
                                           _expandedTiles.insert(key);
                                       else
                                           _expandedTiles.remove(key);
                                       _scheduleRebuild();
                                   });
    card->setExpansionKey(key);
    card->setObjectName(QStringLiteral("headerCard"));
    const auto list = _app.armyList().value();
    if (list) {
        // The badge is added only when makePointsBadge gives one for the selection's cost text.
        if (QWidget *badge = makePointsBadge(CostService::instance().getSelectionCostText(*selection, *list, true)))
            card->addTrailing(badge);
    }
    return card;
}

QWidget *EditSelectionScreen::_buildNotes(const Selection &selection)
{
    if (!selection.notes || selection.notes->isEmpty())
        return nullptr;
    // The key is per selection id and carries its own prefix. The text is copied into the factory
    // so the card does not depend on the selection afterwards.
    const QString key = QStringLiteral("notes_") + selection.id;
    const QString text = *selection.notes;
    auto *card = new SelectionCard(QStringLiteral("Notes"), SelectionCard::Style::Secondary, _expandedTiles.contains(key),
                                   [text]() -> QWidget * {
                                       auto *label = new QLabel(text);
                                       label->setWordWrap(true);
                                       label->setAlignment(Qt::AlignLeft);
                                       return label;
                                   },
                                   [this, key](bool open) {
                                       if (open)
                                           _expandedTiles.insert(key);
                                       else
                                           _expandedTiles.remove(key);
                                       _scheduleRebuild();
                                   });
    card->setExpansionKey(key);
    card->setObjectName(QStringLiteral("notesCard"));
    return card;
}

} // namespace kestrine
