/*
 * Handles the on-disk side of list sync: the lists directory, reading and writing roster files,
 * the editor's open-list marks, and the record keys for list versions, times, pending and deleted
 * ids. Corrupt files are handled here too. buildListUploadData turns a roster file into upload
 * data. When the text is unusable, cleanUpCorruptListFile asks recoverCorruptList for the server
 * copy and moves the file aside as .corrupt only when the server has no usable copy.
 * recoverCorruptLists runs that recovery for a batch, then saves the changed times and versions
 * and asks the host to reload its lists. Each save writes a RecordPatch and logs, rather than
 * throws, its errors.
 */
#include "cloud/cloud_list_sync.h"

#include "cloud/list_sync_host.h"
#include "cloud/list_sync_api_client.h"
#include "cloud/roster_payload.h"
#include "cloud/list_sync_log.h"
#include "foundation/logging_service.h"
#include "foundation/secure_storage_service.h"
#include "foundation/storage_core.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace kestrine {

namespace {

// The file's text when it reads as strict UTF-8.
std::optional<QString> readUtf8File(const QString &path)
{
    // A file that cannot be opened gives none.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    // The stateless decoder reports any invalid byte through hasError, so a file with a bad
    // sequence gives none instead of text with replacement characters; an empty file gives an
    // empty string.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// The order follows QSet iteration, which is unspecified, so the same ids may be saved in a
// different order each time.
Json idArray(const QSet<QString> &ids)
{
    Json array = Json::array();
    for (const QString &id : ids)
        array.push_back(id);
    return array;
}

} // namespace

bool CloudListSync::acceptListId(const QString &listId)
{
    if (isSafePathSegment(listId))
        return true;
    LoggingService::warning(QStringLiteral("[ListSync] Skipping list with unsafe id: ") + listId);
    return false;
}

QCoro::Task<QString> CloudListSync::listsDirectory()
{
    QString root;
    // A dataDirectory in the environment replaces the application data directory; both get the
    // army_lists subdirectory.
    if (_environment.dataDirectory)
        root = co_await _environment.dataDirectory();
    else
        root = co_await getAppDataDirectory();
    co_return root + QStringLiteral("/army_lists");
}

QCoro::Task<std::optional<QString>> CloudListSync::getLocalListFile(QString listId)
{
    std::optional<QString> found;
    try {
        // An id that cannot be a path segment gives none silently, without the warning
        // acceptListId would log.
        if (!isSafePathSegment(listId))
            co_return found;
        const QString directory = co_await listsDirectory();
        const QString path = directory + QLatin1Char('/') + listId + QStringLiteral(".xml");
        // Only a regular file counts; a directory with that name gives none.
        if (QFileInfo(path).isFile())
            found = path;
    } catch (const std::exception &error) {
        LoggingService::warning(QStringLiteral("[ListSync] Could not look up the file of ") + listId + QStringLiteral(": ")
                                + errorText(error));
    }
    co_return found;
}

QCoro::Task<QStringList> CloudListSync::getLocalListIds()
{
    QStringList ids;
    try {
        const QString directory = co_await listsDirectory();
        const QDir dir(directory);
        // A missing directory means no local lists, not an error.
        if (!dir.exists())
            co_return ids;
        const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::NoSort);
        for (const QFileInfo &entry : entries) {
            const QString name = entry.fileName();
            // Only names ending in .xml count, matched case-sensitively, so moved-aside files such
            // as abc.xml.corrupt are left out. abc.xml gives the id abc; a bare .xml gives an
            // empty id, which is skipped. The ids are not checked with acceptListId here.
            if (!name.endsWith(QStringLiteral(".xml")))
                continue;
            const QString id = name.chopped(4);
            if (!id.isEmpty())
                ids.append(id);
        }
    } catch (const std::exception &error) {
        LoggingService::warning(QStringLiteral("[ListSync] Could not list the list files: ") + errorText(error));
    }
    co_return ids;
}

QCoro::Task<bool> CloudListSync::writeLocalListFile(QString listId, QString text)
{
    // The usability check runs first, so _unusablePayloadCount grows even for an id that the next
    // check refuses.
    if (!roster_payload::isUsable(text)) {
        ++_unusablePayloadCount;
        logSyncDebug(QStringLiteral("[ListSync] Refusing an unusable roster text for ") + listId);
        co_return false;
    }
    if (!acceptListId(listId))
        co_return false;
    try {
        const QString directory = co_await listsDirectory();
        QDir().mkpath(directory);
        // The editor check runs after the directory await, so a list opened while that await was
        // pending is still not overwritten; the caller gets false and the file is untouched.
        if (isListBeingEdited(listId)) {
            LoggingService::info(QStringLiteral("[ListSync] %1 is open in the editor; write deferred").arg(listId));
            co_return false;
        }
        const QString path = directory + QLatin1Char('/') + listId + QStringLiteral(".xml");
        // True only once writeStringAtomic returned without throwing; any exception gives false.
        co_await writeStringAtomic(path, text);
        co_return true;
    } catch (const std::exception &error) {
        LoggingService::warning(QStringLiteral("[ListSync] Could not write ") + listId + QStringLiteral(": ") + errorText(error));
    }
    co_return false;
}

