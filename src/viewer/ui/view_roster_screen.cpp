/*
 * Shows one army list for play, read-only, with in-game tracking: the constructor builds the top
 * bar and a first body, and the start() coroutine resolves the navigation arguments, loads the
 * game system, catalogue, detachment and stratagem reference, the opponent and the saved usage
 * counts, then rebuilds the body as roster panels inside a split pane. All panels read and write
 * one shared ViewerData held in _data. The coroutines keep a QPointer to the screen and a copy of
 * that data pointer, and return after any await that outlived the screen. Lock mode, the
 * screen-awake hold, the locked-view marker and the overlay feed are all driven from the same
 * data, and a static registry exposes the open viewer to other code.
 */
#include "viewer/ui/view_roster_screen.h"

#include "viewer/ui/roster_panel.h"
#include "viewer/ui/viewer_style.h"

#include "app/app_controller.h"
#include "app/stack_trace.h"
#include "editor/open_list_screens.h"
#include "editor/ui/export_dialog.h"
#include "foundation/app_snackbar.h"
#include "foundation/background_task.h"
#include "foundation/errors.h"
#include "foundation/logging_service.h"
#include "foundation/plain_store.h"
#include "foundation/preference_store.h"
#include "foundation/prefs.h"
#include "foundation/services.h"
#include "gamedata/edition.h"
#include "gamedata/game_profile.h"
#include "gamedata/list_freeze_service.h"
#include "games/screen_awake.h"
#include "rules/validation/cost_service.h"
#include "rules/engine/detachment_utils.h"
#include "rules/attachments/killed_attachment_recalc.h"
#include "shell/locked_view_marker.h"
#include "shell/navigation_service.h"
#include "shell/start_up_services.h"
#include "uikit/app_colors.h"
#include "uikit/busy_spinner.h"
#include "uikit/datasheet_follow.h"
#include "uikit/split_pane.h"
#include "uikit/split_pane_controller.h"
#include "reference/edition_reference_source.h"
#include "viewer/overlay/overlay_service.h"
#include "viewer/viewer_overlay_source.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace kestrine {

using viewer::css;

namespace {

// PlainStore key holding the id of the list opened last; start() treats a different stored id as a
// list switch and resets tracking instead of loading the saved counts.
const QString kLastLoadedListId = u"last_loaded_list_id"_s;

// Points at the most recently constructed viewer; the destructor clears it only if it still points
// at itself, so a newer viewer built before an older one is destroyed stays registered.
ViewRosterScreen *&registeredView()
{
    static ViewRosterScreen *view = nullptr;
    return view;
}

// Set once the application starts quitting: its shutdown is no leave of the viewer.
bool &applicationQuitting()
{
    // The flag is set by the aboutToQuit connection below and is read by the destructor.
    static bool quitting = false;
    // The initializer runs once, on the first call, and connects only if an application object
    // exists then; a first call made before the application exists never connects, and the flag
    // stays false.
    static const bool watched = [] {
        if (QCoreApplication *app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, [] { quitting = true; });
        return true;
    }();
    (void)watched;
    return quitting;
}

// What start() and initializeOverlay take from the navigation arguments.
struct ResolvedArguments
{
    ArmyListPtr list;
    bool isProfileView = false;
    bool startLocked = false;
    bool restoreLocked = false;
};

// Accepts a bare ArmyListPtr or a QVariantMap with "armyList" and the three flags; any other
// argument yields a null list and all flags false, and start() then falls back to the controller's
// list.
ResolvedArguments resolve(const QVariant &arguments)
{
    ResolvedArguments resolved;
    // The exact meta type test keeps variants that are merely convertible to ArmyListPtr off this
    // path.
    if (arguments.canConvert<ArmyListPtr>() && arguments.metaType() == QMetaType::fromType<ArmyListPtr>()) {
        resolved.list = arguments.value<ArmyListPtr>();
        return resolved;
    }
    if (arguments.metaType() == QMetaType::fromType<QVariantMap>()) {
        const QVariantMap map = arguments.toMap();
        resolved.list = map.value(u"armyList"_s).value<ArmyListPtr>();
        // A key counts only when it holds a real bool that is true; a string "true" or an int 1
        // reads as false.
        const auto flag = [&](const QString &key) {
            const QVariant value = map.value(key);
            return value.metaType() == QMetaType::fromType<bool>() && value.toBool();
        };
        resolved.isProfileView = flag(u"isProfileView"_s);
        resolved.startLocked = flag(u"startLocked"_s);
        resolved.restoreLocked = flag(u"restoreLocked"_s);
    }
    return resolved;
}

// Auto-raised tool button with an object name, so the bar's buttons can be found by name with
// findChild.
QToolButton *barButton(const QString &name, const QString &text, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(text);
    button->setAutoRaise(true);
    return button;
}

} // namespace

