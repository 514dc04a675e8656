/*
 * Builds and runs one side's roster panel: a scrolled column of cards for the primary mission,
 * list notes and counters, the freeze notice and each force's units by display category. The
 * constructor fills the shared PanelContext with callbacks, so kill taps, usage spends, counter
 * changes and datasheet or calculator requests from the tiles all come back to this panel's
 * handlers. Every kill or revive updates the side's killed ids, queues a deferred full rebuild,
 * logs to game tracking while it is active, then tells the owner through onChanged. Card open
 * states live in _openCards keyed by card key, and each rebuild restores scroll position and
 * focus.
 */
#include "viewer/ui/roster_panel.h"

#include "viewer/ui/kill_sheet.h"
#include "viewer/ui/qv_roster_look.h"
#include "viewer/ui/unit_tile.h"
#include "viewer/ui/viewer_style.h"
#include "viewer/panel_units.h"

#include "viewer/ui/panel_attackers.h"
#include "app/app_controller.h"
#include "calculator/mathhammer_launcher.h"
#include "app/app_services.h"
#include "foundation/errors.h"
#include "foundation/logging_service.h"
#include "foundation/text_utils.h"
#include "editor/editor_list_sync.h"
#include "editor/ui/selection_reference_actions.h"
#include "gamedata/game_profile.h"
#include "reference/edition_reference_source.h"
#include "shell/navigation_service.h"
#include "uikit/datasheet_follow.h"
#include "uikit/app_theme.h"
#include "uikit/rule_dialog.h"
#include "viewer/profile_grouping.h"
#include "foundation/background_task.h"
#include "foundation/services.h"
#include "gamedata/list_freeze_service.h"
#include "rules/validation/cost_service.h"
#include "shell/start_up_services.h"
#include "uikit/app_colors.h"
#include "uikit/arrow_nav_list.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace kestrine {

using viewer::css;
using viewer::plainLabel;

RosterPanel::RosterPanel(ViewerData &data, ArmyListPtr list, bool isOpponent, AppController *controller, Hooks hooks,
                         QWidget *parent)
    : QWidget(parent)
    , _context{data, std::move(list), isOpponent, controller}
    , _hooks(std::move(hooks))
    , _scroll(new QScrollArea(this))
{
    setObjectName(isOpponent ? u"opponentPanel"_s : u"playerPanel"_s);
    // Wrapping the hook lets tiles call onChanged without checking it, even when the owner passed
    // no onChanged.
    _context.onChanged = [this] {
        if (_hooks.onChanged)
            _hooks.onChanged();
    };
    // Tiles reach the deferred path, so several changes in one event produce a single rebuild.
    _context.rebuildUnits = [this] { scheduleRebuild(); };
    _context.onKillTap = [this](const SelectionPtr &selection) { handleKillTap(selection); };
    _context.onUsage = [this](UsageKind kind, const QString &key, qint64 limit, const QString &name, bool spend) {
        changeUsage(kind, key, limit, name, spend);
    };
    // The list is saved first (only the user's own list, see saveShownList), and then the owner is
    // notified.
    _context.onCounterChanged = [this] {
        saveShownList();
        _context.onChanged();
    };
    const ArmyListPtr &shown = _context.list;
    // The datasheet callbacks are set only with a shown list, a controller and reference data for
    // the list's game system; otherwise they stay empty, as PanelContext documents.
    if (shown && _context.controller && EditionReferenceSource::forSystemId(shown->gameSystemId).isAvailable()) {
        _context.onReference = [this](const SelectionPtr &selection) { navigateToReference(selection, false); };
        _context.onKeyword = [this](const SelectionPtr &selection, const QString &keyword) {
            startInBackground(SelectionReferenceActions::openReferenceWithKeyword(
                                  QPointer<QWidget>(this), *_context.controller, selection, keyword,
                                  defaultSelectionNavigate()),
                              u"RosterPanel"_s);
        };
        // Opening or closing a tile moves the datasheet only while the follow view is in view;
        // passing true lets that view update in place instead of navigating.
        _context.onTileToggled = [this](const SelectionPtr &selection) {
            if (_hooks.datasheetFollow && _hooks.datasheetFollow->inView())
                navigateToReference(selection, true);
        };
    }
    // The calculator is offered only when the game profile of the list's system names a damage
    // calculation kind.
    if (shown && GameProfiles::forSystemId(shown->gameSystemId).damageCalcKind != DamageCalcKind::none) {
        _context.onCalculator = [this](const SelectionPtr &selection) { openCalculator(selection); };
    }
    // A change to the followed datasheet only re-marks the existing rows; no rebuild is needed.
    if (_hooks.datasheetFollow)
        _followed = _hooks.datasheetFollow->shown().subscribe(this, [this](const std::optional<QString> &) {
            markFollowedRow();
        });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(_scroll);
    // The first build runs here, so the panel has content before it is shown; there is no saved
    // focus to restore yet.
    rebuild();
}