// --- Editor marks -----------------------------------------------------------------------------

void CloudListSync::markListBeingEdited(const QString &listId)
{
    // Marks form a set, so marking a list twice and unmarking it once clears the mark.
    _listsBeingEdited.insert(listId);
}

void CloudListSync::unmarkListBeingEdited(const QString &listId)
{
    _listsBeingEdited.remove(listId);
    // A list still in the pending set when the editor releases it goes to
    // triggerListSyncOnModification at once.
    if (_pendingSyncs.value().contains(listId)) {
        LoggingService::info(QStringLiteral("[ListSync] %1 closed with pending changes; syncing it").arg(listId));
        triggerListSyncOnModification(listId);
    }
}

bool CloudListSync::isListBeingEdited(const QString &listId) const
{
    return _listsBeingEdited.contains(listId);
}

// --- The list side of the record ------------------------------------------------------------

QCoro::Task<> CloudListSync::saveListsOccState()
{
    // Versions, dirty marks, rejected versions and queued uploads go in one patch, each key
    // replacing its stored value whole.
    try {
        RecordPatch patch;
        Json versions = Json::object();
        for (auto it = _lastSyncedListVersions.cbegin(); it != _lastSyncedListVersions.cend(); ++it)
            versions[it.key().toStdString()] = *it;
        Json rejected = Json::object();
        for (auto it = _rejectedListVersions.cbegin(); it != _rejectedListVersions.cend(); ++it)
            rejected[it.key().toStdString()] = *it;
        patch.set["lastSyncedListVersions"] = versions;
        patch.set["listsDirty"] = idArray(_listsDirty);
        patch.set["rejectedListVersions"] = rejected;
        patch.set["pendingListUploads"] = _pendingListUploads.toJson();
        co_await writePatch(patch);
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("[ListSync] Error saving list versions: ") + errorText(error));
    }
}

void CloudListSync::startSaveListsOccState()
{
    // For callers that cannot await; saveListsOccState logs its own errors.
    startDetached(saveListsOccState(), QStringLiteral("version state"));
}

QCoro::Task<> CloudListSync::saveLastModifiedTimes()
{
    try {
        RecordPatch patch;
        Json times = Json::object();
        const QMap<QString, Timestamp> &current = _lastModifiedTimes.value();
        // Every entry is written as a UTC ISO string, whatever zone the time was set in.
        for (auto it = current.cbegin(); it != current.cend(); ++it)
            times[it.key().toStdString()] = it->toUtc().toIsoString();
        patch.set["lastModifiedTimes"] = times;
        co_await writePatch(patch);
    } catch (const std::exception &error) {
        LoggingService::warning(QStringLiteral("[ListSync] Error saving modification times: ") + errorText(error));
    }
}

QCoro::Task<> CloudListSync::persistDeletedLists()
{
    try {
        RecordPatch patch;
        // The whole in-memory set replaces the stored array.
        patch.set["deletedLists"] = idArray(_deletedLists.value());
        co_await writePatch(patch);
    } catch (const std::exception &error) {
        LoggingService::warning(QStringLiteral("[ListSync] Error saving deleted lists: ") + errorText(error));
    }
}

QCoro::Task<> CloudListSync::savePendingSyncs()
{
    try {
        logSyncDebug(QStringLiteral("[ListSync] Saving %1 pending syncs").arg(_pendingSyncs.value().size()));
        RecordPatch patch;
        patch.set["pendingSyncs"] = idArray(_pendingSyncs.value());
        co_await writePatch(patch);
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("[ListSync] Error saving pending syncs: ") + errorText(error));
    }
}

QCoro::Task<> CloudListSync::saveModifiedTimestampToSecureStorage(QString listId, Timestamp time)
{
    try {
        RecordPatch patch;
        // Only this list's time goes in, as one entry under the lastModifiedTimes merge key
        // instead of the whole map, while pendingSyncs is set whole.
        patch.mergeKey = QStringLiteral("lastModifiedTimes");
        patch.mergeEntries[listId.toStdString()] = time.toUtc().toIsoString();
        patch.set["pendingSyncs"] = idArray(_pendingSyncs.value());
        co_await writePatch(patch);
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("[ListSync] Error saving the time of %1; it stays in memory until the next save: ")
                                  .arg(listId)
                              + errorText(error));
    }
}

