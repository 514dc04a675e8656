/*
 * Creates, imports, duplicates, renames, deletes, exports and fetches shared army lists. Each
 * write goes through `saveArmyList`, and a false result is turned into an `IoError` carrying the
 * controller's last error message. After a create or duplicate, the metadata row is stored with
 * `newRowLastModified`, and import, duplicate and delete update folders and save them. Rename
 * waits on the per-id counts in `_savesInFlight`, and delete bumps `_libraryChanges` so that a
 * library load running at the same time repeats its scan.
 */
#include "app/app_controller.h"

#include "app/app_log.h"
#include "app/game_system_ids.h"

#include "rules/picks/force_building.h"

#include "data_updates/data_version_reconcile.h"
#include "data_updates/listing_source.h"
#include "rules/validation/points_limit.h"

#include "gamedata/roster_files.h"
#include "gamedata/roster_xml.h"
#include "gamedata/selection_id.h"

#include "foundation/background_task.h"
#include "foundation/errors.h"
#include "foundation/logging_service.h"
#include "foundation/pending_writes.h"
#include "foundation/services.h"
#include "foundation/storage_core.h"

#include <QFile>
#include <QFileInfo>

#include <qcoro/qcorotimer.h>

namespace kestrine {

namespace {

// How long a rename waits, at most, for running saves of its list (200 polls of 50 ms).
constexpr std::chrono::milliseconds kSaveWaitPoll{50};
// 200 polls of 50 ms allow about 10 seconds; after that the rename goes ahead even if saves are
// still running.
constexpr int kSaveWaitPolls = 200;

// Total cost of every top-level selection across all forces, using the controller's cost rules.
qint64 pointsOf(AppController &controller, const ArmyList &list)
{
    qint64 points = 0;
    for (const auto &force : list.forces()) {
        for (const auto &selection : force->selections)
            points += controller.calculateSelectionCost(*selection);
    }
    return points;
}

bool hasRowNamed(const std::vector<ArmyListMetadata> &rows, const QString &name)
{
    for (const auto &row : rows) {
        if (row.name == name)
            return true;
    }
    return false;
}

void removeRowWithId(std::vector<ArmyListMetadata> &rows, const QString &id)
{
    std::erase_if(rows, [&id](const ArmyListMetadata &row) { return row.id == id; });
}

// The folders with the list id added to the one folder of that id; false when none has it.
bool addToFolder(FolderList &folders, const QString &folderId, const QString &listId)
{
    for (auto &folder : folders) {
        if (folder.id == folderId) {
            folder.addArmyListId(listId);
            return true;
        }
    }
    return false;
}

// Acts only when both services exist, the integration is visible, and some submission was built
// from this list. The remote notice runs in the background while local submissions are removed at
// once. Errors are logged, never thrown.
QCoro::Task<> notifyTournamentOfDeletion(QString listId)
{
    try {
        auto *visibility = Services::tryFind<IntegrationVisibilityService>();
        auto *tournaments = Services::tryFind<TournamentApiService>();
        if (!visibility || !tournaments || !visibility->quillbrookVisible().value())
            co_return;
        bool used = false;
        // The loop keeps scanning after a match; a null source id never matches.
        for (const auto &source : tournaments->submissionSourceListIds())
            used = used || (source && *source == listId);
        if (!used)
            co_return;
        startLogged(tournaments->notifyListDeleted(listId),
                    QStringLiteral("Error notifying the tournament service of a deleted list: "));
        tournaments->removeSubmissionsForList(listId);
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("Error notifying the tournament service of a deleted list: ") +
                              errorText(error));
    }
}

} // namespace

// Builds the list with a fresh id and the roster limits, adds the chosen force, stamps the data
// version for systems that track it, and ensures a disposition before the first save. The row is
// stored only after a successful save.
QCoro::Task<ArmyListPtr> AppController::createRoster(QString name, QString gameSystem, QString catalogueName,
                                                     Shared<ForceEntry> forceEntry)
{
    const QString gameSystemId = rosterGameSystemId(gameSystem);
    LoggingService::info(QStringLiteral("Creating roster \"%1\" (gameSystem: %2, catalogue: %3)")
                             .arg(name, gameSystemId, catalogueName));
    ArmyList::Fields fields;
    fields.id = generateUniqueId();
    fields.name = name;
    fields.gameSystemId = gameSystemId;
    fields.gameSystemName = gameSystem;
    fields.catalogue = catalogueName;
    fields.costLimits = PointsLimit::rosterLimitsFor(gameSystemId, _gameSystem.value().get());
    auto list = std::make_shared<ArmyList>(std::move(fields));
    co_await addForceFromEntry(list, forceEntry, _gameSystem.value(), catalogueName);
    if (GameProfiles::forSystemId(gameSystemId).tracksDataVersion) {
        const std::optional<QString> version = co_await BsdataR2Service::localVersion(gameSystemId);
        DataVersionReconcile::stamp(*list, version);
    }
    co_await ensureDispositionSelected(list);
    const SaveOptions saveOptions{false, false};
    const bool saved = co_await saveArmyList(list, saveOptions);
    if (!saved)
        throw IoError(QStringLiteral("Failed to save army list: ") +
                      _errorMessage.value().value_or(QStringLiteral("the list was not saved")));
    const QString dataDir = co_await getAppDataDirectory();
    ArmyListMetadata row = ArmyListMetadata::fromArmyList(*list);
    // The row is stored directly instead of rescanning, and its time is never earlier than now.
    row.lastModified = newRowLastModified(dataDir, list->id);
    storeRow(std::move(row));
    co_return list;
}