void RosterPanel::openCalculator(const SelectionPtr &selection)
{
    // The shared pointer lets the candidates callback keep the PanelAttackers snapshot alive for
    // as long as the calculator holds it. The candidates are worked out only when that callback is
    // called.
    auto attackers = std::make_shared<PanelAttackers>(_context);
    AttackerCandidates candidates = [attackers, selection] { return attackers->candidates(selection); };
    MathhammerOpenOptions options;
    options.members = _context.data.grouping.membersOf(selection);
    options.openedFromOpponent = _context.isOpponent;
    // From the opponent's panel, the other list is the viewed list when one is set, else the
    // current list.
    if (_context.isOpponent)
        options.otherList = _context.data.viewedList ? _context.data.viewedList : _context.data.currentList;
    // The list is not null here, because the constructor sets onCalculator only when the shown
    // list exists.
    MathhammerLauncher::open(std::move(candidates), _context.list->gameSystemId,
                             _context.data.grouping.groupedProfilesFor(selection), _context.list, selection,
                             std::move(options));
}

// Compares against the id the datasheet follower last reported. Returns false when there is no
// follower or nothing is shown.
bool RosterPanel::isFollowed(const QString &selectionId) const
{
    if (!_hooks.datasheetFollow)
        return false;
    const std::optional<QString> shown = _hooks.datasheetFollow->shown().value();
    return shown && *shown == selectionId;
}

void RosterPanel::markFollowedRow()
{
    if (!_content)
        return;
    // Rows are found by the object name and selectionId property that forceBody gives them, so
    // only unit rows inside category cards are marked.
    for (ArrowNavItem *row : _content->findChildren<ArrowNavItem *>(u"unitNavRow"_s))
        row->setSelected(isFollowed(row->property("selectionId").toString()));
}

QList<UnitTile *> RosterPanel::tiles() const
{
    // findChildren searches recursively, so tiles nested in cards and rows are included; before
    // the first build the list is empty.
    return _content ? _content->findChildren<UnitTile *>() : QList<UnitTile *>();
}

// Linear search over all tiles. Returns null when no UnitTile in the content carries that
// selection, for example when a custom look supplied the tile.
UnitTile *RosterPanel::tileFor(const QString &selectionId) const
{
    for (UnitTile *tile : tiles()) {
        if (tile->selection()->id == selectionId)
            return tile;
    }
    return nullptr;
}

// The flag blocks more timers until the queued one runs. The zero timeout runs the rebuild from
// the event loop, after the handler that asked for it has returned, because rebuilding replaces
// the widgets that sent the request.
void RosterPanel::scheduleRebuild()
{
    if (_rebuildQueued)
        return;
    _rebuildQueued = true;
    QTimer::singleShot(0, this, [this] {
        // The flag is cleared before rebuilding, so a request made during or after this rebuild
        // queues a new one instead of being lost.
        _rebuildQueued = false;
        rebuild();
    });
}

void RosterPanel::rebuild()
{
    // Scroll position and focus are saved first, because replacing the content widget discards
    // both.
    const int scrolled = _scroll->verticalScrollBar()->value();
    QWidget *focused = _content ? _content->focusWidget() : nullptr;
    QString focusTile;
    QString focusName;
    // Walks up from the focused widget to its enclosing UnitTile. Only focus inside a UnitTile is
    // kept, as that tile's selection id plus the focused child's object name.
    for (QWidget *w = focused; w && w != _content; w = w->parentWidget()) {
        if (auto *tile = qobject_cast<UnitTile *>(w)) {
            focusTile = tile->selection()->id;
            focusName = focused->objectName();
            break;
        }
    }
    QWidget *content = buildContent();
    // QScrollArea::setWidget deletes the previous content, so _content is switched straight after;
    // any pointer into the old tiles is invalid from here.
    _scroll->setWidget(content);
    _content = content;
    // Sizing the content first updates the scroll bar range, because setValue clamps to the
    // current range and would lose a position beyond the old size.
    content->adjustSize();
    _scroll->verticalScrollBar()->setValue(scrolled);
    if (!focusTile.isEmpty()) {
        if (UnitTile *tile = tileFor(focusTile)) {
            // Falls back to the tile's header button when the focused child had no object name or
            // no longer exists in the new tile.
            QWidget *target = focusName.isEmpty() ? nullptr : tile->findChild<QWidget *>(focusName);
            (target ? target : tile->headerButton())->setFocus();
        }
    }
}