// _killRecalc is built on the recalc controller created just before it in this list and keeps
// using it for the screen's lifetime.
ViewRosterScreen::ViewRosterScreen(AppController &controller, QVariant arguments, QWidget *parent)
    : QWidget(parent)
    , _controller(controller)
    , _arguments(std::move(arguments))
    , _recalcController(std::make_unique<RulesHostRecalcController>(controller))
    , _killRecalc(std::make_unique<KilledAttachmentRecalc>(*_recalcController))
    , _layout(new QVBoxLayout(this))
{
    setObjectName(u"viewRosterScreen"_s);
    // Registers this screen for openView(); the destructor undoes it.
    registeredView() = this;
    (void)applicationQuitting();
    // Paired with OpenListScreens::closed() in the destructor.
    OpenListScreens::opened();
    LoggingService::debug([] { return u"ViewRosterScreen initState"_s; });
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, AppColors::rosterEditorBackground());
    setPalette(palette);
    _layout->setContentsMargins(0, 0, 0, 0);
    _layout->setSpacing(0);
    SplitPaneOptions options;
    options.claims = datasheetPaneClaims();
    // The split controller must exist before buildBar, which builds the split toggle on it, and
    // before rebuildBody, which hands it to the SplitPane.
    _split = new SplitPaneController(u"vs"_s, u"view_roster"_s, options, this);
    buildBar();
    // Builds the first body; start() rebuilds it when loading ends.
    rebuildBody();
    // When the opponent list is replaced elsewhere, the opponent slot is reloaded in the
    // background; the subscription is tied to this screen as receiver.
    _opponentReplaced = OpponentListStore::replacedExternally().subscribe(this, [this](int) {
        startInBackground(reloadOpponentSlot(), u"ViewRosterScreen"_s);
    });
}

ViewRosterScreen::~ViewRosterScreen()
{
    // Releases only a hold this screen took, keeping acquire and release paired.
    if (_holdsScreenAwake)
        ScreenAwake::release();
    if (registeredView() == this)
        registeredView() = nullptr;
    OpenListScreens::closed();
    // Leaving the viewer ends lock mode for good. A locked viewer cannot be left, so one that goes
    // while locked goes with the application, and its marker reopens it at the next start.
    if (!_data->locked && !applicationQuitting() && !QCoreApplication::closingDown())
        startInBackground(LockedViewMarker::clear(), u"ViewRosterScreen"_s);
    // Ends the kill-recalculation session for the viewed list whether or not the viewer was locked
    // or the application is quitting.
    startInBackground(_killRecalc->endSession(_data->viewedList), u"ViewRosterScreen"_s);
}

void ViewRosterScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Visibility feeds the hold when the keep-awake preference is on, so both show and hide
    // re-sync it.
    syncScreenAwake();
}

void ViewRosterScreen::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    syncScreenAwake();
}

// The hold is wanted when locked, or when the preference is on and the screen is visible; a
// preference that cannot be read counts as off. Acquire or release runs only on a change, so
// repeated calls never stack: locked with the preference off still holds, even while hidden.
void ViewRosterScreen::syncScreenAwake()
{
    bool preference = false;
    try {
        preference = PreferenceStore::to().get(Prefs::keepScreenAwake);
    } catch (const std::exception &error) {
        LoggingService::warning(u"ViewRosterScreen: keepScreenAwake not read: "_s + errorText(error));
    }
    const bool hold = _data->locked || (preference && isVisible());
    if (hold == _holdsScreenAwake)
        return;
    _holdsScreenAwake = hold;
    hold ? ScreenAwake::acquire() : ScreenAwake::release();
}

// Null when no viewer is registered.
ViewRosterScreen *ViewRosterScreen::openView()
{
    return registeredView();
}

// Returns the open viewer's own viewed list, never the opponent's, and only when its game system
// maps to a known "wh40k-11e" edition; otherwise null.
ArmyListPtr ViewRosterScreen::liveGameList()
{
    ViewRosterScreen *view = openView();
    if (!view || !view->_data->viewedList)
        return nullptr;
    const Edition edition = EditionUtils::editionFor(view->_data->viewedList->gameSystemId);
    return edition.id == u"wh40k-11e" && !edition.isUnknown ? view->_data->viewedList : nullptr;
}

RosterPanel *ViewRosterScreen::mainPanel() const
{
    return _mainPanel;
}

RosterPanel *ViewRosterScreen::companionPanel() const
{
    return _companionPanel;
}

// Decides whether the datasheet tab is offered, both in companionTabIds and in rebuildBody; false
// while no current list is set.
bool ViewRosterScreen::hasReferenceData() const
{
    const ArmyListPtr list = _data->currentList;
    return list && EditionReferenceSource::forSystemId(list->gameSystemId).isAvailable();
}

// Same edition test as liveGameList but on the current list; it gates the track button, the
// scoring tabs and the player disposition hook.
bool ViewRosterScreen::is11eList() const
{
    if (!_data->currentList)
        return false;
    const Edition edition = EditionUtils::editionFor(_data->currentList->gameSystemId);
    return edition.id == u"wh40k-11e" && !edition.isUnknown;
}

