/*
 * Loads game systems and catalogues, runs the data update sweep, and refreshes saved army lists
 * against newly downloaded data. Public load calls wrap their *Inner worker in a small functor and
 * run it through DataUpdateGate with a SweepContext. checkAllGameSystemsForUpdates cleans up
 * duplicates, fetches updates, then calls applyUpdateResults. That method refreshes lists of
 * updated systems and moves lists off removed branches. A refresh loads other systems and
 * catalogues into the shared controller state, so it records the edited state with noteEditedState
 * first and puts it back with restoreEditedState afterwards. rememberState hands the same restore
 * step to other borrowers as a callback.
 */
#include "app/app_controller.h"

#include "app/app_log.h"
#include "app/game_system_ids.h"

#include "rules/defaults/dead_pick_repair.h"
#include "rules/engine/rules_engine.h"

#include "data_updates/data_version_reconcile.h"
#include "data_updates/listing_source.h"

#include "foundation/app_snackbar.h"
#include "foundation/errors.h"
#include "foundation/homebrew_names.h"
#include "foundation/logging_service.h"
#include "foundation/preference_store.h"
#include "foundation/services.h"
#include "foundation/storage_core.h"

#include <QPointer>

#include <algorithm>

namespace kestrine {

namespace {

// The functors hold their arguments by value, so each one can be stored in a std::function and
// handed to DataUpdateGate while the caller's frame moves on.
struct GameSystemLoad
{
    AppController *controller;
    QString gameSystemId;
    QCoro::Task<> operator()() const { return controller->loadGameSystemInner(gameSystemId); }
};

struct CatalogueLoad
{
    AppController *controller;
    QString gameSystemId;
    QString catalogueName;
    QCoro::Task<> operator()() const { return controller->loadCatalogueInner(gameSystemId, catalogueName); }
};

struct ApplyResults
{
    AppController *controller;
    UpdateSweepResult result;
    ProgressCallback onProgress;
    SweepContext context;
    QCoro::Task<> operator()() const { return controller->applyUpdateResults(result, onProgress, context); }
};

struct CleanupDuplicates
{
    QCoro::Task<> operator()() const { return GameSystemService::cleanupDuplicateGameSystems(); }
};

// A null callback is allowed and just skips the message.
void report(const ProgressCallback &onProgress, const QString &message)
{
    if (onProgress)
        onProgress(message);
}

// A repaired roster and what the repair changed.
struct ReconcileRecord
{
    QString displayName;
    DataReconcileReport report;
};

// All records produce one snackbar. A single list is shown as its name plus report.summary(3). For
// several lists, for example 4, the text starts "4 lists were adjusted. " and names only the first
// list, with summary(2).
void showReconcileReports(const GameProfile &profile, const std::vector<ReconcileRecord> &records)
{
    if (records.empty())
        return;
    const QString title = profile.name + QStringLiteral(" data updated");
    const ReconcileRecord &first = records.front();
    const QString text = records.size() == 1
                             ? first.displayName + QStringLiteral(": ") + first.report.summary(3)
                             : QStringLiteral("%1 lists were adjusted. ").arg(records.size()) + first.displayName +
                                   QStringLiteral(": ") + first.report.summary(2);
    AppSnackbar::show(title, text, std::nullopt, std::chrono::seconds(8));
}

struct DeadPickRecord
{
    QString displayName;
    DeadPickReport report;
};

// Follows the same one-versus-many layout as showReconcileReports, with a fixed title.
void showDeadPickReports(const std::vector<DeadPickRecord> &records)
{
    if (records.empty())
        return;
    const DeadPickRecord &first = records.front();
    const QString text = records.size() == 1
                             ? QStringLiteral("No longer in the game data (") + first.displayName +
                                   QStringLiteral("): ") + first.report.summary(3) + QLatin1Char('.')
                             : QStringLiteral("No longer in the game data, from %1 lists. ").arg(records.size()) +
                                   first.displayName + QStringLiteral(": ") + first.report.summary(2) +
                                   QLatin1Char('.');
    AppSnackbar::show(QStringLiteral("Wargear removed"), text, std::nullopt, std::chrono::seconds(8));
}

// Used with std::stable_sort, so lists sharing a catalogue become adjacent and keep their earlier
// relative order.
bool lessByCatalogue(const ArmyListMetadata &a, const ArmyListMetadata &b)
{
    return a.catalogue < b.catalogue;
}

// The edited roster and the loaded catalogue as they were before a refresh of saved lists.
} // namespace

// Errors are stored in _errorMessage and not rethrown. On failure, gameSystemIds keeps its
// previous value.
QCoro::Task<> AppController::loadGameSystems()
{
    logDebug(QStringLiteral("AppController: Loading game systems"));
    isLoading.setValue(true);
    _errorMessage.setValue(std::nullopt);
    try {
        const QStringList systems = co_await GameSystemService::getDownloadedGameSystems();
        logDebug(QStringLiteral("AppController: Loaded systems: ") + systems.join(QStringLiteral(", ")));
        gameSystemIds.setValue(systems);
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("AppController: Error loading game systems: ") + errorText(error));
        _errorMessage.setValue(errorText(error));
    }
    isLoading.setValue(false);
    LoggingService::info(QStringLiteral("AppController: Game systems loaded. Count: %1").arg(gameSystemIds.value().size()));
}

