/*
 * Keeps the in-memory folder list, persists it to folders.json in the app data directory and keeps
 * the list sync service informed. The list is a shared immutable FolderList held by _folders. Each
 * edit copies currentFolders, changes the copy, publishes it with setFolders, then saves and
 * triggers a folder sync. Loading tries the file first, then the sync service's folders, and
 * otherwise leaves the list as it is and sets an error message. A file that cannot be parsed is
 * copied aside before anything writes over it, and saves refuse to write while that copy has
 * failed.
 */
#include "gamedata/folder_repository.h"

#include "gamedata/roster_log.h"
#include "gamedata/selection_id.h"

#include "foundation/app_snackbar.h"
#include "foundation/errors.h"
#include "foundation/logging_service.h"
#include "foundation/services.h"
#include "foundation/storage_core.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace kestrine {

namespace {

QString joined(const QStringList &ids)
{
    // Formats ids as "[a, b]" for the debug log.
    return QStringLiteral("[%1]").arg(ids.join(QStringLiteral(", ")));
}

// Deleting the order file of older versions is best effort.
void removeOldOrderFile(const QString &dataDir, const QString &removedMessage)
{
    // Runs on every load and after every successful save, so either one clears the old file; a
    // failed removal is only logged.
    const QString path =
        dataDir + QLatin1Char('/') + QLatin1StringView(FolderRepository::kOldOrderFileName);
    if (!QFileInfo::exists(path))
        return;
    QFile file(path);
    if (file.remove())
        logRosterDebug(removedMessage);
    else
        logRosterDebug(QStringLiteral("Could not remove old All Lists order file: ") +
                       file.errorString());
}

QString filePath(const QString &dataDir)
{
    return dataDir + QLatin1Char('/') + QLatin1StringView(FolderRepository::kFileName);
}

} // namespace

FolderRepository::FolderRepository(RosterController &controller)
    : _controller(controller)
    , _folders(std::make_shared<const FolderList>())
{}

void FolderRepository::setFolders(FolderList folders)
{
    // Each call publishes a new shared list instead of changing the old one, so anyone still
    // holding the previous handle keeps a consistent snapshot.
    _folders.setValue(std::make_shared<const FolderList>(std::move(folders)));
}

QCoro::Task<> FolderRepository::saveFolders(bool updateTimestamp)
{
    try {
        if (_keepAsideFailed)
            throw IoError(QStringLiteral("the unreadable folders.json could not be kept aside"));
        const QString dataDir = co_await getAppDataDirectory();
        Json array = Json::array();
        for (const Folder &folder : currentFolders()) {
            if (!folder.isAllFolder())
                array.push_back(folder.toJson());
        }
        try {
            // Named arguments: GCC 12 may destroy temporaries of a co_await expression twice.
            const QString path = filePath(dataDir);
            const QString contents = dumpCompact(array);
            // A write error is logged here, then rethrown to the outer handler, which logs it
            // again and sets the controller's error message.
            co_await writeStringAtomic(path, contents);
        } catch (const std::exception &error) {
            LoggingService::error(QStringLiteral("Error writing folders to file: ") +
                                  errorText(error));
            throw;
        }
        // The old order file is removed only after the new file has been written.
        removeOldOrderFile(dataDir, QStringLiteral("Removed old All Lists order file"));
        if (ListSyncFolders *sync = _controller.listSyncService()) {
            // The sync service gets the same shared handle as the repository, and only after the
            // file write succeeded.
            sync->folders().setValue(_folders.value());
            // loadFromListSync passes false, so saving folders just taken from the sync service
            // does not stamp a new folder update time.
            if (updateTimestamp) {
                sync->setLastFolderUpdate(Timestamp::now(Timestamp::Zone::Utc));
                LoggingService::info(QStringLiteral("Sync service folders updated: ") +
                                     QString::number(currentFolders().size()));
            }
            sync->triggerFolderSync();
        }
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("Error saving folders: ") + errorText(error));
        _controller.errorMessage().setValue(QStringLiteral("Failed to save folders: ") +
                                            errorText(error));
        // Rethrows after reporting, so callers without their own handler, such as addFolder, stop
        // before ensureFolderSync and requestRebuild.
        throw;
    }
}