QCoro::Task<> ViewRosterScreen::start()
{
    // self turns null if the screen is destroyed during an await; data keeps ViewerData alive
    // across the suspensions, so writes to it after a guard stay valid.
    QPointer<ViewRosterScreen> self(this);
    AppController &controller = _controller;
    const std::shared_ptr<ViewerData> data = _data;
    ResolvedArguments resolved = resolve(_arguments);
    if (!resolved.list) {
        resolved.list = controller.armyList().value();
        LoggingService::debug([&] {
            return u"ViewRosterScreen: Using ArmyList from controller as fallback: "_s
                   + (resolved.list ? resolved.list->name : QString());
        });
    }
    const ArmyListPtr list = resolved.list;
    data->isProfileView = resolved.isProfileView;
    // Either flag opens the viewer locked, but only startLocked writes a new marker.
    data->locked = resolved.startLocked || resolved.restoreLocked;
    if (resolved.startLocked && list && !list->id.isEmpty())
        startInBackground(LockedViewMarker::save(list->id), u"ViewRosterScreen"_s);
    // Shows the title and lock state at once, while the spinner body is still up.
    refreshBar();
    try {
        // A missing list goes to the outer handler, which navigates back.
        if (!list)
            throw StateError(u"No list to view"_s);
        // The opponent store is pointed at the list's game system before the opponent is loaded
        // further down.
        data->opponent.useGameOf(list->gameSystemId);
        const QString system = list->gameSystemName.isEmpty() ? list->gameSystemId : list->gameSystemName;
        // A game system failure is not caught here: it reaches the outer handler, which still
        // shows the list but marks the opening as failed.
        co_await controller.loadGameSystem(system);
        if (!self)
            co_return;
        // The category headings and costs of the panel come from the list's own catalogue.
        try {
            // Cleared first, so the shared entries are populated from empty after the catalogue
            // load.
            controller.selectionEntriesFromLinks.clear();
            const QString catalogue = list->catalogue;
            co_await controller.loadCatalogue(system, catalogue);
            controller.populateSharedSelectionEntries(true);
        } catch (const std::exception &error) {
            LoggingService::warning(u"ViewRosterScreen: catalogue load failed; continuing without it: "_s
                                    + errorText(error));
        }
        if (!self)
            co_return;
        // This and the next two loads are optional: a failure is logged and opening continues
        // without that reference data.
        try {
            const QStringList names = DetachmentUtils::selectedDetachmentNames(*list);
            const DetachmentReferenceData reference =
                co_await DetachmentUtils::loadDetachmentReferenceData(names, list->catalogue);
            data->player.reference.apply(reference, names);
        } catch (const std::exception &error) {
            LoggingService::warning(u"ViewRosterScreen: detachment reference load failed; continuing without it: "_s
                                    + errorText(error));
        }
        if (!self)
            co_return;
        try {
            QList<Stratagem> generic = co_await loadGenericStratagems();
            data->player.reference.genericStratagems = std::move(generic);
        } catch (const std::exception &error) {
            LoggingService::warning(u"ViewRosterScreen: generic stratagems load failed; continuing without it: "_s
                                    + errorText(error));
        }
        if (!self)
            co_return;
        // The list is published only after the reference loads; grouping is cleared so it is built
        // again for this list.
        controller.armyList().setValue(list);
        data->viewedList = list;
        data->currentList = list;
        data->grouping.clear();

        co_await data->opponent.load();
        if (!self)
            co_return;
        const OpponentListStore &opponent = data->opponent;
        // Opponent reference data needs either a full opponent list or a faction with detachments;
        // saved usage counts need a list, since they are keyed by its id.
        if (opponent.list || (opponent.faction && !opponent.detachments.isEmpty())) {
            try {
                co_await loadOpponentReferenceData();
            } catch (const std::exception &error) {
                LoggingService::warning(u"ViewRosterScreen: opponent reference load failed; continuing without it: "_s
                                        + errorText(error));
            }
            if (!self)
                co_return;
            if (opponent.list) {
                const QString opponentId = opponent.list->id;
                co_await loadUsage(opponentId, true);
            }
        }
        if (!self)
            co_return;

        // Without a PlainStore there is no stored id, so saved counts are always loaded and
        // nothing is recorded.
        PlainStore *store = Services::tryFind<PlainStore>();
        const std::optional<QString> lastLoaded =
            store ? std::optional<QString>(store->stringValue(kLastLoadedListId)) : std::nullopt;
        // A tracked game of this very list keeps its counts: opening it mid-game is no list switch.
        const auto *game = Services::tryFind<GameTrackingController>();
        const bool gameOfList = game && game->hasActiveGame() && game->activeGameListId() == list->id;
        // Example: stored id "A", opening "B" with no tracked game of "B" resets the counts
        // (trigger "list-switch"); opening "A" again, or "B" while a tracked game of "B" is
        // active, loads the saved counts.
        if (lastLoaded && !lastLoaded->isEmpty() && *lastLoaded != list->id && !gameOfList) {
            co_await resetInGameTrackingForList(list->id, u"list-switch"_s);
        } else {
            co_await loadUsage(list->id, false);
            LoggingService::debug([&] {
                return u"VIEW ROSTER INIT: loaded saved state for "_s + list->id + u": "_s
                       + QString::number(data->player.usage.usedWeaponCounts.size()) + u" weapons, "_s
                       + QString::number(data->player.usage.usedAbilityCounts.size()) + u" abilities"_s;
            });
        }
        if (!self)
            co_return;
        // Runs after the counts are loaded or reset, so kills from an active game's battle log are
        // merged onto the kill sets as they now stand.
        rehydrateKillsFromGame();
        // Reached only when every step above succeeded, so a failed opening keeps the previously
        // stored id.
        if (store && !list->id.isEmpty())
            co_await store->setValue(kLastLoadedListId, Json(list->id.toStdString()));
        if (!self)
            co_return;
        // Swaps the spinner for the panels; the kill sync starts only once the panels exist.
        _loading = false;
        refreshBar();
        rebuildBody();
        startInBackground(syncKilledAttachments(), u"ViewRosterScreen"_s);
    } catch (const std::exception &error) {
        LoggingService::error(u"ViewRosterScreen: Error initializing: "_s + errorText(error));
        if (!self)
            co_return;
        // With no list there is nothing to show, so the viewer leaves.
        if (!list) {
            NavigationService::back();
            co_return;
        }
        // With a list, the viewer shows whatever loaded; viewedList and currentList are filled
        // only if still unset.
        controller.armyList().setValue(list);
        if (!data->viewedList)
            data->viewedList = list;
        if (!data->currentList)
            data->currentList = list;
        _openingFailed = true;
        _loading = false;
        refreshBar();
        rebuildBody();
    }
    // Runs after success and after a handled failure, but not when the screen went away during
    // loading.
    initializeOverlay();
}

