/*
 * Provides AppController's folder operations, the All Lists sort preferences and the set of public
 * list ids with their captions. Folder calls are passed straight to folderRepo(). Sort preferences
 * are read as reactive values from PreferenceStore, and the sort key is checked against a fixed
 * set before it is stored. Public ids and captions are held in publicListIds and
 * publicListCaptions. They are filled once from SecureStorageService and written back after each
 * edit. An edit made before a load has succeeded starts from whatever publicListIds already holds,
 * and its save writes that value over storage.
 */
#include "app/app_controller.h"

#include "app/app_log.h"

#include "foundation/background_task.h"

#include "foundation/errors.h"
#include "foundation/logging_service.h"
#include "foundation/preference_store.h"
#include "foundation/secure_storage_service.h"
#include "foundation/services.h"

namespace kestrine {

namespace {

// The accepted All Lists sort keys. The function-local static is built on the first call and
// shared by every later call.
const QStringList &sortValues()
{
    static const QStringList values{
        QStringLiteral("name"),     QStringLiteral("detachment"),   QStringLiteral("faction"),
        QStringLiteral("force"),    QStringLiteral("gameSystem"),   QStringLiteral("lastModified"),
        QStringLiteral("points"),
    };
    return values;
}

} // namespace

QCoro::Task<> AppController::loadFolders()
{
    co_await folderRepo().loadFolders();
}

QCoro::Task<> AppController::saveFolders(bool updateTimestamp)
{
    co_await folderRepo().saveFolders(updateTimestamp);
}

QCoro::Task<> AppController::addFolder(QString name)
{
    co_await folderRepo().addFolder(name);
}

QCoro::Task<> AppController::renameFolder(QString folderId, QString name)
{
    co_await folderRepo().renameFolder(folderId, name);
}

QCoro::Task<> AppController::deleteFolder(QString folderId)
{
    co_await folderRepo().deleteFolder(folderId);
}

QCoro::Task<> AppController::moveArmyListToFolder(ArmyListMetadata row, Folder folder)
{
    co_await folderRepo().moveArmyListToFolder(row, folder);
}

QCoro::Task<> AppController::removeArmyListFromFolder(QString listId, QString folderId)
{
    co_await folderRepo().removeArmyListFromFolder(listId, folderId);
}

void AppController::triggerFolderSync()
{
    folderRepo().ensureFolderSync();
}

Rx<bool> AppController::showFactionFolders()
{
    return PreferenceStore::to().boolRx(Prefs::showFactionFolders);
}

Rx<QString> AppController::allListsSortBy()
{
    return PreferenceStore::to().stringRx(Prefs::allListsSortBy);
}

Rx<bool> AppController::allListsSortAscending()
{
    return PreferenceStore::to().boolRx(Prefs::allListsSortAscending);
}

QCoro::Task<> AppController::setAllListsSortBy(QString value)
{
    // A key outside sortValues(), such as "date", only logs a warning, so the stored preference
    // keeps its previous value.
    if (!sortValues().contains(value)) {
        LoggingService::warning(QStringLiteral("Invalid All Lists sort preference: ") + value);
        co_return;
    }
    logDebug(QStringLiteral("Setting All Lists sort preference to: ") + value);
    co_await PreferenceStore::to().set(Prefs::allListsSortBy, value);
}

QCoro::Task<> AppController::setAllListsSortAscending(bool value)
{
    co_await PreferenceStore::to().set(Prefs::allListsSortAscending, value);
}

QCoro::Task<> AppController::ensurePublicListIdsLoaded()
{
    // The flag is set only after both reads succeed, so a failed load is tried again on the next
    // call.
    if (_publicListIdsLoaded)
        co_return;
    try {
        auto *storage = Services::tryFind<SecureStorageService>();
        // A missing service is thrown so it goes through the same logging path as a storage
        // failure.
        if (!storage)
            throw StateError(QStringLiteral("Secure storage is not registered"));
        const QStringList ids = co_await storage->getPublicProfileListIds();
        const QMap<QString, QString> captions = co_await storage->getPublicProfileListCaptions();
        // Both values are assigned only after both awaits return, so a caption read failure leaves
        // the ids untouched as well.
        publicListIds.setValue(ids);
        publicListCaptions.setValue(captions);
        _publicListIdsLoaded = true;
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("Failed to load public list ids"), errorText(error));
    }
}

void AppController::togglePublicListId(const QString &listId)
{
    QStringList ids = publicListIds.value();
    // Removing an id also drops its caption, and both stores are saved. Adding an id saves only
    // the ids, because no caption exists yet. The saves run in the background and log their own
    // errors.
    if (ids.contains(listId)) {
        ids.removeAll(listId);
        QMap<QString, QString> captions = publicListCaptions.value();
        captions.remove(listId);
        publicListIds.setValue(ids);
        publicListCaptions.setValue(captions);
        startInBackground(savePublicListIds(), QStringLiteral("AppController"));
        startInBackground(savePublicListCaptions(), QStringLiteral("AppController"));
        return;
    }
    ids.append(listId);
    publicListIds.setValue(ids);
    startInBackground(savePublicListIds(), QStringLiteral("AppController"));
}

QCoro::Task<> AppController::addPublicListWithCaption(QString listId, QString caption)
{
    QStringList ids = publicListIds.value();
    // Adding is skipped for an id already present, so a repeat call only replaces the caption.
    if (!ids.contains(listId)) {
        ids.append(listId);
        publicListIds.setValue(ids);
        startInBackground(savePublicListIds(), QStringLiteral("AppController"));
    }
    QMap<QString, QString> captions = publicListCaptions.value();
    captions.insert(listId, caption.trimmed());
    publicListCaptions.setValue(captions);
    // Only the caption save is awaited. The id save started above runs in the background.
    co_await savePublicListCaptions();
}

QCoro::Task<> AppController::savePublicListIds()
{
    try {
        auto *storage = Services::tryFind<SecureStorageService>();
        if (!storage)
            throw StateError(QStringLiteral("Secure storage is not registered"));
        // The ids are read when the save runs, so it writes the latest value rather than the value
        // at the time of the call.
        const QStringList ids = publicListIds.value();
        co_await storage->setPublicProfileListIds(ids);
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("Failed to save public list ids"), errorText(error));
    }
}

QCoro::Task<> AppController::savePublicListCaptions()
{
    try {
        auto *storage = Services::tryFind<SecureStorageService>();
        if (!storage)
            throw StateError(QStringLiteral("Secure storage is not registered"));
        const QMap<QString, QString> captions = publicListCaptions.value();
        co_await storage->setPublicProfileListCaptions(captions);
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("Failed to save public list captions"), errorText(error));
    }
}

} // namespace kestrine