// --- Upload data and corrupt files ----------------------------------------------------------

const ArmyListMetadata *CloudListSync::summaryRow(const QString &listId) const
{
    ListSyncHost *controller = host();
    if (!controller)
        return nullptr;
    // The first row with that id wins; null when there is no host or no such row.
    for (const ArmyListMetadata &row : controller->armyListMetadata().value()) {
        if (row.id == listId)
            return &row;
    }
    return nullptr;
}

QCoro::Task<bool> CloudListSync::isRosterFileCorrupt(QString file)
{
    const std::optional<QString> text = readUtf8File(file);
    // Unreadable, invalid UTF-8 or failing isUsable all count as corrupt.
    co_return !text || !roster_payload::isUsable(*text);
}

QCoro::Task<std::optional<Json>> CloudListSync::buildListUploadData(QString listId, QString file)
{
    std::optional<Json> data;
    const std::optional<QString> text = readUtf8File(file);
    // An unreadable file gives none without any recovery attempt; only a file that reads but is
    // unusable goes to clean-up.
    if (!text) {
        LoggingService::warning(QStringLiteral("[ListSync] Could not read the file of ") + listId);
        co_return data;
    }
    if (!roster_payload::isUsable(*text)) {
        LoggingService::warning(QStringLiteral("[ListSync] %1 is corrupt (empty, truncated or nameless roster)").arg(listId));
        // Whether clean-up restores the file or moves it aside, this upload is skipped and gives
        // none.
        co_await cleanUpCorruptListFile(listId, file);
        co_return data;
    }
    // gameSystemId always comes from the roster text, even when a summary row exists.
    const QString gameSystemId = roster_payload::gameSystemId(*text);
    Json object = Json::object();
    object["id"] = listId;
    // With a summary row, name, system name, points and detachment come from it. Without one, a
    // roster named Unknown List goes up as Unnamed List, with gameSystemName equal to its
    // gameSystemId, 0 points and a null detachment.
    if (const ArmyListMetadata *row = summaryRow(listId)) {
        object["name"] = row->name;
        object["gameSystemId"] = gameSystemId;
        object["gameSystemName"] = row->gameSystemName;
        object["points"] = row->points;
        object["detachment"] = row->detachment ? Json(*row->detachment) : Json(nullptr);
    } else {
        QString name = roster_payload::listName(*text);
        if (name.isEmpty() || name == u"Unknown List") {
            LoggingService::info(QStringLiteral("[ListSync] %1 has no name; uploading it as Unnamed List").arg(listId));
            name = QStringLiteral("Unnamed List");
        }
        object["name"] = name;
        object["gameSystemId"] = gameSystemId;
        object["gameSystemName"] = gameSystemId;
        object["points"] = 0;
        object["detachment"] = nullptr;
    }
    object["rosterData"] = *text;
    // clientModifiedAt is sent only when a local modification time is known for the list.
    const auto time = _lastModifiedTimes.value().constFind(listId);
    if (time != _lastModifiedTimes.value().constEnd())
        object["clientModifiedAt"] = time->toUtc().toIsoString();
    data = std::move(object);
    co_return data;
}

QCoro::Task<std::optional<bool>> CloudListSync::recoverCorruptList(QString listId)
{
    // Starts as none, the deferred result, so every early return without a verdict means try again
    // later.
    std::optional<bool> outcome;
    try {
        // Offline within the limit defers recovery and leaves the file in place.
        const bool online = co_await onlineWithinLimit();
        if (!online) {
            LoggingService::warning(QStringLiteral("[ListSync] Offline; recovery of %1 deferred").arg(listId));
            co_return outcome;
        }
        ListSyncApiClient *client = api();
        if (!client)
            co_return outcome;
        const std::optional<SyncedListDetail> detail = co_await client->getListDetail(listId);
        // No detail or no payload address means the server has nothing to restore from: false,
        // which lets callers quarantine the file.
        if (!detail || !detail->payloadUrl) {
            outcome = false;
            co_return outcome;
        }
        const QString address = *detail->payloadUrl;
        const std::optional<QString> text = co_await client->downloadRosterXml(address);
        // A failed or unusable download is also false, so a bad server copy never replaces the
        // file.
        if (!text || !roster_payload::isUsable(*text)) {
            LoggingService::warning(QStringLiteral("[ListSync] The server copy of %1 is invalid").arg(listId));
            outcome = false;
            co_return outcome;
        }
        const bool written = co_await writeLocalListFile(listId, *text);
        // A refused write, such as a list open in the editor, stays none so recovery is tried
        // again later.
        if (!written)
            co_return outcome;
        // The restored copy becomes the synced base: its server version and times are set in
        // memory only, and the caller saves them.
        if (detail->listVersion)
            _lastSyncedListVersions.insert(listId, *detail->listVersion);
        setTimeFromServer(listId, detail->clientModifiedAt, detail->updatedAt);
        // A list that was marked deleted is taken off that set, which is saved at once.
        if (_deletedLists.value().contains(listId)) {
            QSet<QString> deleted = _deletedLists.value();
            deleted.remove(listId);
            _deletedLists.setValue(deleted);
            co_await persistDeletedLists();
        }
        _modifiedListIds.insert(listId);
        outcome = true;
    } catch (const std::exception &error) {
        LoggingService::warning(QStringLiteral("[ListSync] Recovery of %1 failed: ").arg(listId) + errorText(error));
        // Any exception turns the result back into none, even after the file was written, so the
        // list is retried rather than quarantined.
        outcome.reset();
    }
    co_return outcome;
}