void ViewRosterScreen::initializeOverlay()
{
    try {
        // Skips everything when the preference is off or the service is not running; otherwise
        // registers a source over _data and sends the state on changes and on timers.
        if (!PreferenceStore::to().get(Prefs::overlayEnabled)) {
            LoggingService::debug([] { return u"Overlay: Disabled in settings, skipping initialization"_s; });
            return;
        }
        OverlayService &service = OverlayService::shared();
        _overlayService = &service;
        if (!service.isRunning()) {
            LoggingService::debug([] { return u"Overlay: Service not running, skipping state registration"_s; });
            return;
        }
        _overlaySource = std::make_shared<ViewerOverlaySource>(
            *_data, ViewerOverlaySource::contextFor(_controller, resolve(_arguments).list));
        service.setStateProvider(_overlaySource);
        // State changes push at once, visible or not; the timer pushes below happen only while the
        // screen is visible.
        onStateChanged = [this] { updateOverlay(); };
        const auto push = [this] {
            if (isVisible())
                updateOverlay();
        };
        // Pushes again 100, 500 and 1000 ms after start, then every 2000 ms from the timer.
        for (const int delay : {100, 500, 1000})
            QTimer::singleShot(delay, this, push);
        // A repeated call replaces the old timer, so only one periodic push runs.
        if (_overlayTimer)
            _overlayTimer->deleteLater();
        _overlayTimer = new QTimer(this);
        _overlayTimer->setInterval(2000);
        connect(_overlayTimer, &QTimer::timeout, this, push);
        _overlayTimer->start();
    } catch (const std::exception &error) {
        LoggingService::warning(u"Could not initialize overlay service: "_s + errorText(error));
    }
}

void ViewRosterScreen::updateOverlay()
{
    // Does nothing until initializeOverlay has set up a source and a running service.
    if (!_overlaySource || !_overlayService || !_overlayService->isRunning())
        return;
    try {
        _overlaySource->update(*_data);
        Json state = _overlaySource->overlayState();
        // A side has an id only when both the list and that side's state entry exist; a null entry
        // counts as cleared even while a list is set.
        const auto idOf = [](const ArmyListPtr &list, const Json &side) {
            return side.is_null() || !list ? std::nullopt : std::optional<QString>(list->id);
        };
        // Logs transitions only: last empty and id "X" logs a load once, the same id again logs
        // nothing, and an empty id after "X" logs a clear.
        const auto logChange = [](std::optional<QString> &last, std::optional<QString> id, const Json &side,
                                  const QString &who) {
            if (id == last)
                return;
            if (id)
                LoggingService::info(u"Overlay: "_s + who + u" list loaded/changed: "_s
                                     + jsonString(side, "name", u"Unknown"_s));
            else
                LoggingService::info(u"Overlay: "_s + who + u" list cleared"_s);
            last = std::move(id);
        };
        const Json &player = state["playerList"];
        const Json &opponent = state["opponentList"];
        logChange(_lastOverlayPlayerListId, idOf(_data->currentList, player), player, u"Player"_s);
        logChange(_lastOverlayOpponentListId, idOf(_data->opponent.list, opponent), opponent, u"Opponent"_s);
        _overlayService->setLastState(std::move(state));
    } catch (const std::exception &error) {
        // Any failure is logged with a stack trace and the previous state stays with the service.
        LoggingService::error(u"Error updating overlay: "_s, error);
        LoggingService::error(u"Stack trace: "_s + currentStackTrace());
    }
}

// Both counts are loaded before either is stored, so a failure in the second load leaves the
// side's counts untouched; the exception goes to the caller.
QCoro::Task<> ViewRosterScreen::loadUsage(QString listId, bool isOpponent)
{
    QPointer<ViewRosterScreen> self(this);
    const std::shared_ptr<ViewerData> data = _data;
    UsageCounts weapons = co_await InGameUsageStore::loadUsedWeaponCounts(listId, isOpponent);
    UsageCounts abilities = co_await InGameUsageStore::loadUsedAbilityCounts(listId, isOpponent);
    if (!self)
        co_return;
    InGameUsageStore &usage = data->side(isOpponent).usage;
    usage.usedWeaponCounts = std::move(weapons);
    usage.usedAbilityCounts = std::move(abilities);
}