// An empty id is ignored. The reference selection is cleared even when the id is unchanged. The
// preference save runs in the background and only logs its errors.
void AppController::setActiveGameSystem(const QString &gameSystemId)
{
    if (gameSystemId.isEmpty())
        return;
    if (auto *reference = Services::tryFind<ReferenceGameSelection>())
        reference->clear();
    if (gameSystemId == activeGameSystemId.value())
        return;
    // The old profile is read before the id changes. The search cache is then cleared only when
    // the new id maps to a different profile.
    const GameProfile previous = GameProfiles::forSystemId(activeGameSystemId.value());
    activeGameSystemId.setValue(gameSystemId);
    if (!(GameProfiles::forSystemId(gameSystemId) == previous)) {
        if (auto *search = Services::tryFind<ReferenceSearchService>())
            search->clearCache();
    }
    startLogged(PreferenceStore::to().set(Prefs::activeGameSystemId, gameSystemId),
                QStringLiteral("Error saving the active game system: "));
}

// The catalogue list loads in the background at the same time as the awaited game system load.
QCoro::Task<> AppController::selectGameSystem(QString gameSystemId)
{
    selectedGameSystemId.setValue(gameSystemId);
    startLogged(loadCatalogues(gameSystemId), QStringLiteral("Error loading catalogues: "));
    co_await loadGameSystem(gameSystemId);
}

QCoro::Task<> AppController::loadCatalogues(QString gameSystemId)
{
    isLoading.setValue(true);
    try {
        // An id that fails isSafePathSegment is reported as not found and never reaches the
        // catalogue service.
        if (!isSafePathSegment(gameSystemId))
            throw IoError(QStringLiteral("Game system not found: ") + gameSystemId);
        const QStringList names = co_await _catalogueService->loadCatalogues(gameSystemId);
        catalogueNames.setValue(names);
        logDebug(QStringLiteral("Loaded Catalogues: %1").arg(names.size()));
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("Error loading catalogues: ") + errorText(error));
        _errorMessage.setValue(errorText(error));
    }
    isLoading.setValue(false);
}

QCoro::Task<> AppController::loadGameSystem(QString gameSystemId)
{
    co_await loadGameSystemAs(gameSystemId, SweepContext());
}

QCoro::Task<> AppController::loadGameSystemAs(QString gameSystemId, SweepContext context)
{
    std::function<QCoro::Task<>()> body = GameSystemLoad{this, gameSystemId};
    co_await DataUpdateGate::consumer<void>(std::move(body), context);
}

// Failures are rethrown, unlike in loadCatalogues. The exception is held until isLoading has been
// cleared, so the flag is reset on both paths and callers such as the list refresh still see the
// error.
QCoro::Task<> AppController::loadGameSystemInner(QString gameSystemId)
{
    isLoading.setValue(true);
    std::exception_ptr failure;
    try {
        if (!isSafePathSegment(gameSystemId))
            throw IoError(QStringLiteral("Game system not found: ") + gameSystemId);
        Shared<GameSystem> loaded = co_await _catalogueService->loadGameSystem(gameSystemId);
        _gameSystem.setValue(loaded);
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("Error loading game system: ") + errorText(error));
        _errorMessage.setValue(errorText(error));
        failure = std::current_exception();
    }
    isLoading.setValue(false);
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> AppController::loadCatalogue(QString gameSystemId, QString catalogueName)
{
    co_await loadCatalogueAs(gameSystemId, catalogueName, SweepContext());
}