QCoro::Task<bool> FolderRepository::loadFromFile()
{
    try {
        const QString dataDir = co_await getAppDataDirectory();
        const QString path = filePath(dataDir);
        // Existence is read before the old order file is removed; the removal happens whether or
        // not folders.json exists.
        const bool exists = QFileInfo::exists(path);
        removeOldOrderFile(dataDir, QStringLiteral("Removed old All Lists order file during load"));
        if (!exists) {
            LoggingService::warning(
                QStringLiteral("folders.json not found, will try fallback methods"));
            co_return false;
        }
        QByteArray content;
        try {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                throw IoError(file.errorString());
            content = file.readAll();
            // An empty or whitespace-only file is not treated as unreadable and is not kept aside;
            // the load falls through to the other sources.
            if (content.trimmed().isEmpty()) {
                LoggingService::warning(
                    QStringLiteral("Folders.json is empty, skipping file load"));
                co_return false;
            }
            const Json json = parseJson(content);
            if (!json.is_array())
                throw FormatError(QStringLiteral("folders.json does not hold a list"));
            FolderList folders;
            for (const Json &member : json)
                folders.push_back(Folder::fromJson(member));
            // An empty array also counts as a failed load, so the synced folders are tried next.
            if (folders.empty()) {
                LoggingService::warning(QStringLiteral("No folders found in file"));
                co_return false;
            }
            const auto count = folders.size();
            setFolders(std::move(folders));
            LoggingService::info(QStringLiteral("Folders loaded from local file: ") +
                                 QString::number(count));
            co_return true;
        } catch (const std::exception &error) {
            LoggingService::error(QStringLiteral("Error decoding folders.json: ") +
                                  errorText(error));
        }
        // Unreadable: kept aside before the fallbacks or a folder change write a new file.
        co_await keepUnreadableAside(path, content);
        co_return false;
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("Error loading folders from file: ") +
                              errorText(error));
        _controller.errorMessage().setValue(QStringLiteral("Failed to load folders from file: ") +
                                            errorText(error));
        co_return false;
    }
}

QCoro::Task<> FolderRepository::keepUnreadableAside(QString path, QByteArray content)
{
    // For example, a file at folders.json is kept beside it as folders.json.corrupt.
    const QString aside = path + QStringLiteral(".corrupt");
    QString notice;
    try {
        co_await writeBytesAtomic(aside, content);
        LoggingService::warning(QStringLiteral("Unreadable folders.json kept as ") + aside);
        notice = QStringLiteral("The folder file could not be read. It was kept as %1.").arg(aside);
    } catch (const std::exception &error) {
        // Once this is set, saveFolders throws before writing, so the unreadable file stays
        // untouched.
        _keepAsideFailed = true;
        LoggingService::error(QStringLiteral("Cannot keep the unreadable folders.json aside: ") + errorText(error));
        notice = QStringLiteral("The folder file %1 could not be read. It is left as it is, and folder changes are "
                                "not saved.")
                     .arg(path);
    }
    // The notice is published and shown in a snackbar whether or not the copy succeeded, with text
    // that says which case happened.
    _unreadableFileNotice.setValue(notice);
    AppSnackbar::error(QStringLiteral("Folders not loaded"), notice);
}

QCoro::Task<bool> FolderRepository::loadFromListSync()
{
    try {
        if (!Services::has<ListSyncFolders>()) {
            logRosterDebug(QStringLiteral("ListSyncService not registered, initializing it first"));
            // Starting the sync service first lets the lookup below find it; it may still be
            // absent afterwards.
            co_await _controller.initializeSyncServiceIfNeeded();
        }
        ListSyncFolders *sync = Services::tryFind<ListSyncFolders>();
        if (!sync) {
            // No list sync (signed out, or not in this build): the local folders are all there is.
            LoggingService::info(QStringLiteral("No list sync service; no synced folders to load"));
            co_return false;
        }
        const FolderListHandle synced = sync->folders().value();
        // A null handle counts as zero folders, and zero folders counts as a failed load.
        const auto count = synced ? synced->size() : 0;
        logRosterDebug(QStringLiteral("Loading folders from ListSyncService: ") +
                       QString::number(count) + QStringLiteral(" folders"));
        if (count == 0)
            co_return false;
        FolderList copy = *synced;
        // The file is written only if sync supplied a folder other than all, since saveFolders
        // leaves the all folder out anyway.
        const bool anyOwn =
            std::any_of(copy.begin(), copy.end(), [](const Folder &f) { return !f.isAllFolder(); });
        setFolders(std::move(copy));
        logRosterDebug(QStringLiteral("Loaded ") + QString::number(count) +
                       QStringLiteral(" folders from ListSyncService"));
        if (anyOwn)
            co_await saveFolders(false);
        co_return true;
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("Error getting folders from ListSyncService: ") +
                              errorText(error));
        _controller.errorMessage().setValue(
            QStringLiteral("Failed to load folders from sync service: ") + errorText(error));
        co_return false;
    }
}

QCoro::Task<> FolderRepository::loadFolders()
{
    // Results in named variables: GCC 12 miscompiles co_await inside a condition.
    const bool fromFile = co_await loadFromFile();
    if (fromFile)
        co_return;
    const bool fromListSync = co_await loadFromListSync();
    if (fromListSync)
        co_return;
    LoggingService::warning(QStringLiteral("No folders found, creating default folder structure"));
    // Both sources failed; the user is told through the controller's error message.
    _controller.errorMessage().setValue(QStringLiteral(
        "Could not load existing folder structure. Using default folder structure."));
}