// Parameters are taken by value so they remain valid across the await. The in-memory reset hits
// the side selected by showingOpponent and shows at once unless loading, when start() rebuilds
// later; a failure to clear the persisted counts is only logged, and the memory stays cleared.
QCoro::Task<> ViewRosterScreen::resetInGameTrackingForList(QString listId, QString trigger)
{
    QPointer<ViewRosterScreen> self(this);
    ViewerSide &side = _data->side(_data->showingOpponent);
    side.killedIds.clear();
    side.usage.usedWeaponCounts = {};
    side.usage.usedAbilityCounts = {};
    if (!_loading)
        rebuildBody();
    try {
        co_await InGameUsageStore::clearPersisted(listId);
    } catch (const std::exception &error) {
        LoggingService::error(u"Error clearing in-game tracking: "_s + errorText(error));
    }
    // The kill sync is started only while the screen still exists; the log line after it uses only
    // the by-value parameters.
    if (self)
        startInBackground(syncKilledAttachments(), u"ViewRosterScreen"_s);
    LoggingService::info(u"Reset in-game tracking for "_s + listId + u" (trigger="_s + trigger + u")"_s);
}

bool ViewRosterScreen::isTrackingActive() const
{
    const auto *game = Services::tryFind<GameTrackingController>();
    if (!game)
        return false;
    // When showing the opponent the viewed list is passed, otherwise the current list; with no
    // list the id is empty.
    const ArmyListPtr list = _data->showingOpponent ? _data->viewedList : _data->currentList;
    const std::optional<QString> id = list ? std::optional<QString>(list->id) : std::nullopt;
    return game->advancedCaptureActiveFor(id, _data->opponent.computeKey());
}

// Gathers the ref ids of unitKilled events from the active game's battle log, split by the event's
// opponent flag, and unites them with the kill sets; it only adds, never removes. With no matching
// events nothing changes, and during loading the rebuild is left to start().
void ViewRosterScreen::rehydrateKillsFromGame()
{
    const auto *game = Services::tryFind<GameTrackingController>();
    if (!game || !isTrackingActive() || !game->hasActiveGame())
        return;
    QSet<QString> player;
    QSet<QString> opponent;
    for (const GameEvent &event : game->battleLog()) {
        if (event.type == GameEventType::unitKilled && event.refId && !event.refId->isEmpty())
            (event.isOpponent ? opponent : player).insert(*event.refId);
    }
    if (player.isEmpty() && opponent.isEmpty())
        return;
    _data->player.killedIds.unite(player);
    _data->opponentSide.killedIds.unite(opponent);
    if (!_loading)
        rebuildBody();
}

QCoro::Task<> ViewRosterScreen::syncKilledAttachments()
{
    QPointer<ViewRosterScreen> self(this);
    const std::shared_ptr<ViewerData> data = _data;
    bool changed = false;
    if (data->viewedList)
        changed = co_await _killRecalc->sync(data->viewedList, data->player.killedIds);
    if (!self)
        co_return;
    // The await comes before "|| changed", so the opponent sync runs even when the player sync
    // already reported a change.
    if (data->opponent.list)
        changed = co_await _killRecalc->sync(data->opponent.list, data->opponentSide.killedIds) || changed;
    // Any change clears grouping and asks the panels that exist to rebuild.
    if (changed && self) {
        // The rules re-run replaced what the caches hold; the panels rebuild in place.
        data->grouping.clear();
        for (RosterPanel *panel : {mainPanel(), companionPanel()}) {
            if (panel)
                panel->scheduleRebuild();
        }
    }
}

// Opponent list when showing it and one is set; otherwise the current list, falling back to the
// controller's list.
ArmyListPtr ViewRosterScreen::shownList() const
{
    if (_data->showingOpponent && _data->opponent.list)
        return _data->opponent.list;
    return _data->currentList ? _data->currentList : _controller.armyList().value();
}

// Returns the viewed list only when its id is among the saved lists' metadata; a list viewed
// without being saved gives null, which hides Export and Freeze.
ArmyListPtr ViewRosterScreen::ownSavedList() const
{
    if (!_data->viewedList)
        return nullptr;
    for (const ArmyListMetadata &row : _controller.armyListMetadata().value()) {
        if (row.id == _data->viewedList->id)
            return _data->viewedList;
    }
    return nullptr;
}

// For an opponent set by faction "F" with detachments "D1" and "D2", the title reads "F - D1, D2
// (Opponent)"; the player's title prefers the controller's list over the current list.
QString ViewRosterScreen::titleText() const
{
    const OpponentListStore &opponent = _data->opponent;
    if (_data->showingOpponent && opponent.list)
        return opponent.list->displayName() + u" (Opponent)"_s;
    if (_data->showingOpponent && opponent.faction && !opponent.detachments.isEmpty())
        return *opponent.faction + u" - "_s + opponent.detachments.join(u", "_s) + u" (Opponent)"_s;
    const ArmyListPtr list = _controller.armyList().value() ? _controller.armyList().value() : _data->currentList;
    return list ? list->displayName() : QString();
}

QString ViewRosterScreen::pointsText() const
{
    // A faction-only opponent has no list to cost, so no points are shown.
    if (_data->showingOpponent && !_data->opponent.list && _data->opponent.faction)
        return QString();
    const ArmyListPtr list = _data->showingOpponent && _data->opponent.list ? _data->opponent.list
                                                                            : _controller.armyList().value();
    return list ? CostService::instance().getTotalCostText(*list) : QString();
}