QCoro::Task<> CloudListSync::cleanUpCorruptListFile(QString listId, QString file)
{
    try {
        const std::optional<bool> recovered = co_await recoverCorruptList(listId);
        // None leaves the file for later, true only logs, and false moves the file aside.
        if (!recovered)
            LoggingService::warning(QStringLiteral("[ListSync] Corrupt list %1 left in place; recovery deferred").arg(listId));
        else if (*recovered)
            LoggingService::info(QStringLiteral("[ListSync] Restored corrupt list %1 from the server").arg(listId));
        else
            quarantineCorruptListFile(listId, file);
    } catch (const std::exception &error) {
        LoggingService::warning(QStringLiteral("[ListSync] Clean-up of %1 failed: ").arg(listId) + errorText(error));
    }
}

void CloudListSync::quarantineCorruptListFile(const QString &listId, const QString &file)
{
    if (!acceptListId(listId))
        return;
    // A missing file still lets the id drop out of the pending set below.
    if (QFileInfo::exists(file)) {
        const QString target = file + QStringLiteral(".corrupt");
        // An older .corrupt copy is replaced; if it cannot be removed, or the rename fails, the
        // method returns with the pending set untouched.
        if (QFileInfo::exists(target) && !QFile::remove(target)) {
            LoggingService::warning(QStringLiteral("[ListSync] Could not replace ") + target);
            return;
        }
        if (!QFile::rename(file, target)) {
            LoggingService::warning(QStringLiteral("[ListSync] Could not move %1 aside").arg(listId));
            return;
        }
        LoggingService::warning(QStringLiteral("[ListSync] Moved corrupt list %1 to %2").arg(listId, target));
    }
    // setValue runs only when the id was pending, so no needless change is signalled.
    QSet<QString> pending = _pendingSyncs.value();
    if (pending.remove(listId))
        _pendingSyncs.setValue(pending);
}

QCoro::Task<> CloudListSync::recoverCorruptLists(QStringList listIds)
{
    // An empty list, or a call while a batch is running, returns at once.
    if (listIds.isEmpty() || _recoveringCorruptLists)
        co_return;
    // Keeps this object alive across the awaits in the loop.
    std::shared_ptr<CloudListSync> self = weak_from_this().lock();
    _recoveringCorruptLists = true;
    try {
        int restored = 0;
        for (const QString &id : listIds) {
            // Lists marked deleted are not brought back.
            if (_deletedLists.value().contains(id) || !acceptListId(id))
                continue;
            const std::optional<bool> recovered = co_await recoverCorruptList(id);
            // Deferred lists are skipped and stay as they are.
            if (!recovered)
                continue;
            if (*recovered) {
                ++restored;
                LoggingService::info(QStringLiteral("[ListSync] Restored corrupt list %1").arg(id));
                continue;
            }
            // The path is looked up again because only the id is known here; no file means nothing
            // to move.
            const std::optional<QString> file = co_await getLocalListFile(id);
            if (file)
                quarantineCorruptListFile(id, *file);
        }
        // Restored versions and times are saved once for the batch, then the host reloads its
        // lists; a failed reload is only logged.
        if (restored > 0) {
            co_await saveLastModifiedTimes();
            co_await saveListsOccState();
            if (ListSyncHost *controller = host()) {
                try {
                    co_await controller->loadArmyLists();
                } catch (const std::exception &error) {
                    LoggingService::warning(QStringLiteral("[ListSync] Reload after recovery failed: ") + errorText(error));
                }
            }
        }
    } catch (...) {
        // The guard is cleared on both paths, so a later batch can still run after an exception,
        // which is then passed on to the caller.
        _recoveringCorruptLists = false;
        throw;
    }
    _recoveringCorruptLists = false;
}

} // namespace kestrine