QCoro::Task<> AppController::loadCatalogueAs(QString gameSystemId, QString catalogueName, SweepContext context)
{
    std::function<QCoro::Task<>()> body = CatalogueLoad{this, gameSystemId, catalogueName};
    co_await DataUpdateGate::consumer<void>(std::move(body), context);
}

// Failures are not rethrown. They are kept in _catalogueLoadError, which is cleared first so an
// earlier error cannot linger. Callers check catalogueLoadFailed() after awaiting.
QCoro::Task<> AppController::loadCatalogueInner(QString gameSystemId, QString catalogueName)
{
    isLoading.setValue(true);
    _catalogueLoadError.reset();
    try {
        if (!isSafePathSegment(gameSystemId) || !isSafePathSegment(catalogueName))
            throw IoError(QStringLiteral("No catalogue named ") + catalogueName);
        Shared<Catalogue> loaded = co_await _catalogueService->loadCatalogue(gameSystemId, catalogueName);
        _catalogue.setValue(loaded);
        // The library catalogues are read from the service after the main catalogue has loaded.
        _libraries.setValue(std::make_shared<const SharedList<Catalogue>>(_catalogueService->libraryCatalogues()));
        // Set only on success. restoreEditedState compares it with a recorded value to decide
        // whether a reload is needed.
        _loadedCatalogue = LoadedCatalogue{gameSystemId, catalogueName};
        LoggingService::info(QStringLiteral("Loaded Catalogue: ") + loaded->name);
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("Error loading catalogue: ") + errorText(error));
        // A homebrew catalogue that fails gets guidance on installing its pack, and that same text
        // becomes _errorMessage. Other failures keep the raw error there.
        if (isHomebrewCatalogueName(catalogueName))
            _catalogueLoadError = QStringLiteral(
                "This list uses a homebrew pack that is not installed on this device. Import the pack file under "
                "Settings > Homebrew Data, then open the list again.");
        else
            _catalogueLoadError = QStringLiteral("The catalogue \"%1\" could not be loaded: %2")
                                      .arg(catalogueName, errorText(error));
        _errorMessage.setValue(isHomebrewCatalogueName(catalogueName) ? *_catalogueLoadError : errorText(error));
    }
    isLoading.setValue(false);
}

// Example: "abc_dev" gives base "abc" and branch "dev", so the result is the profile name plus "
// (dev)". "abc_main" and "abc" both give the name alone. An empty id gives an empty name. Only the
// base is lowercased.
QString AppController::formatGameSystemName(const QString &gameSystemId)
{
    const QStringList parts = gameSystemId.split(QLatin1Char('_'));
    const QString base = parts.first().toLower();
    const std::optional<QString> branch = parts.size() >= 2 ? std::optional<QString>(parts.at(1)) : std::nullopt;
    logDebug(QStringLiteral("Branch: ") + branch.value_or(QStringLiteral("none")));
    const QString name = base.isEmpty() ? QString() : GameProfiles::forSystemId(base).name;
    if (branch && *branch != QStringLiteral("main"))
        return name + QStringLiteral(" (") + *branch + QLatin1Char(')');
    return name;
}

QCoro::Task<UpdateSweepResult> AppController::checkAllGameSystemsForUpdates(ProgressCallback onProgress,
                                                                            SweepContext context)
{
    LoggingService::info(QStringLiteral("Checking all game systems for updates"));
    // In a background sweep, isLoading and the error snackbar are left alone, but a failure is
    // still rethrown to the caller.
    const bool inSweep = DataUpdateGate::inBackgroundSweep(context);
    if (!inSweep)
        isLoading.setValue(true);
    std::exception_ptr failure;
    UpdateSweepResult result;
    try {
        report(onProgress, QStringLiteral("Cleaning up duplicate game systems..."));
        std::function<QCoro::Task<>()> cleanup = CleanupDuplicates{};
        co_await DataUpdateGate::applyPhase<void>(std::move(cleanup), context);
        // An injected _updateCheck takes priority. Otherwise a GitHubService is created on first
        // use and kept for later sweeps.
        if (_updateCheck) {
            result = co_await _updateCheck(onProgress, context);
        } else {
            if (!_gitHubService)
                _gitHubService = std::make_unique<GitHubService>();
            result = co_await _gitHubService->checkAndUpdateRepositories(onProgress, context);
        }
        // The apply phase runs only when something was updated or a branch was removed.
        if (!result.updated.isEmpty() || !result.removedBranches.isEmpty()) {
            std::function<QCoro::Task<>()> apply = ApplyResults{this, result, onProgress, context};
            co_await DataUpdateGate::applyPhase<void>(std::move(apply), context);
        }
    } catch (const std::exception &error) {
        if (!inSweep) {
            _errorMessage.setValue(errorText(error));
            AppSnackbar::show(QStringLiteral("Error"), QStringLiteral("Failed to check for updates: ") + errorText(error));
        }
        failure = std::current_exception();
    }
    if (!inSweep)
        isLoading.setValue(false);
    if (failure)
        std::rethrow_exception(failure);
    co_return result;
}