QWidget *RosterPanel::buildContent()
{
    auto *list = new ArrowNavList;
    list->setObjectName(u"panelContent"_s);
    auto *layout = new QVBoxLayout(list);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(8);
    // The clear button appears only on the opponent's panel, and only when the owner supplied
    // onClearOpponent.
    if (_context.isOpponent && _hooks.onClearOpponent) {
        auto *clear = new QPushButton(u"Clear Opponent List"_s, list);
        clear->setObjectName(u"clearOpponentButton"_s);
        QColor red(u"#E53935"_s);
        red.setAlphaF(0.8);
        clear->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; padding: 8px; }")
                                 .arg(css(red), css(AppColors::primaryText())));
        // It is disabled while the viewer data is locked.
        clear->setEnabled(!_context.data.locked);
        connect(clear, &QPushButton::clicked, this, [this] {
            // Deferred so the hook runs after the click has been fully delivered to the button.
            QTimer::singleShot(0, this, [this] { _hooks.onClearOpponent(); });
        });
        layout->addWidget(clear);
    }
    // Sections are added top to bottom in this order; the stretch at the end keeps them packed at
    // the top.
    addPrimaryMission(layout);
    addListSections(layout);
    addReferenceSections(layout);
    addUnits(layout);
    layout->addStretch(1);
    return list;
}

// Builds a collapsible card. fill runs once, before the function returns, so callers may capture
// locals by reference. The key names the card across rebuilds, so its open state is kept between
// them.
QWidget *RosterPanel::card(const QString &key, const QString &title, const QString &badge, bool openAtFirst,
                           const std::function<void(QVBoxLayout *)> &fill)
{
    auto *frame = new QFrame;
    // The object name scopes the stylesheet selector to this frame, so cards nested inside other
    // cards do not restyle their inner frames.
    frame->setObjectName(viewer::selectorName(u"card_"_s + key));
    frame->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 8px; }")
                             .arg(frame->objectName(), css(AppColors::cardBackground()),
                                  css(AppColors::cardBorder())));
    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(8, 6, 8, 8);
    layout->setSpacing(6);
    auto *titleRow = new QHBoxLayout;
    auto *toggle = new QToolButton(frame);
    toggle->setObjectName(u"cardToggle"_s);
    toggle->setAutoRaise(true);
    toggle->setText(title);
    toggle->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toggle->setStyleSheet(QStringLiteral("QToolButton { color: %1; font-size: 15px; font-weight: bold; text-align: left; border: none; }")
                              .arg(css(AppColors::primaryText())));
    titleRow->addWidget(toggle, 1);
    if (!badge.isEmpty()) {
        auto *points = new QLabel(badge, frame);
        points->setObjectName(u"cardPoints"_s);
        points->setStyleSheet(u"QLabel { background: #E0E0E0; color: black; border-radius: 4px; padding: 2px 6px; }"_s);
        titleRow->addWidget(points);
    }
    layout->addLayout(titleRow);
    auto *body = new QWidget(frame);
    auto *bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->setSpacing(6);
    fill(bodyLayout);
    layout->addWidget(body);
    // The open state comes from _openCards, with openAtFirst used only for unseen keys. Example:
    // collapsing "notes" stores false, and the next rebuild builds that card closed.
    const bool open = _openCards.value(key, openAtFirst);
    body->setVisible(open);
    connect(toggle, &QToolButton::clicked, this, [this, key, body] {
        body->setVisible(!body->isVisible());
        _openCards.insert(key, body->isVisible());
    });
    return frame;
}