// Creates the bar widgets once; refreshBar sets their text, visibility and styles.
void ViewRosterScreen::buildBar()
{
    _bar = new QWidget(this);
    _bar->setObjectName(u"viewRosterBar"_s);
    auto *bar = new QHBoxLayout(_bar);
    bar->setContentsMargins(8, 6, 8, 6);
    _back = barButton(u"backButton"_s, u"←"_s, _bar);
    connect(_back, &QToolButton::clicked, this, [] { NavigationService::back(); });
    bar->addWidget(_back);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(0);
    _title = new QLabel(_bar);
    _title->setObjectName(u"viewTitle"_s);
    _title->setTextFormat(Qt::PlainText);
    _title->setAlignment(Qt::AlignCenter);
    _title->setStyleSheet(QStringLiteral("color: %1; font-size: 16px; font-weight: bold;").arg(css(AppColors::primaryText())));
    _points = new QLabel(_bar);
    _points->setObjectName(u"viewPoints"_s);
    _points->setAlignment(Qt::AlignCenter);
    _points->setStyleSheet(QStringLiteral("color: %1; font-size: 16px;").arg(css(AppColors::primaryText())));
    titles->addWidget(_title);
    titles->addWidget(_points);
    bar->addLayout(titles, 1);

    _import = barButton(u"importButton"_s, u"⤓"_s, _bar);
    _import->setToolTip(u"Import to my lists"_s);
    connect(_import, &QToolButton::clicked, this, [this] { startInBackground(importProfileList(), u"ViewRosterScreen"_s); });
    bar->addWidget(_import);
    auto *toggle = new SplitPaneToggleButton(_split, _bar);
    _splitToggle = toggle;
    bar->addWidget(toggle);
    _vs = barButton(u"vsButton"_s, u"VS"_s, _bar);
    connect(_vs, &QToolButton::clicked, this, &ViewRosterScreen::toggleOpponentView);
    bar->addWidget(_vs);
    _track = barButton(u"trackGameButton"_s, u"▦"_s, _bar);
    _track->setToolTip(u"Track game"_s);
    bar->addWidget(_track);
    _lock = barButton(u"lockButton"_s, QString(), _bar);
    connect(_lock, &QToolButton::clicked, this, &ViewRosterScreen::toggleLock);
    bar->addWidget(_lock);
    _menu = barButton(u"overflowButton"_s, u"⋮"_s, _bar);
    connect(_menu, &QToolButton::clicked, this, [this] {
        QMenu menu(this);
        menu.setStyleSheet(QStringLiteral("QMenu { background: %1; color: %2; }")
                               .arg(css(AppColors::modalBackground()), css(AppColors::primaryText())));
        // Labels map to action ids: "Export" to export, any label ending in "list" (Freeze or
        // Unfreeze) to freeze, "Collapse all units" to collapse, anything else to reset; the ids
        // must match handleOverflowSelection.
        for (const auto &[label, enabled] : overflowEntries()) {
            QAction *action = menu.addAction(label);
            action->setEnabled(enabled);
            const QString value = label == u"Export" ? u"export"_s
                                  : label.endsWith(u"list") ? u"freeze"_s
                                  : label == u"Collapse all units" ? u"collapse"_s
                                                                   : u"reset"_s;
            action->setData(value);
        }
        // exec() blocks until the menu closes and returns null when it is dismissed without a
        // choice.
        if (QAction *chosen = menu.exec(_menu->mapToGlobal(QPoint(0, _menu->height()))))
            handleOverflowSelection(chosen->data().toString());
    });
    bar->addWidget(_menu);
    _layout->addWidget(_bar);
}

void ViewRosterScreen::refreshBar()
{
    _title->setText(titleText());
    const QString points = pointsText();
    _points->setText(points);
    // A profile view shows only back, title, points and import; the split toggle, VS, track, lock
    // and menu are hidden.
    const bool profile = _data->isProfileView;
    const bool locked = _data->locked;
    // A locked viewer cannot navigate back; the button is disabled and drawn gray at half opacity.
    _back->setEnabled(!locked);
    _back->setToolTip(locked ? u"Screen is locked - unlock to navigate back"_s : u"Go back"_s);
    QColor backInk = locked ? QColor(Qt::gray) : AppColors::primaryText();
    if (locked)
        backInk.setAlphaF(0.5);
    _back->setStyleSheet(QStringLiteral("QToolButton { color: %1; font-size: 20px; }").arg(css(backInk)));
    _import->setVisible(profile);
    _splitToggle->setVisible(!profile);
    _vs->setVisible(!profile);
    const QColor vsInk = _data->showingOpponent ? QColor(u"#FF9800"_s) : AppColors::primaryText();
    _vs->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: 1px solid %1; border-radius: 4px; font-weight: bold; padding: 2px 6px; }")
                           .arg(css(vsInk)));
    // Three states: showing the opponent, no opponent set, or an opponent available to view.
    _vs->setToolTip(_data->showingOpponent     ? u"View your list"_s
                    : !_data->opponent.isSet() ? u"Set opponent list"_s
                                               : u"View opponent list"_s);
    _track->setVisible(!profile && is11eList());
    _lock->setVisible(!profile);
    _lock->setText(locked ? u"Locked"_s : u"Lock"_s);
    _lock->setStyleSheet(QStringLiteral("QToolButton { color: %1; font-size: 13px; font-weight: bold; }")
                             .arg(css(locked ? QColor(u"#43A047"_s) : AppColors::primaryText())));
    _menu->setVisible(!profile);
    // Lock changes feed the screen-awake hold, so it is re-synced at the end of every refresh.
    syncScreenAwake();
}