QCoro::Task<> AppController::applyUpdateResults(UpdateSweepResult result, ProgressCallback onProgress,
                                                SweepContext context)
{
    // Each updated system has its lists refreshed in turn, because each refresh is awaited before
    // the next starts.
    for (const QString &key : result.updated) {
        report(onProgress, QStringLiteral("Updating %1...").arg(formatGameSystemName(key)));
        co_await refreshGameSystemArmyLists(key, context);
    }
    for (const QString &key : result.removedBranches) {
        // The key splits at its first underscore. "repo_beta" gives repository "repo" and branch
        // "beta". A key with no underscore is treated as branch "main".
        const qsizetype split = key.indexOf(QLatin1Char('_'));
        const QString repository = split < 0 ? key : key.left(split);
        const QString branch = split < 0 ? QStringLiteral("main") : key.mid(split + 1);
        const QStringList installed = gameSystemIds.value();
        // The main branch counts as installed under either "repo_main" or the bare "repo".
        const bool mainInstalled = installed.contains(repository + QStringLiteral("_main")) ||
                                   installed.contains(repository);
        std::vector<ArmyListMetadata> affected;
        for (const auto &row : _armyListMetadata.value()) {
            if (row.gameSystemName == key)
                affected.push_back(row);
        }
        if (!affected.empty()) {
            QString message;
            if (mainInstalled) {
                for (const auto &row : affected) {
                    // Each affected list is loaded, pointed at the bare repository name and saved.
                    // Its metadata row is then updated in place, so later reads see the new system
                    // name.
                    ArmyListPtr list = co_await loadFullArmyList(row.id);
                    list->gameSystemName = repository;
                    const SaveOptions saveOptions{false, true, context};
                    co_await saveArmyList(list, saveOptions);
                    std::vector<ArmyListMetadata> rows = _armyListMetadata.value();
                    for (auto &stored : rows) {
                        if (stored.id == row.id)
                            stored.gameSystemName = repository;
                    }
                    _armyListMetadata.setValue(std::move(rows));
                    _armyListMetadata.refresh();
                }
                message = QStringLiteral("The %1 branch of %2 has been removed. Your army lists have been migrated "
                                         "to the main branch.")
                              .arg(branch, repository);
            } else {
                message = QStringLiteral("The %1 branch of %2 has been removed. Please download the main branch "
                                         "to continue using your army lists.")
                              .arg(branch, repository);
            }
            AppSnackbar::show(QStringLiteral("Branch Removed"), message, std::nullopt, std::chrono::seconds(5));
        }
        // The removed key leaves gameSystemIds whether or not any lists were affected or migrated.
        QStringList ids = gameSystemIds.value();
        ids.removeAll(key);
        gameSystemIds.setValue(ids);
    }
}

QCoro::Task<> AppController::refreshGameSystemArmyLists(QString gameSystemId, SweepContext context)
{
    // Refreshes are serialized. Each call takes a gate slot, becomes the new _refreshTail, and
    // waits for the signal of the call before it.
    const std::function<void()> release = co_await DataUpdateGate::enterConsumer(context);
    const std::shared_ptr<detail::CompletionSignal> previous = _refreshTail;
    const auto own = std::make_shared<detail::CompletionSignal>();
    _refreshTail = own;
    if (previous)
        co_await *previous;
    std::exception_ptr failure;
    try {
        co_await refreshGameSystemArmyListsInner(gameSystemId, context);
    } catch (...) {
        failure = std::current_exception();
    }
    // Completion and release run whether or not the inner refresh threw, so a failed refresh never
    // blocks the next one.
    own->complete();
    // The tail is cleared only if no later call has replaced it. Otherwise that later caller's
    // signal would be dropped.
    if (_refreshTail == own)
        _refreshTail.reset();
    release();
    if (failure)
        std::rethrow_exception(failure);
}