// Fetches primary mission data once in the background. On success it stores the data and queues a
// rebuild that shows the mission card. On failure it only logs, leaving _missions empty; because
// _missionsRequested stays true, the fetch is not retried.
QCoro::Task<> RosterPanel::readPrimaryMissions()
{
    QPointer<RosterPanel> self(this);
    auto *providers = Services::tryFind<ReferenceProviders>();
    // With no provider registry, or no provider for that id, the function returns with _missions
    // still empty.
    const std::shared_ptr<ReferenceDataProvider> provider = providers ? providers->providerFor(u"wh40k-11e"_s) : nullptr;
    if (!provider)
        co_return;
    try {
        PrimaryMissionData data = co_await provider->getPrimaryMissionData();
        // The panel may have been destroyed while waiting, so members are touched only after this
        // check.
        if (!self)
            co_return;
        _missions = std::move(data);
        scheduleRebuild();
    } catch (const std::exception &error) {
        LoggingService::warning(u"RosterPanel: primary missions not read: "_s + errorText(error));
    }
}

void RosterPanel::addPrimaryMission(QVBoxLayout *layout)
{
    // Both the player's and the opponent's dispositions must be known and non-empty, or no mission
    // card is built.
    const std::optional<QString> &mine = _hooks.playerDisposition;
    const std::optional<QString> &theirs = _context.data.opponent.disposition;
    if (!mine || mine->isEmpty() || !theirs || theirs->isEmpty())
        return;
    // Requested once per panel; rebuilds that run before the data arrives simply skip the card.
    if (!_missionsRequested) {
        _missionsRequested = true;
        startInBackground(readPrimaryMissions(), u"RosterPanel"_s);
    }
    if (!_missions)
        return;
    // Maps a disposition name to its id by linear search; an unknown name yields no id and the
    // card is skipped.
    const auto idOf = [this](const QString &name) -> std::optional<QString> {
        for (const ForceDisposition &disposition : _missions->forceDispositions) {
            if (disposition.name == name)
                return disposition.id;
        }
        return std::nullopt;
    };
    const std::optional<QString> mineId = idOf(*mine);
    const std::optional<QString> theirsId = idOf(*theirs);
    if (!mineId || !theirsId)
        return;
    const bool opponent = _context.isOpponent;
    // missionFor receives the panel's own side first: the opponent's panel passes its own
    // disposition id and then the player's.
    const std::optional<PrimaryMission> mission =
        opponent ? _missions->missionFor(*theirsId, *mineId) : _missions->missionFor(*mineId, *theirsId);
    if (!mission)
        return;
    const QString label = opponent ? u"Opponent's Primary Mission ("_s + *theirs + u")"_s
                                   : u"Your Primary Mission ("_s + *mine + u")"_s;
    const QString side = opponent ? u"opp"_s : u"player"_s;
    // The card key differs per side, so the two panels keep separate open states.
    layout->addWidget(card(u"primary_mission_section_"_s + side, u"Primary Mission"_s, QString(), true,
                           [&](QVBoxLayout *body) {
                               body->addWidget(plainLabel(label, AppColors::mutedText(), 12, false, nullptr));
                               QLabel *name = plainLabel(mission->name, AppColors::primaryText(), 15, true, nullptr);
                               name->setObjectName(u"primaryMissionName"_s);
                               body->addWidget(name);
                               if (mission->description && !mission->description->isEmpty())
                                   body->addWidget(plainLabel(TextUtils::cleanTextForDisplay(*mission->description),
                                                              AppColors::primaryText(), 13, false, nullptr));
                               for (const MissionObjective &objective : mission->objectives) {
                                   body->addWidget(plainLabel(objective.name, AppColors::primaryText(), 13, true, nullptr));
                                   if (!objective.whenText.isEmpty())
                                       body->addWidget(plainLabel(objective.whenText, AppColors::secondaryText(), 12,
                                                                  false, nullptr));
                                   for (const MissionScoring &scoring : objective.scorings)
                                       body->addWidget(plainLabel(scoring.scoringCriteria + u" — "_s
                                                                      + QString::number(scoring.victoryPoints) + u" VP"_s,
                                                                  AppColors::primaryText(), 12, false, nullptr));
                               }
                           }));
}

