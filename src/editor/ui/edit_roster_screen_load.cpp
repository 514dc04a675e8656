/*
 * Opens a roster for editing and keeps it current afterwards. load() runs a fixed chain: the game
 * system, then the catalogue and libraries, then the list re-read from disk, then repairOnOpen's
 * homebrew, dead-pick and data-version repairs. It then ends the loading state and starts hobby
 * bookkeeping and a one-off sync check. A 15-second timer ends loading if the chain stalls. The
 * screen's coroutines hold a QPointer and re-check it before touching the screen after an await,
 * and the sync checks swap in the disk copy through reloadFrom only while the same roster is still
 * shown.
 */
#include "editor/ui/edit_roster_screen.h"

#include "editor/hobby_collection_service.h"
#include "editor/homebrew_list_repair.h"
#include "editor/sync_flash_listener.h"

#include "app/app_controller.h"
#include "data_updates/data_version_reconcile.h"
#include "data_updates/listing_source.h"
#include "foundation/app_snackbar.h"
#include "foundation/services.h"
#include "gamedata/game_profile.h"
#include "gamedata/missing_libraries.h"
#include "rules/validation/cost_service.h"
#include "rules/defaults/dead_pick_repair.h"
#include "uikit/split_pane_controller.h"

#include <QDebug>
#include <QPointer>
#include <QTimer>

#include <optional>