// Lists matching the normalized id that are not frozen are reworked against the loaded data and
// saved. Errors are logged rather than rethrown. The recorded edited state is restored after the
// try block, so that step runs on both paths.
QCoro::Task<> AppController::refreshGameSystemArmyListsInner(QString gameSystemId, SweepContext context)
{
    const EditedStateNote before = noteEditedState();
    try {
        LoggingService::info(QStringLiteral("Refreshing army lists for game system ID: ") + gameSystemId);
        const QString normalized = normalizeGameSystemName(gameSystemId);
        logDebug(QStringLiteral("Normalized game system ID: %1 (from: %2)").arg(normalized, gameSystemId));
        std::vector<ArmyListMetadata> selected;
        for (const auto &row : _armyListMetadata.value()) {
            if (row.gameSystemName == normalized && !row.isFrozen())
                selected.push_back(row);
        }
        logDebug(QStringLiteral("Found %1 army lists matching game system ID: %2").arg(selected.size()).arg(normalized));
        if (selected.empty()) {
            LoggingService::info(QStringLiteral("No army lists found for game system ID: ") + normalized);
        } else {
            co_await loadGameSystemAs(normalized, context);
            // Sorting by catalogue lets the loop below load each catalogue once per run instead of
            // once per list.
            std::stable_sort(selected.begin(), selected.end(), lessByCatalogue);
            const GameProfile profile = GameProfiles::forSystemId(normalized);
            std::optional<QString> version;
            AliasIds aliasIds;
            if (profile.tracksDataVersion) {
                version = co_await BsdataR2Service::localVersion(normalized);
                aliasIds = co_await DataVersionReconcile::loadAliasIds(normalized);
            }
            std::vector<ReconcileRecord> reconciled;
            std::vector<DeadPickRecord> deadPicks;
            std::optional<QString> lastCatalogue;
            int skipped = 0;
            for (const auto &row : selected) {
                ArmyListPtr list = co_await loadFullArmyList(row.id);
                const qint64 storedPoints = list->points;
                // A new catalogue is loaded only when it differs from the previous list's. If it
                // fails, the list is skipped unsaved, and lastCatalogue is reset so the next list
                // tries the load again.
                if (!lastCatalogue || *lastCatalogue != list->catalogue) {
                    selectionEntriesFromLinks.clear();
                    co_await loadCatalogueAs(normalized, list->catalogue, context);
                    if (catalogueLoadFailed()) {
                        ++skipped;
                        lastCatalogue.reset();
                        continue;
                    }
                    rules().populateSharedSelectionEntries(true);
                    lastCatalogue = list->catalogue;
                }
                // persist is false, so none of the update passes below saves. The single
                // saveArmyList at the end of each iteration does.
                ArmyListUpdateOptions update;
                update.recalculate = true;
                update.reassessHidden = true;
                update.isReload = true;
                update.persist = false;
                updateArmyList(list, update);
                if (DeadPickRepair::appliesTo(*list)) {
                    DeadPickReport removed = DeadPickRepair::repair(*list);
                    if (removed.changed()) {
                        // The list is recalculated again only when the repair removed something,
                        // so points and state reflect the removal.
                        updateArmyList(list, update);
                        deadPicks.push_back({homebrewListDisplayName(list->name, list->catalogue), removed});
                    }
                }
                if (profile.tracksDataVersion) {
                    DataReconcileReport report = co_await DataVersionReconcile::repair(list, aliasIds, version);
                    if (report.edited())
                        updateArmyList(list, update);
                    // A stamped report takes its before figure from the points read before any
                    // update. For example, stored 1000 and recalculated 1015 count as points
                    // moved, even when the repair made no edit.
                    if (report.stamped) {
                        report.pointsBefore = static_cast<int>(storedPoints);
                        report.pointsAfter = static_cast<int>(list->points);
                    }
                    const bool pointsMoved = report.pointsBefore && report.pointsAfter &&
                                             *report.pointsBefore != *report.pointsAfter;
                    if (report.edited() || pointsMoved)
                        reconciled.push_back({homebrewListDisplayName(list->name, list->catalogue), report});
                }
                const SaveOptions saveOptions{true, true, context};
                co_await saveArmyList(list, saveOptions);
                logDebug(QStringLiteral("Refreshed army list: %1, Points: %2").arg(list->name).arg(list->points));
            }
            showReconcileReports(profile, reconciled);
            showDeadPickReports(deadPicks);
            // The lists are reloaded after every save, so the metadata reflects the refreshed
            // points.
            co_await loadArmyLists(true);
            if (skipped > 0)
                LoggingService::warning(QStringLiteral("Left %1/%2 army lists untouched for %3: their catalogue failed to load")
                                            .arg(skipped)
                                            .arg(selected.size())
                                            .arg(normalized));
            // The completed count excludes skipped lists. For example, 5 selected with 2 skipped
            // logs 3.
            LoggingService::info(QStringLiteral("Completed refreshing %1 army lists for %2")
                                     .arg(static_cast<qsizetype>(selected.size()) - skipped)
                                     .arg(normalized));
        }
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("Error refreshing army lists: ") + errorText(error));
        _errorMessage.setValue(QStringLiteral("Failed to refresh army lists: ") + errorText(error));
    }
    co_await restoreEditedState(before, context);
}