// Ids of the bar buttons not explicitly hidden, in bar order; isHidden is used because it does not
// depend on the screen itself being shown.
QStringList ViewRosterScreen::actionIds() const
{
    QStringList ids;
    const std::pair<QToolButton *, QString> buttons[] = {
        {_import, u"import"_s}, {_vs, u"vs"_s}, {_track, u"track"_s}, {_lock, u"lock"_s}, {_menu, u"menu"_s}};
    for (const auto &[button, id] : buttons) {
        if (!button->isHidden())
            ids.append(id);
    }
    return ids;
}

// Mirrors the tabs rebuildBody adds: "vs" always, scoring and scoreboard for 11e lists, and the
// datasheet tab when reference data exists.
QStringList ViewRosterScreen::companionTabIds() const
{
    QStringList ids{u"vs"_s};
    if (is11eList())
        ids << u"scoring"_s << u"scoreboard"_s;
    if (hasReferenceData())
        ids << kDatasheetTab;
    return ids;
}

// Export and freeze apply only to a saved own list; the freeze entry shows when the list is
// frozen, so it can be unfrozen, or when its game profile supports freezing. Collapse is enabled
// only while a unit is expanded; reset is always enabled.
QList<std::pair<QString, bool>> ViewRosterScreen::overflowEntries() const
{
    QList<std::pair<QString, bool>> entries;
    if (const ArmyListPtr own = ownSavedList()) {
        entries.append({u"Export"_s, true});
        if (own->isFrozen() || GameProfiles::forSystemId(own->gameSystemId).supportsFreeze)
            entries.append({own->isFrozen() ? u"Unfreeze list"_s : u"Freeze list"_s, true});
    }
    entries.append({u"Collapse all units"_s, _data->anyUnitExpanded()});
    entries.append({u"Reset in-game tracking"_s, true});
    return entries;
}

void ViewRosterScreen::toggleLock()
{
    // The bar refresh re-syncs the screen-awake hold and the rebuild lets the panels pick up the
    // lock; the marker then follows the new state.
    _data->locked = !_data->locked;
    refreshBar();
    rebuildBody();
    if (_data->locked) {
        // The marker prefers the viewed list's id, falling back to the list on screen.
        const ArmyListPtr list = _data->viewedList ? _data->viewedList : shownList();
        if (list)
            startInBackground(LockedViewMarker::save(list->id), u"ViewRosterScreen"_s);
    } else {
        startInBackground(LockedViewMarker::clear(), u"ViewRosterScreen"_s);
    }
}

void ViewRosterScreen::handleOverflowSelection(const QString &value)
{
    // Clearing the expanded set and bumping the generation collapses all tiles; panelChanged then
    // updates the title, overlay and kill sync. Unknown values are ignored.
    if (value == u"collapse") {
        _data->expandedUnits.clear();
        ++_data->collapseGeneration;
        rebuildBody();
        panelChanged();
    } else if (value == u"reset") {
        confirmAndResetTracking();
    } else if (value == u"freeze") {
        startInBackground(toggleFreeze(), u"ViewRosterScreen"_s);
    } else if (value == u"export") {
        startInBackground(showExportDialog(this, _controller), u"ViewRosterScreen"_s);
    }
}

// Acts only on a saved own list and only after a Yes; afterwards frozenAt is re-read from the
// metadata, and stays empty if no row matches the id.
QCoro::Task<> ViewRosterScreen::toggleFreeze()
{
    QPointer<ViewRosterScreen> self(this);
    const ArmyListPtr own = ownSavedList();
    if (!own)
        co_return;
    const bool frozen = own->isFrozen();
    const auto answer = QMessageBox::question(this, ListFreezeService::dialogTitle(frozen),
                                              ListFreezeService::dialogText(frozen, own->displayName()));
    if (answer != QMessageBox::Yes)
        co_return;
    co_await ListFreezeService::setFrozen(own->id, !frozen);
    if (!self)
        co_return;
    own->frozenAt = std::nullopt;
    for (const ArmyListMetadata &row : _controller.armyListMetadata().value()) {
        if (row.id == own->id)
            own->frozenAt = row.frozenAt;
    }
    refreshBar();
    rebuildBody();
}

// Imports the controller's current list and reports the result in a snackbar; success or failure,
// the viewer then navigates back if it still exists.
QCoro::Task<> ViewRosterScreen::importProfileList()
{
    QPointer<ViewRosterScreen> self(this);
    AppController &controller = _controller;
    const ArmyListPtr list = controller.armyList().value();
    try {
        if (!list)
            throw StateError(u"No list to import"_s);
        const ArmyListPtr stored = co_await controller.importArmyList(list);
        const QString name = stored ? stored->displayName() : list->displayName();
        AppSnackbar::show(u"Imported"_s, name + u" added to your lists"_s, std::nullopt, std::chrono::seconds(2));
    } catch (const std::exception &error) {
        AppSnackbar::error(u"Import Failed"_s, u"Could not import list: "_s + errorText(error));
    }
    if (self)
        NavigationService::back();
}