void RosterPanel::addListSections(QVBoxLayout *layout)
{
    const ArmyListPtr &list = _context.list;
    if (!list)
        return;
    if (list->notes && !list->notes->isEmpty()) {
        layout->addWidget(card(u"notes"_s, u"Notes"_s, QString(), true, [&](QVBoxLayout *body) {
            // Each note gives a bold name label followed by its text.
            for (const auto &[name, text] : *list->notes) {
                body->addWidget(plainLabel(name, AppColors::primaryText(), 13, true, nullptr));
                body->addWidget(plainLabel(text, AppColors::primaryText(), 13, false, nullptr));
            }
        }));
    }
    if (list->counters && !list->counters->isEmpty()) {
        layout->addWidget(card(u"counters"_s, u"Counters"_s, QString(), true, [&](QVBoxLayout *body) {
            for (const auto &[name, initial] : *list->counters) {
                auto *row = new QFrame;
                row->setObjectName(u"listCounterRow"_s);
                row->setProperty("counterKey", name);
                auto *h = new QHBoxLayout(row);
                h->addWidget(plainLabel(name, AppColors::primaryText(), 13, true, row), 1);
                const QString buttonStyle = QStringLiteral("QToolButton { color: %1; font-size: 18px; border: none; }")
                                                .arg(css(AppColors::primaryText()));
                auto *minus = new QToolButton(row);
                minus->setObjectName(u"counterMinus"_s);
                minus->setText(u"−"_s);
                minus->setStyleSheet(buttonStyle);
                // The label starts at the list's current value; after each press it is re-read
                // from the list rather than counted locally.
                QLabel *value = plainLabel(QString::number(initial), AppColors::primaryText(), 13, true, row);
                value->setObjectName(u"counterValue"_s);
                value->setWordWrap(false);
                auto *plus = new QToolButton(row);
                plus->setObjectName(u"counterPlus"_s);
                plus->setText(u"+"_s);
                plus->setStyleSheet(buttonStyle);
                h->addWidget(minus);
                h->addWidget(value);
                h->addWidget(plus);
                const QString key = name;
                // Changes the shown list's counter and shows the stored value again, which is 0
                // when the list has no counters or no such key. onCounterChanged then saves the
                // list and notifies the owner.
                const auto change = [this, key, value](bool up) {
                    const ArmyListPtr &shown = _context.list;
                    up ? shown->incrementCounter(key) : shown->decrementCounter(key);
                    value->setText(QString::number(shown->counters ? shown->counters->value(key, 0) : 0));
                    _context.onCounterChanged();
                };
                connect(minus, &QToolButton::clicked, this, [change] { change(false); });
                connect(plus, &QToolButton::clicked, this, [change] { change(true); });
                body->addWidget(row);
            }
        }));
    }
    // The freeze notice is not shown when viewing another user's profile list.
    if (list->isFrozen() && !_context.data.isProfileView) {
        layout->addWidget(plainLabel(u"❄ "_s + ListFreezeService::label(*list->frozenAt)
                                         + u". Units and points stay as they were. Rules and stratagems show the current reference data."_s,
                                     AppColors::mutedText(), 12, false, nullptr));
    }
}

QWidget *RosterPanel::forceBody(const Force &force)
{
    auto *body = new QWidget;
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    const ArmyList &list = *_context.list;
    // PanelUnits gets the side's killed ids and whether the list is a Crusade force, and decides
    // which units go into category cards and which are killed.
    PanelUnits units(_context.data.grouping, _context.side().killedIds, CostService::instance().isCrusadeForce(list));
    const CategoryHeadings headings = _context.controller ? _context.controller->displayCategoriesFor(&list)
                                                          : CategoryHeadings();
    // Sums costs through the controller when there is one, otherwise through CostService's points
    // calculation.
    const auto pointsOf = [this](const SelectionList &selections) {
        qint64 total = 0;
        for (const SelectionPtr &s : selections)
            total += _context.controller ? _context.controller->calculateSelectionCost(*s)
                                         : CostService::instance().calculateSelectionPoints(*s);
        return total;
    };
    for (const PanelUnits::CategoryCard &category : units.categoryCards(force, headings)) {
        // The badge totals the category's pointUnits, which can differ from the units shown. A
        // total of 0 or less gives no badge.
        const qint64 points = pointsOf(category.pointUnits);
        layout->addWidget(card(u"category_"_s + category.id, category.name,
                               points > 0 ? QString::number(points) + u" pts"_s : QString(), true,
                               [&](QVBoxLayout *cardBody) {
                                   for (const SelectionPtr &unit : category.units) {
                                       // Each unit sits in an ArrowNavItem row that starts
                                       // selected when its datasheet is followed; the row's
                                       // selectionId lets markFollowedRow update it later.
                                       auto *row = new ArrowNavItem(nullptr, isFollowed(unit->id), 6, 2);
                                       row->setObjectName(u"unitNavRow"_s);
                                       row->setProperty("selectionId", unit->id);
                                       auto *rowLayout = new QVBoxLayout(row);
                                       rowLayout->setContentsMargins(0, 0, 0, 0);
                                       rowLayout->addWidget(selectionTile(unit, row));
                                       cardBody->addWidget(row);
                                   }
                               }));
    }
    // Killed units get their own card, closed at first, with plain UnitTiles and no custom look,
    // so they can be tapped to revive.
    const SelectionList killed = units.killedUnits(force);
    if (!killed.empty()) {
        layout->addWidget(card(u"killed_units_section_"_s + (_context.isOpponent ? u"opp"_s : u"player"_s),
                               u"⊘ Killed Units"_s, QString::number(pointsOf(killed)) + u" pts"_s, false,
                               [&](QVBoxLayout *cardBody) {
                                   for (const SelectionPtr &unit : killed)
                                       cardBody->addWidget(new UnitTile(_context, unit));
                               }));
    }
    return body;
}