// A blank name becomes the first "Imported List n" not already used as a row name; with rows named
// 1 and 2 this gives 3. A fresh id is always assigned, so importing the same roster twice yields
// two lists.
QCoro::Task<ArmyListPtr> AppController::importArmyList(ArmyListPtr list)
{
    try {
        QString name = list->name.trimmed();
        if (name.isEmpty()) {
            for (int n = 1;; ++n) {
                const QString candidate = QStringLiteral("Imported List %1").arg(n);
                if (!hasRowNamed(_armyListMetadata.value(), candidate)) {
                    name = candidate;
                    break;
                }
            }
        }
        ArmyList::Changes changes;
        changes.id = generateUniqueId();
        changes.name = name;
        auto stored = std::make_shared<ArmyList>(list->copyWith(changes));
        LoggingService::info(QStringLiteral("Importing army list: %1, gameSystem: %2, catalogue: %3")
                                 .arg(name, stored->gameSystemName, stored->catalogue));
        const SaveOptions saveOptions{false, false};
        const bool saved = co_await saveArmyList(stored, saveOptions);
        if (!saved)
            throw IoError(QStringLiteral("Failed to save army list: ") +
                          _errorMessage.value().value_or(QStringLiteral("the list was not saved")));
        FolderList folders = folderRepo().currentFolders();
        // The all-lists folder is updated only if it exists, but folders are saved and synced
        // either way.
        if (addToFolder(folders, QString::fromUtf16(Folder::kAllFolderId), stored->id))
            folderRepo().folders().setValue(std::make_shared<const FolderList>(std::move(folders)));
        co_await saveFolders();
        folderRepo().ensureFolderSync();
        // Rows are rebuilt by a full load, which returns at once without scanning if another load
        // is already running.
        co_await loadArmyLists();
        LoggingService::info(QStringLiteral("Import completed - armyListMetadata length: %1")
                                 .arg(_armyListMetadata.value().size()));
        co_return stored;
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("Error importing army list: ") + errorText(error));
        throw;
    }
}

QCoro::Task<> AppController::duplicateArmyList(QString sourceId, QString newName, QString folderId)
{
    try {
        LoggingService::info(QStringLiteral("Starting duplication of list: ") + sourceId);
        ArmyListPtr source = co_await loadFullArmyList(sourceId);
        ArmyList::Changes changes;
        changes.id = generateUniqueId();
        changes.name = newName;
        auto copy = std::make_shared<ArmyList>(source->copyWith(changes));
        // Points are recomputed from the copied selections instead of being taken from the source.
        copy->points = pointsOf(*this, *copy);
        const SaveOptions saveOptions{false, false};
        const bool saved = co_await saveArmyList(copy, saveOptions);
        if (!saved)
            throw IoError(QStringLiteral("Failed to save army list: ") +
                          _errorMessage.value().value_or(QStringLiteral("the list was not saved")));
        const QString dataDir = co_await getAppDataDirectory();
        ArmyListMetadata row = ArmyListMetadata::fromArmyList(*copy);
        row.lastModified = newRowLastModified(dataDir, copy->id);
        storeRow(std::move(row));
        FolderList folders = folderRepo().currentFolders();
        // If no folder has `folderId`, the copy stays out of every folder.
        if (addToFolder(folders, folderId, copy->id))
            folderRepo().folders().setValue(std::make_shared<const FolderList>(std::move(folders)));
        co_await saveFolders();
        folderRepo().ensureFolderSync();
        _armyListMetadata.refresh();
        folderRepo().folders().refresh();
        LoggingService::info(QStringLiteral("Duplicate completed - armyListMetadata length: %1")
                                 .arg(_armyListMetadata.value().size()));
        LoggingService::info(QStringLiteral("Army list duplicated successfully: %1 with %2 points")
                                 .arg(newName)
                                 .arg(copy->points));
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("Error duplicating army list: ") + errorText(error));
        _errorMessage.setValue(QStringLiteral("Failed to duplicate army list: ") + errorText(error));
        throw;
    }
}