void ViewRosterScreen::confirmAndResetTracking()
{
    // Showing a faction-only opponent gives no list, so nothing is reset; the player side prefers
    // the viewed list.
    const ArmyListPtr list = _data->showingOpponent ? _data->opponent.list
                                                    : (_data->viewedList ? _data->viewedList : _data->currentList);
    // Persisted tracking is keyed by list id, so a list without one is skipped.
    if (!list || list->id.isEmpty())
        return;
    QMessageBox box(QMessageBox::NoIcon, u"Reset in-game tracking?"_s,
                    u"This will clear all killed unit markers and one-use weapon/ability tracking for this list. "
                    "Saved list contents (units, wargear, counters, notes) are not affected. This cannot be undone."_s,
                    QMessageBox::NoButton, this);
    box.setObjectName(u"resetTrackingDialog"_s);
    box.setStyleSheet(QStringLiteral("QMessageBox { background: %1; } QLabel { color: %2; }")
                          .arg(AppColors::modalBackground().name(), AppColors::primaryText().name()));
    box.addButton(u"Cancel"_s, QMessageBox::RejectRole);
    QPushButton *reset = box.addButton(u"Reset"_s, QMessageBox::AcceptRole);
    box.exec();
    // Only the Reset button starts the reset; Cancel or closing the dialog does nothing.
    if (box.clickedButton() == reset)
        startInBackground(resetInGameTrackingForList(list->id, u"manual"_s), u"ViewRosterScreen"_s);
}

// Called by the panels after any change they make.
void ViewRosterScreen::panelChanged()
{
    _title->setText(titleText());
    if (onStateChanged)
        onStateChanged();
    startInBackground(syncKilledAttachments(), u"ViewRosterScreen"_s);
}

// One DatasheetFollow is created lazily and shared by every panel built afterward. The disposition
// is passed only for 11e lists and the clear-opponent hook only to the opponent side; the opponent
// side's list may be null when only a faction is set.
RosterPanel *ViewRosterScreen::buildSidePanel(bool opponentSide)
{
    RosterPanel::Hooks hooks;
    hooks.onChanged = [this] { panelChanged(); };
    hooks.isTrackingActive = [this] { return isTrackingActive(); };
    if (!_datasheetFollow)
        _datasheetFollow = new DatasheetFollow(_split, {}, this);
    hooks.datasheetFollow = _datasheetFollow;
    if (is11eList()) {
        const ArmyListPtr own = _data->viewedList ? _data->viewedList : _data->currentList;
        hooks.playerDisposition = own ? own->disposition : std::nullopt;
    }
    if (opponentSide)
        hooks.onClearOpponent = [this] { startInBackground(clearOpponentList(), u"ViewRosterScreen"_s); };
    const ArmyListPtr list = opponentSide ? _data->opponent.list : (_data->currentList ? _data->currentList : shownList());
    return new RosterPanel(*_data, list, opponentSide, &_controller, std::move(hooks));
}

// Replaces the whole body; during loading it is a centered spinner and both panel pointers are
// null. The companion panel pointer is set only when the VS tab's factory runs.
void ViewRosterScreen::rebuildBody()
{
    QWidget *body = nullptr;
    if (_loading) {
        body = new QWidget;
        auto *center = new QVBoxLayout(body);
        center->addStretch(1);
        center->addWidget(new BusySpinner(36, body), 0, Qt::AlignCenter);
        center->addStretch(1);
        _mainPanel = nullptr;
        _companionPanel = nullptr;
    } else {
        _mainPanel = buildSidePanel(_data->showingOpponent);
        SplitPane::Settings settings;
        settings.enabled = !_data->isProfileView;
        settings.minPaneWidth = 320;
        settings.tabs.append({u"vs"_s, u"VS"_s, [this](QWidget *parent) -> QWidget * {
                                  // The companion shows the side the main panel does not: the
                                  // player when the main shows the opponent, and the reverse.
                                  const bool opponentSide = !_data->showingOpponent;
                                  if (opponentSide && !_data->opponent.isSet()) {
                                      PanePrompt::Action set{u"Set opponent"_s, [this] {
                                                                 startInBackground(setOpponentFromCompanion(),
                                                                                   u"ViewRosterScreen"_s);
                                                             }};
                                      auto *prompt = new PanePrompt(u"No opponent set."_s, set, parent);
                                      prompt->setObjectName(u"noOpponentPrompt"_s);
                                      return prompt;
                                  }
                                  RosterPanel *panel = buildSidePanel(opponentSide);
                                  panel->setParent(parent);
                                  _companionPanel = panel;
                                  return panel;
                              }});
        if (is11eList()) {
            // Scoring and scoreboard tabs show only a prompt stating whether a game is active.
            const auto noGame = [](QWidget *parent) -> QWidget * {
                const auto *game = Services::tryFind<GameTrackingController>();
                if (!game || !game->hasActiveGame())
                    return new PanePrompt(u"No active game."_s, std::nullopt, parent);
                return new PanePrompt(u"Game in progress."_s, std::nullopt, parent);
            };
            settings.tabs.append({u"scoring"_s, u"Scoring"_s, noGame});
            settings.tabs.append({u"scoreboard"_s, u"Scoreboard"_s, noGame});
        }
        if (hasReferenceData())
            settings.tabs.append(datasheetPaneTab(false));
        body = new SplitPane(_split, _mainPanel, settings);
    }
    body->setObjectName(u"viewRosterBody"_s);
    // The old body is deleted later, so a rebuild started from one of its own signal handlers
    // returns before that widget goes.
    if (_body) {
        _layout->removeWidget(_body);
        _body->deleteLater();
    }
    _body = body;
    _layout->addWidget(body, 1);
    // Tells the overlay the body changed, once initializeOverlay has set the hook.
    if (onStateChanged)
        onStateChanged();
}

} // namespace kestrine