QWidget *RosterPanel::selectionTile(const SelectionPtr &unit, QWidget *parent)
{
    // A unit whose name does not contain "Detachment" gets the custom tile when a registered look
    // styles this game system, and the standard UnitTile otherwise.
    if (!unit->name.contains(u"Detachment"_s)) {
        const auto *look = Services::tryFind<QvRosterLook>();
        if (look && _context.list && look->qvStyled(_context.list->gameSystemId))
            return qvTile(*look, unit, parent);
        return new UnitTile(_context, unit, parent);
    }
    const SharedList<Rule> rules = getAllNestedRules(*unit);
    // A detachment with no nested rules still returns a widget, a zero-size one, so callers always
    // get something to add.
    if (rules.empty()) {
        auto *none = new QWidget(parent);
        none->setFixedSize(0, 0);
        return none;
    }
    // The key includes collapseGeneration, so raising it gives every detachment card a key with no
    // saved state, and each card starts closed again.
    const QString key = u"detachment_tile_"_s + unit->id + u"_"_s + QString::number(_context.data.collapseGeneration);
    QWidget *tile = card(key, unit->name, QString(), false, [&](QVBoxLayout *body) {
        for (const Shared<Rule> &rule : rules) {
            body->addWidget(plainLabel(rule->name, AppColors::primaryText(), 13, true, nullptr));
            auto *text = new QLabel;
            text->setObjectName(u"detachmentRuleText"_s);
            text->setTextFormat(Qt::RichText);
            text->setWordWrap(true);
            text->setText(ruleDialogHtml(rule->description(), TextStyleHelpers::scaledFontSize(14)));
            text->setStyleSheet(QStringLiteral("color: %1; font-size: 14px; background: transparent;")
                                    .arg(css(AppColors::primaryText())));
            body->addWidget(text);
        }
    });
    // card() returns an unparented frame; it is parented here like the other tile kinds.
    tile->setParent(parent);
    return tile;
}

QWidget *RosterPanel::qvTile(const QvRosterLook &look, const SelectionPtr &unit, QWidget *parent)
{
    QvTileInputs inputs;
    inputs.selection = unit;
    inputs.gameSystemId = _context.list->gameSystemId;
    inputs.pointsText = CostService::instance().getSelectionCostText(*unit, *_context.list);
    inputs.killed = _context.side().killedIds.contains(unit->id);
    // Whether the tile starts open comes from expandedUnits; the custom tile reports changes
    // through onToggled below.
    inputs.initiallyOpen = _context.data.expandedUnits.value(unit->id, false);
    inputs.onKillTap = [this, unit] { handleKillTap(unit); };
    if (_context.onReference)
        inputs.onReference = [this, unit] { _context.onReference(unit); };
    // The calculator action is added only when the game has a calculator and the unit's grouped
    // profiles include a weapon.
    if (_context.onCalculator && !_context.data.grouping.groupedProfilesFor(unit).weapons.empty())
        inputs.onCalculator = [this, unit] { _context.onCalculator(unit); };
    // Stores the open state in expandedUnits so it survives rebuilds, notifies the owner, then
    // lets the datasheet follow the unit.
    inputs.onToggled = [this, unit](bool open) {
        _context.data.expandedUnits.insert(unit->id, open);
        _context.onChanged();
        if (_context.onTileToggled)
            _context.onTileToggled(unit);
    };
    QWidget *tile = look.unitTile(inputs);
    if (tile)
        tile->setParent(parent);
    // When the look returns no tile, the standard UnitTile is used instead.
    return tile ? tile : new UnitTile(_context, unit, parent);
}