AppController::EditedStateNote AppController::noteEditedState() const
{
    // Records shared pointers and values as they stand now. _loadedCatalogue is what tells
    // restoreEditedState which catalogue was active.
    return EditedStateNote{_armyList.value(), _selectedSelection.value(), currentPoints.value(),
                           activeGameSystemId.value(), _gameSystem.value(), _catalogue.value(), _libraries.value(),
                           catalogueNames.value(), constraintViolations.value(), _loadedCatalogue};
}

QCoro::Task<> AppController::restoreEditedState(EditedStateNote before, SweepContext context)
{
    _armyList.setValue(before.armyList);
    _selectedSelection.setValue(before.selectedSelection);
    currentPoints.setValue(before.currentPoints);
    // setActiveGameSystem is used instead of a plain set, so the preference save and cache
    // clearing also run when the id changes back.
    setActiveGameSystem(before.activeGameSystemId);
    _gameSystem.setValue(before.gameSystem);
    catalogueNames.setValue(before.catalogueNames);
    constraintViolations.setValue(before.violations);
    // If no catalogue was loaded before but one is now, the earlier catalogue and library values
    // are put back directly. If a different catalogue was loaded before, it is reloaded through
    // the gate. If the same catalogue is still loaded, nothing is done.
    if (!before.loadedCatalogue && _loadedCatalogue) {
        _catalogue.setValue(before.catalogue);
        _libraries.setValue(before.libraries);
        _loadedCatalogue.reset();
        selectionEntriesFromLinks.clear();
        rules().populateSharedSelectionEntries(true);
    } else if (before.loadedCatalogue && !(_loadedCatalogue && *_loadedCatalogue == *before.loadedCatalogue)) {
        selectionEntriesFromLinks.clear();
        co_await loadCatalogueAs(before.loadedCatalogue->gameSystemId, before.loadedCatalogue->catalogueName,
                                 context);
        if (!catalogueLoadFailed())
            rules().populateSharedSelectionEntries(true);
    }
}

namespace {

// Puts the controller's edited state back once a borrower of the host is done with it.
struct EditedStateRestore
{
    // A QPointer, so the restore becomes a no-op if the controller is destroyed before the
    // callback runs.
    QPointer<AppController> controller;
    AppController::EditedStateNote note;

    QCoro::Task<> operator()() const { return restore(controller, note); }

    // Static and taking its arguments by value, so the coroutine frame owns its own copies instead
    // of pointing into the functor.
    static QCoro::Task<> restore(QPointer<AppController> controller, AppController::EditedStateNote note)
    {
        if (!controller)
            co_return;
        try {
            co_await controller->restoreEditedState(std::move(note), SweepContext());
        } catch (const std::exception &error) {
            LoggingService::error(QStringLiteral("Error restoring the edited list: ") + errorText(error));
        }
    }
};

} // namespace

// Records the edited state now and returns a callback that restores it later, logging rather than
// throwing on failure.
std::function<QCoro::Task<>()> AppController::rememberState()
{
    return EditedStateRestore{QPointer<AppController>(this), noteEditedState()};
}

} // namespace kestrine