// The row is renamed first so the new name shows at once; an unknown id returns without error. The
// method then waits for running saves, reloads the list from disk, and saves it under the new
// name.
QCoro::Task<> AppController::renameArmyList(QString listId, QString newName)
{
    const PendingWrite write;
    try {
        std::vector<ArmyListMetadata> rows = _armyListMetadata.value();
        bool found = false;
        for (auto &row : rows) {
            if (row.id == listId) {
                row.name = newName;
                found = true;
            }
        }
        if (!found)
            co_return;
        _armyListMetadata.setValue(std::move(rows));
        // A save of the list still running would land under the renamed copy read before it.
        for (int waited = 0; _savesInFlight.value(listId) > 0 && waited < kSaveWaitPolls; ++waited)
            co_await QCoro::sleepFor(kSaveWaitPoll);
        ArmyListPtr list = co_await loadFullArmyList(listId);
        list->name = newName;
        const SaveOptions saveOptions;
        const bool saved = co_await saveArmyList(list, saveOptions);
        if (!saved)
            throw IoError(QStringLiteral("Failed to save army list: ") +
                          _errorMessage.value().value_or(QStringLiteral("the list was not saved")));
        const QString dataDir = co_await getAppDataDirectory();
        // The file's time after the save is reported to the sync service as a change to an
        // existing list.
        const std::optional<Timestamp> time = listFileTimestamp(dataDir, listId);
        if (_listSyncService)
            co_await _listSyncService->markListModified(listId, time, false);
        debouncedMetadataRefresh();
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("Error renaming army list: ") + errorText(error));
        throw;
    }
}

// Only blank names and names containing any of the nine listed characters are rejected, so "A/B"
// fails while "A-B" passes.
std::optional<QString> AppController::getListNameValidationError(const QString &name)
{
    if (name.trimmed().isEmpty())
        return QStringLiteral("List name cannot be empty");
    static const QString forbidden = QStringLiteral("<>:\"/\\|?*");
    for (const QChar character : name) {
        if (forbidden.contains(character))
            return QStringLiteral("List name cannot contain: < > : \" / \\ | ? *");
    }
    return std::nullopt;
}

// Services are told about the deletion first, then the row, the folder memberships and the file
// are removed. A failed file removal is only logged. Errors are stored in `_errorMessage` rather
// than rethrown.
QCoro::Task<> AppController::deleteArmyList(QString listId)
{
    try {
        LoggingService::info(QStringLiteral("Deleting army list: ") + listId);
        if (!isSafePathSegment(listId))
            throw StateError(QStringLiteral("Failed to load army list: invalid list id"));
        if (auto *forces = Services::tryFind<QvForceSyncService>())
            co_await forces->listDeleting(listId);
        if (_listSyncService)
            co_await _listSyncService->markListDeleted(listId);
        std::vector<ArmyListMetadata> rows = _armyListMetadata.value();
        removeRowWithId(rows, listId);
        _armyListMetadata.setValue(std::move(rows));
        FolderList folders = folderRepo().currentFolders();
        for (auto &folder : folders) {
            // Folders with a `deletedAt` keep their list ids.
            if (!folder.deletedAt)
                folder.removeArmyListId(listId);
        }
        folderRepo().folders().setValue(std::make_shared<const FolderList>(std::move(folders)));
        const QString dataDir = co_await getAppDataDirectory();
        const QString path = *roster_files::armyListPath(dataDir, listId);
        logDebug(QStringLiteral("Deleting army list file: ") + listId);
        // Bumped before the file is removed, so any load pass running now repeats its scan.
        ++_libraryChanges;
        if (QFileInfo::exists(path)) {
            QFile file(path);
            if (file.remove())
                logDebug(QStringLiteral("Army list file deleted successfully: ") + path);
            else
                LoggingService::error(QStringLiteral("Error deleting army list file: ") + file.errorString());
        } else {
            logDebug(QStringLiteral("Army list file not found: ") + path);
        }
        co_await saveFolders();
        co_await notifyTournamentOfDeletion(listId);
        _armyListMetadata.refresh();
        folderRepo().folders().refresh();
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("Error deleting army list: ") + errorText(error));
        _errorMessage.setValue(QStringLiteral("Failed to delete army list: ") + errorText(error));
    }
}

// Returns the raw file text without parsing. It throws `StateError` for an unsafe id and `IoError`
// when the file cannot be opened.
QCoro::Task<QString> AppController::getRosterXml(QString listId)
{
    if (!isSafePathSegment(listId))
        throw StateError(QStringLiteral("Failed to load army list: invalid list id"));
    const QString dataDir = co_await getAppDataDirectory();
    QFile file(*roster_files::armyListPath(dataDir, listId));
    if (!file.open(QIODevice::ReadOnly))
        throw IoError(file.errorString());
    QString text = QString::fromUtf8(file.readAll());
    co_return text;
}

// Returns null when there is no account service, no share with this id, or any failure while
// fetching or parsing. `isLoading` is true only while the call runs.
QCoro::Task<ArmyListPtr> AppController::loadSharedList(QString shareId)
{
    logDebug(QStringLiteral("Loading shared list: ") + shareId);
    isLoading.setValue(true);
    ArmyListPtr result;
    try {
        if (auto *account = firebaseService()) {
            const std::optional<SharedArmyList> share = co_await account->getSharedList(shareId);
            if (share)
                result = std::make_shared<ArmyList>(ArmyListParser::parseArmyList(share->rosterData));
        }
    } catch (...) {
        result.reset();
    }
    isLoading.setValue(false);
    co_return result;
}

} // namespace kestrine