void RosterPanel::addUnits(QVBoxLayout *layout)
{
    if (!_context.list)
        return;
    const ForceList forces = _context.list->forces();
    // A single force is shown directly. Any other count, zero included, goes into a Forces card
    // with one nested card per force; with zero forces that card is empty.
    if (forces.size() == 1) {
        layout->addWidget(forceBody(*forces.front()));
        return;
    }
    const QString side = _context.isOpponent ? u"opp"_s : u"player"_s;
    layout->addWidget(card(u"forces_section_"_s + side, u"Forces"_s, QString(), true, [&](QVBoxLayout *body) {
        for (const ForcePtr &force : forces) {
            body->addWidget(card(u"force_"_s + force->id, force->name, QString(), true,
                                 [&](QVBoxLayout *forceLayout) { forceLayout->addWidget(forceBody(*force)); }));
        }
    }));
}

bool RosterPanel::tracking() const
{
    // False when the owner supplied no tracking check.
    return _hooks.isTrackingActive && _hooks.isTrackingActive();
}

void RosterPanel::handleKillTap(const SelectionPtr &selection)
{
    if (!_context.list)
        return;
    QSet<QString> &killed = _context.side().killedIds;
    // decideKillTap picks the action from the unit, the list, the grouping and the current killed
    // ids.
    const KillTap tap = decideKillTap(*selection, *_context.list, _context.data.grouping, killed);
    // The tracking controller is looked up only while tracking is active, so a null game means
    // nothing is logged.
    GameTrackingController *game = tracking() ? Services::tryFind<GameTrackingController>() : nullptr;
    switch (tap.kind) {
    // Revives every member of the group and unlogs them in one call with all their ids.
    case KillTap::Kind::ReviveGroup: {
        QStringList ids;
        for (const SelectionPtr &member : tap.members) {
            killed.remove(member->id);
            ids.append(member->id);
        }
        scheduleRebuild();
        if (game)
            game->unlogUnitsKilled(_context.isOpponent, ids);
        _context.onChanged();
        return;
    }
    case KillTap::Kind::ReviveOne:
        reviveUnit(selection->id);
        return;
    // A group with several living members asks which one to kill. The sheet opens without blocking
    // and calls killUnit or killUnits, so the rebuild and logging happen there.
    case KillTap::Kind::ChooseFromGroup: {
        auto *sheet = new KillSheet(
            tap.members, [this](const SelectionPtr &member) { killUnit(member->id, member->name); },
            [this, members = tap.members] { killUnits(members); }, this);
        sheet->open();
        return;
    }
    case KillTap::Kind::KillOne:
        killUnit(selection->id, selection->name);
        return;
    }
}

// Marks all members killed, then queues one rebuild and makes one tracking log call for the whole
// group.
void RosterPanel::killUnits(const SelectionList &members)
{
    std::vector<std::pair<QString, QString>> pairs;
    for (const SelectionPtr &member : members) {
        _context.side().killedIds.insert(member->id);
        pairs.emplace_back(member->id, member->name);
    }
    scheduleRebuild();
    if (tracking()) {
        if (auto *game = Services::tryFind<GameTrackingController>())
            game->logUnitsKilled(_context.isOpponent, pairs);
    }
    _context.onChanged();
}

// Marks one unit killed, queues a rebuild, logs the kill while tracking, then notifies the owner.
void RosterPanel::killUnit(const QString &id, const QString &name)
{
    _context.side().killedIds.insert(id);
    scheduleRebuild();
    if (tracking()) {
        if (auto *game = Services::tryFind<GameTrackingController>())
            game->logUnitKilled(_context.isOpponent, name, id);
    }
    _context.onChanged();
}