QCoro::Task<> FolderRepository::addFolder(QString name)
{
    logRosterDebug(QStringLiteral("Adding new folder: ") + name);
    FolderList folders = currentFolders();
    Folder folder;
    folder.id = generateUniqueId();
    folder.name = name;
    folder.armyListIds = QStringList{};
    folders.push_back(std::move(folder));
    setFolders(std::move(folders));
    // The save runs before the sync trigger and the rebuild; if it throws, neither runs, and the
    // new folder stays in memory.
    co_await saveFolders();
    ensureFolderSync();
    _controller.requestRebuild();
}

QCoro::Task<> FolderRepository::renameFolder(QString id, QString name)
{
    try {
        FolderList folders = currentFolders();
        const auto it = std::find_if(folders.begin(), folders.end(),
                                     [&id](const Folder &f) { return f.id == id; });
        // An unknown id changes nothing and saves nothing.
        if (it == folders.end())
            co_return;
        Folder renamed;
        renamed.id = id;
        renamed.name = name;
        renamed.armyListIds = it->listIds();
        logRosterDebug(QStringLiteral("Renaming folder - preserved armyListIds: ") +
                       joined(it->listIds()));
        *it = std::move(renamed);
        setFolders(std::move(folders));
        co_await saveFolders();
        ensureFolderSync();
        // After saving, the folder list is reloaded, starting from the file just written.
        co_await loadFolders();
        _controller.requestRebuild();
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("Error renaming folder: ") + errorText(error));
        throw;
    }
}

QCoro::Task<> FolderRepository::deleteFolder(QString id)
{
    // The sync service learns of the deletion before the folder leaves the local list.
    if (ListSyncFolders *sync = Services::tryFind<ListSyncFolders>())
        co_await sync->handleFolderDeletion(id);
    FolderList folders = currentFolders();
    // An unknown id removes nothing, yet the list is still saved and synced.
    std::erase_if(folders, [&id](const Folder &f) { return f.id == id; });
    setFolders(std::move(folders));
    co_await saveFolders();
    ensureFolderSync();
    _controller.requestRebuild();
}

// folder is a copy, so its new id list reaches the stored list only through the lookup by id
// below.
QCoro::Task<> FolderRepository::moveArmyListToFolder(ArmyListMetadata list, Folder folder)
{
    try {
        if (!folder.armyListIds)
            folder.armyListIds.emplace();
        // A list that is already in the folder skips the save and the sync but still requests a
        // rebuild.
        if (folder.armyListIds->contains(list.id)) {
            logRosterDebug(QStringLiteral("List already in folder, skipping"));
        } else {
            folder.armyListIds->append(list.id);
            FolderList folders = currentFolders();
            const auto it = std::find_if(folders.begin(), folders.end(),
                                         [&folder](const Folder &f) { return f.id == folder.id; });
            if (it == folders.end()) {
                LoggingService::warning(QStringLiteral("Folder not found in folders list!"));
            } else {
                *it = folder;
                setFolders(std::move(folders));
            }
            // Also runs when the folder was not found, saving the unchanged list.
            co_await saveFolders();
            ensureFolderSync();
        }
        _controller.requestRebuild();
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("Error moving army list to folder: ") +
                              errorText(error));
        throw;
    }
}

QCoro::Task<> FolderRepository::removeArmyListFromFolder(QString listId, QString folderId)
{
    try {
        logRosterDebug(QStringLiteral("Removing list ") + listId + QStringLiteral(" from folder ") +
                       folderId);
        FolderList folders = currentFolders();
        const auto it = std::find_if(folders.begin(), folders.end(),
                                     [&folderId](const Folder &f) { return f.id == folderId; });
        // A missing folder is logged, and the unchanged list is still saved and synced.
        if (it == folders.end()) {
            LoggingService::error(QStringLiteral("ERROR: Folder not found with ID ") + folderId);
        } else {
            it->removeArmyListId(listId);
            setFolders(std::move(folders));
        }
        co_await saveFolders();
        ensureFolderSync();
        // Both refreshes run only after the save and sync calls returned.
        _folders.refresh();
        _controller.armyListMetadata().refresh();
        logRosterDebug(QStringLiteral("Removed list ") + listId + QStringLiteral(" from folder ") +
                       folderId);
    } catch (const std::exception &error) {
        // Errors are logged and not rethrown, unlike the other edits, which let errors reach the
        // caller.
        LoggingService::error(QStringLiteral("ERROR in removeArmyListFromFolder: ") +
                              errorText(error));
    }
}

void FolderRepository::ensureFolderSync()
{
    // Without a sync service this does nothing; after saveFolders has already triggered a sync,
    // this triggers a second one.
    if (ListSyncFolders *sync = _controller.listSyncService()) {
        sync->triggerFolderSync();
        LoggingService::info(QStringLiteral("Folder sync triggered for modification"));
    }
}

} // namespace kestrine