namespace kestrine {

namespace {

// Upper bound on the whole load chain; the warning text in startLoadTimeout spells out the same 15
// seconds, so change both together.
constexpr std::chrono::seconds kLoadTimeout{15};
// How long each repair snackbar stays on screen.
constexpr std::chrono::seconds kRepairBar{8};

QString errorText(const std::exception &error)
{
    return QString::fromUtf8(error.what());
}

// Options for updates after load and repairs: points are recalculated and hidden entries
// re-checked. Callers pass isReload true for the plain load-time refresh and false when a repair
// altered the list's content.
ArmyListUpdateOptions repairUpdate(bool isReload)
{
    ArmyListUpdateOptions options;
    options.recalculate = true;
    options.reassessHidden = true;
    options.isReload = isReload;
    return options;
}

// Logs a failed optional step; callers swallow the exception so the rest of the sequence still
// runs.
void warnStep(const QString &step, const std::exception &error)
{
    qWarning().noquote() << QStringLiteral("EditRosterScreen: ") + step +
                                QStringLiteral(" failed; continuing without it: ") + errorText(error);
}

// One sync of the list; none when it failed (logged).
QCoro::Task<std::optional<SyncResult>> syncOnce(EditorListSync &sync, QString rosterId)
{
    std::optional<SyncResult> result;
    try {
        result = co_await sync.syncSingleListOnly(rosterId);
    } catch (const std::exception &error) {
        warnStep(QStringLiteral("list sync"), error);
    }
    co_return result;
}

// The list as the sync left it on disk; null when it could not be read (logged).
QCoro::Task<ArmyListPtr> loadAfterSync(AppController &controller, QString rosterId)
{
    ArmyListPtr fromDisk;
    try {
        fromDisk = co_await controller.loadFullArmyList(rosterId);
    } catch (const std::exception &error) {
        warnStep(QStringLiteral("reload after sync"), error);
    }
    co_return fromDisk;
}

} // namespace

// The callback does nothing once _isLoading is false, so paths that call endLoading without
// stopping the timer, such as a missing game system, do not end loading a second time.
void EditRosterScreen::startLoadTimeout()
{
    _loadTimeout.start(kLoadTimeout, this, [this] {
        if (!_isLoading)
            return;
        qWarning().noquote() << QStringLiteral("Loading sequence timed out after 15 seconds");
        qDebug().noquote() << QStringLiteral("Loading sequence terminated due to error: Loading sequence timed out");
        endLoading();
    });
}

QCoro::Task<> EditRosterScreen::load()
{
    // The screen may be destroyed while a load step is pending; every later use of it goes through
    // this guard.
    QPointer<EditRosterScreen> self(this);
    const ArmyListPtr list = _list;
    // A list with no id is not loaded: no timer starts and the loading state is left as it is.
    if (list->id.isEmpty())
        co_return;
    startLoadTimeout();
    AppController &controller = _controller;
    // The key prefers the display name and falls back to the id; repairOnOpen builds the same key
    // for its version lookup.
    const QString system = list->gameSystemName.isEmpty() ? list->gameSystemId : list->gameSystemName;
    qInfo().noquote() << QStringLiteral("Loading game system: ") + list->gameSystemName;
    try {
        co_await controller.loadGameSystem(system);
        qInfo().noquote() << QStringLiteral("Game system loaded successfully.");
    } catch (const std::exception &error) {
        qWarning().noquote() << QStringLiteral("Error loading game system: ") + errorText(error);
        if (self) {
            self->endLoading();
            self->showGameSystemNotFound(list->gameSystemName);
        }
        co_return;
    }
    if (!self)
        co_return;
    qInfo().noquote() << QStringLiteral("Loading catalogue and library...");
    try {
        // Emptied before the new catalogue loads; populateSharedSelectionEntries fills shared
        // entries again afterwards.
        controller.selectionEntriesFromLinks.clear();
        co_await controller.loadCatalogue(system, list->catalogue);
        // The controller records a failed load instead of raising it; without the catalogue the
        // roster is neither shown nor saved again.
        if (const std::optional<QString> failure = controller.catalogueLoadError()) {
            qWarning().noquote() << QStringLiteral("Error loading catalogue and libraries: ") + *failure;
            if (self)
                self->failLoading(*failure);
            co_return;
        }
        const LibraryList libraries = controller.libraries().value();
        if (libraries) {
            for (const auto &library : *libraries)
                qDebug().noquote() << QStringLiteral("Library: ") + library->name;
        }
        if (const Shared<Catalogue> faction = controller.catalogue().value(); faction && self) {
            // Names the libraries the faction catalogue needs but the loaded set lacks; an absent
            // library list is treated as an empty one.
            self->_missingLibraries = missingLibraryNames(*faction, libraries ? *libraries : SharedList<Catalogue>{});
            if (!self->_missingLibraries.isEmpty())
                qWarning().noquote() << QStringLiteral("Catalogue %1 is missing libraries: %2")
                                            .arg(faction->name, self->_missingLibraries.join(QStringLiteral(", ")));
        }
        controller.populateSharedSelectionEntries(true);
        qInfo().noquote() << QStringLiteral("Catalogue and library loaded successfully.");
    } catch (const std::exception &error) {
        qWarning().noquote() << QStringLiteral("Error loading catalogue and libraries: ") + errorText(error);
        if (self)
            self->endLoading();
        co_return;
    }
    if (!self)
        co_return;
    ArmyListPtr edited;
    try {
        // Re-reads the roster from disk by id instead of reusing the in-memory list, and that copy
        // becomes the edited list.
        edited = co_await controller.loadFullArmyList(list->id);
    } catch (const std::exception &error) {
        qDebug().noquote() << QStringLiteral("Loading sequence terminated due to error: ") + errorText(error);
        if (self)
            self->endLoading();
        co_return;
    }
    if (!self)
        co_return;
    qDebug().noquote() << QStringLiteral("Loaded army list from disk in initState: id=%1, name=%2, forces=%3")
                              .arg(edited->id, edited->name)
                              .arg(edited->forces().size());
    // Points as stored before the recalculating update, so the data-version report can show the
    // total before and after the repairs.
    const qint64 pointsBefore = edited->points;
    controller.updateArmyList(edited, repairUpdate(true));
    self->_list = edited;
    co_await self->repairOnOpen(edited, pointsBefore);
    if (!self)
        co_return;
    // Stopped only after every repair has finished, so a slow data-version repair still counts
    // against the 15-second limit.
    self->_loadTimeout.stop();
    self->endLoading();
    self->startHobby(edited);
    if (editorListSync())
        QCoro::connect(self->checkSyncAfterOpen(edited->id), self.data(), [] {});
}

// Applies three repairs in a fixed order to the freshly loaded list; each one that changes the
// list pushes it back through updateArmyList and shows its own snackbar. Homebrew and data-version
// failures are logged and skipped. The data-version step runs only for game profiles that track a
// data version, and only when isStale reports the list against the local version.
QCoro::Task<> EditRosterScreen::repairOnOpen(ArmyListPtr list, qint64 pointsBefore)
{
    QPointer<EditRosterScreen> self(this);
    AppController &controller = _controller;
    if (auto *homebrew = Services::tryFind<HomebrewListRepair>()) {
        try {
            const HomebrewListRepairReport report = homebrew->repairIfPackChanged(*list);
            // A revision bump alone goes through as a reload; when the repair changed units,
            // isReload is false.
            if (report.revisionUpdated)
                controller.updateArmyList(list, repairUpdate(!report.changed()));
            if (report.changed())
                AppSnackbar::show(QStringLiteral("Homebrew pack updated"), homebrewRepairMessage(report.repairedUnits),
                                  std::nullopt, kRepairBar);
        } catch (const std::exception &error) {
            warnStep(QStringLiteral("homebrew repair"), error);
        }
    }
    if (DeadPickRepair::appliesTo(*list)) {
        const DeadPickReport report = DeadPickRepair::repair(*list);
        if (report.changed()) {
            controller.updateArmyList(list, repairUpdate(false));
            AppSnackbar::show(QStringLiteral("Wargear removed"),
                              QStringLiteral("No longer in the game data: ") + report.summary() + u'.', std::nullopt,
                              kRepairBar);
        }
    }
    const GameProfile profile = GameProfiles::forSystemId(list->gameSystemId);
    if (!profile.tracksDataVersion)
        co_return;
    const QString key = list->gameSystemName.isEmpty() ? list->gameSystemId : list->gameSystemName;
    try {
        const std::optional<QString> version = co_await BsdataR2Service::localVersion(key);
        if (!self || !DataVersionReconcile::isStale(*list, version))
            co_return;
        AliasIds aliasIds = co_await DataVersionReconcile::loadAliasIds(key);
        if (!self)
            co_return;
        DataReconcileReport report = co_await DataVersionReconcile::repair(list, std::move(aliasIds), version);
        if (!self)
            co_return;
        // Run after every reconcile so points are recalculated; isReload is false only when the
        // repair edited the list.
        controller.updateArmyList(list, repairUpdate(!report.edited()));
        // Example: 1990 stored before load and 2010 after the repair gives a report spanning 1990
        // to 2010.
        report.pointsBefore = pointsBefore;
        report.pointsAfter = list->points;
        if (report.changed())
            AppSnackbar::show(profile.name + QStringLiteral(" data updated"), report.summary(), std::nullopt, kRepairBar);
    } catch (const std::exception &error) {
        warnStep(QStringLiteral("data version repair"), error);
    }
}

// Brings hobby records in line with the list, then subscribes once to the service's change count
// so later changes rebuild the body. _hobbyWatched stops repeated calls from adding more
// subscriptions. A bookkeeping error is logged and does not prevent the subscription.
void EditRosterScreen::startHobby(const ArmyListPtr &list)
{
    auto *hobby = Services::tryFind<HobbyCollectionService>();
    if (!hobby || !GameProfiles::forSystemId(list->gameSystemId).supportsHobby)
        return;
    try {
        hobby->backfillHobbyPointsFromList(*list);
        if (const std::optional<QStringList> known = hobby->knownUnitIds(*list))
            hobby->updateStaleUnits(list->catalogue, list->gameSystemId, *known);
    } catch (const std::exception &error) {
        warnStep(QStringLiteral("hobby bookkeeping"), error);
    }
    if (_hobbyWatched)
        return;
    _hobbyWatched = true;
    _hobbyWorker = hobby->changeCount().subscribe(this, [this](int) { rebuildBody(); });
}

void EditRosterScreen::endLoading()
{
    _isLoading = false;
    rebuildBody();
    placeAddButton();
}

// Records the reason before endLoading rebuilds the body, and stops the timer so it cannot fire
// afterwards.
void EditRosterScreen::failLoading(const QString &reason)
{
    _loadFailure = reason;
    _loadTimeout.stop();
    endLoading();
}

void EditRosterScreen::setupSyncListener()
{
    if (editorListSync())
        _syncWorker = new SyncFlashListener(_justSynced, this);
}

// Unit panes are closed first because they may show selections from the list being replaced. The
// update re-assesses hidden entries as a reload but does not ask for recalculation.
void EditRosterScreen::reloadFrom(const ArmyListPtr &list)
{
    _split->closeAll(QStringLiteral("unit"));
    ArmyListUpdateOptions options;
    options.reassessHidden = true;
    options.isReload = true;
    _controller.updateArmyList(list, options);
    _list = list;
    rebuildBody();
}

// Runs one sync after opening and reloads only if the disk copy differs. After remoteDownloaded or
// noChange it compares force count, name and total points with the controller's list. Example:
// disk has 2 forces and the screen has 1, so it reloads; the same forces, name and 2000 points
// cause nothing.
QCoro::Task<> EditRosterScreen::checkSyncAfterOpen(QString rosterId)
{
    QPointer<EditRosterScreen> self(this);
    AppController &controller = _controller;
    EditorListSync *sync = editorListSync();
    if (!sync)
        co_return;
    const std::optional<SyncResult> result = co_await syncOnce(*sync, rosterId);
    if (!result || !self)
        co_return;
    qInfo().noquote() << QStringLiteral("syncSingleList completed in initState with result: ") + syncResultName(*result);
    if (*result != SyncResult::remoteDownloaded && *result != SyncResult::noChange)
        co_return;
    const ArmyListPtr fromDisk = co_await loadAfterSync(controller, rosterId);
    if (!fromDisk)
        co_return;
    const ArmyListPtr current = controller.armyList().value();
    // The controller may have moved to another roster during the awaits; the id check keeps a late
    // sync from overwriting that roster.
    if (!self || !current || current->id != rosterId)
        co_return;
    const CostService &costs = CostService::instance();
    if (fromDisk->forces().size() == current->forces().size() && fromDisk->name == current->name &&
        costs.calculateTotalPoints(*fromDisk) == costs.calculateTotalPoints(*current))
        co_return;
    qInfo().noquote() << QStringLiteral("Reloaded army list from disk after sync: id=%1, name=%2").arg(fromDisk->id, fromDisk->name);
    self->reloadFrom(fromDisk);
}

// Called after the selection editor closes. Reloads only when the sync downloaded a remote change,
// and, unlike checkSyncAfterOpen, does so without comparing contents.
QCoro::Task<> EditRosterScreen::syncAfterSelectionEdit(QString rosterId)
{
    QPointer<EditRosterScreen> self(this);
    AppController &controller = _controller;
    EditorListSync *sync = editorListSync();
    if (!sync)
        co_return;
    const std::optional<SyncResult> result = co_await syncOnce(*sync, rosterId);
    if (!self || result != SyncResult::remoteDownloaded)
        co_return;
    ArmyListPtr current = controller.armyList().value();
    if (!current || current->id != rosterId)
        co_return;
    // Unit panes close before the disk read, so no editor keeps working on a selection that is
    // about to be replaced.
    self->_split->closeAll(QStringLiteral("unit"));
    const ArmyListPtr fromDisk = co_await loadAfterSync(controller, rosterId);
    if (!fromDisk)
        co_return;
    current = controller.armyList().value();
    if (!self || !current || current->id != rosterId)
        co_return;
    self->reloadFrom(fromDisk);
}

} // namespace kestrine