// The reverse of killUnit: removes the id, queues a rebuild, unlogs the kill while tracking, then
// notifies the owner.
void RosterPanel::reviveUnit(const QString &id)
{
    _context.side().killedIds.remove(id);
    scheduleRebuild();
    if (tracking()) {
        if (auto *game = Services::tryFind<GameTrackingController>())
            game->unlogUnitKilled(_context.isOpponent, id);
    }
    _context.onChanged();
}

void RosterPanel::changeUsage(UsageKind kind, const QString &key, qint64 limit, const QString &name, bool spend)
{
    InGameUsageStore &store = _context.side().usage;
    const bool weapon = kind == UsageKind::Weapon;
    UsageCounts &counts = weapon ? store.usedWeaponCounts : store.usedAbilityCounts;
    // spendUse and giveBackUse report whether the count changed. Only a change is logged or
    // unlogged in tracking; saving and notifying happen either way.
    const bool changed = spend ? spendUse(counts, key, limit) : giveBackUse(counts, key);
    if (changed && tracking()) {
        if (auto *game = Services::tryFind<GameTrackingController>()) {
            const GameEventType type = weapon ? GameEventType::oneShotWeapon : GameEventType::oncePerBattleAbility;
            if (spend)
                game->logEvent(game->buildEvent(_context.isOpponent, name, key, type));
            else
                game->removeLatestEventWhere(_context.isOpponent, key, type);
        }
    }
    const QString listId = _context.list ? _context.list->id : QString();
    // Only the store for the kind changed is saved, keyed by side and list id; the id is empty
    // when there is no list.
    startInBackground(weapon ? store.saveUsedWeapons(_context.isOpponent, listId)
                             : store.saveUsedAbilities(_context.isOpponent, listId),
                      u"RosterPanel"_s);
    _context.onChanged();
}

// Opens the datasheet for a selection. With follow set and the follow view in view, that view is
// updated in place instead of navigating.
void RosterPanel::navigateToReference(const SelectionPtr &selection, bool follow)
{
    if (!_context.controller || !_context.list)
        return;
    // A combined group and an attached leader open the datasheet of the unit they lead or join.
    SelectionPtr target = selection;
    // A combined group opens its first member's datasheet. An attached unit opens the unit its id
    // names; when several units match, the last one found across all forces wins.
    const SelectionList members = _context.data.grouping.membersOf(selection);
    if (!members.empty()) {
        target = members.front();
    } else if (selection->attached && !selection->attached->isEmpty()) {
        for (const ForcePtr &force : _context.list->forces()) {
            for (const SelectionPtr &unit : force->selections) {
                if (unit->id == *selection->attached)
                    target = unit;
            }
        }
    }
    const QPointer<DatasheetFollow> datasheet = _hooks.datasheetFollow;
    const QString label = selection->id;
    // The label is the tapped selection's id, not the target's, so isFollowed marks the tapped
    // row. After a normal navigation, the follow view is told what it shows only while it is in
    // view.
    SelectionNavigate navigate = [datasheet, follow, label](const QString &route, const QVariant &arguments) {
        if (follow && datasheet && datasheet->inView()) {
            datasheet->show(arguments, label);
            return;
        }
        (void)NavigationService::toNamed(route, arguments);
        if (datasheet && datasheet->inView())
            datasheet->markShown(label);
    };
    startInBackground(SelectionReferenceActions::openReferenceFor(QPointer<QWidget>(this), *_context.controller,
                                                                  target, std::move(navigate)),
                      u"RosterPanel"_s);
}

// Saves the user's own list after a counter change; it does nothing without a controller or a
// shown list.
void RosterPanel::saveShownList()
{
    // The opponent's list and another user's list change in memory only.
    if (_context.isOpponent || _context.data.isProfileView || !_context.controller || !_context.list)
        return;
    // The controller's list state is refreshed before the save is started.
    _context.controller->armyList().refresh();
    // The save runs in the background through a coroutine that gets the controller and list as
    // arguments, not as captures.
    startInBackground(
        [](AppController *controller, ArmyListPtr list) -> QCoro::Task<> { co_await controller->saveArmyList(list); }(
            _context.controller, _context.list),
        u"RosterPanel"_s);
    // When an editor list sync exists, it is asked for a debounced sync of just this list.
    if (EditorListSync *sync = editorListSync())
        sync->debouncedSyncSingleList(_context.list->id);
}

} // namespace kestrine
