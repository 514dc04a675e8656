/*
 * Base of every synced-record store: it keeps tombstones in a hash of deletion times plus a list
 * in creation order, starts the sync passes on timers and reads and writes the store file.
 * Subclasses name the folder and log source and supply the sync pass. The hash and the list must
 * always hold the same ids, so tombstones change only through setTombstone, removeTombstone and
 * clearTombstones. The store file holds "records", "deletedIds", "deletedAt" and an optional
 * "ownerUid". writeStoreFile produces that layout, and readBookkeeping reads back everything
 * except the records.
 */
#include "cloud/synced_record_store_base.h"

#include "app/time_limit.h"
#include "foundation/background_task.h"
#include "foundation/connectivity_utils.h"
#include "foundation/errors.h"
#include "foundation/logging_service.h"
#include "foundation/storage_core.h"

#include <QDir>
#include <QFile>

namespace kestrine {

SyncedRecordStoreBase::SyncedRecordStoreBase()
    : _startTimer(std::make_unique<ClockTimer>())
    , _periodicTimer(std::make_unique<ClockTimer>())
{
}

SyncedRecordStoreBase::~SyncedRecordStoreBase() = default;

std::optional<Timestamp> SyncedRecordStoreBase::deletedAt(const QString &id) const
{
    // constFind lets a missing id give none instead of a default Timestamp.
    const auto it = _deletedAt.constFind(id);
    if (it == _deletedAt.constEnd())
        return std::nullopt;
    return *it;
}

void SyncedRecordStoreBase::setTombstone(const QString &id, Timestamp when)
{
    // Setting a tombstone that already exists only updates its time in UTC; the id keeps its first
    // place in the order.
    if (!_deletedAt.contains(id))
        _tombstoneOrder.append(id);
    _deletedAt.insert(id, when.toUtc());
}

bool SyncedRecordStoreBase::removeTombstone(const QString &id)
{
    // An unknown id returns false and leaves the order list untouched.
    if (!_deletedAt.remove(id))
        return false;
    _tombstoneOrder.removeOne(id);
    return true;
}

void SyncedRecordStoreBase::clearTombstones()
{
    _deletedAt.clear();
    _tombstoneOrder.clear();
}

void SyncedRecordStoreBase::startTimers()
{
    const QString source = logName();
    // Both callbacks capture the log name once and run the pass through startInBackground tied to
    // _context. Per the header, the first pass comes after kStartDelay and the repeating one every
    // kPeriod.
    _startTimer->start(kStartDelay, &_context, [this, source] {
        startInBackground(syncPass(), source);
    });
    _periodicTimer->start(kPeriod, &_context, [this, source] {
        startInBackground(syncPass(), source);
    }, true);
}

void SyncedRecordStoreBase::onClose()
{
    _periodicTimer->stop();
}

QCoro::Task<bool> SyncedRecordStoreBase::isOnline()
{
    try {
        // An injected check replaces the connectivity probe entirely and has no time limit. Its
        // exceptions are caught below and count as offline.
        if (_onlineCheck) {
            const bool online = co_await _onlineCheck();
            co_return online;
        }
        auto check = ConnectivityUtils::isOnline();
        const std::optional<bool> online =
            co_await withinTimeLimit(std::move(check), kOnlineCheckLimit, &_context);
        co_return online.value_or(false);
    } catch (const std::exception &) {
        co_return false;
    }
}

QCoro::Task<QString> SyncedRecordStoreBase::storeFilePath()
{
    const QString root = co_await getAppDataDirectory();
    const QString folder = QDir(root).filePath(storeFolder());
    // The folder is created on every call, so a first write finds it present. The mkpath result is
    // ignored.
    QDir().mkpath(folder);
    co_return QDir(folder).filePath(QStringLiteral("index.json"));
}

QCoro::Task<std::optional<Json>> SyncedRecordStoreBase::readStoreFile()
{
    const QString path = co_await storeFilePath();
    QFile file(path);
    // A missing file is not an error: it means no saved state, and the caller gets none.
    if (!file.exists())
        co_return std::nullopt;
    if (!file.open(QIODevice::ReadOnly))
        throw IoError(QStringLiteral("Cannot read ") + path + QStringLiteral(": ")
                      + file.errorString());
    co_return parseJson(file.readAll());
}

void SyncedRecordStoreBase::readBookkeeping(const Json &document)
{
    if (document.contains("deletedAt") && document["deletedAt"].is_object()) {
        const Json &times = document["deletedAt"];
        for (auto it = times.begin(); it != times.end(); ++it) {
            // Non-string values are turned into compact JSON text and then parsed as ISO times.
            // Entries that do not parse are skipped.
            const QString text = it.value().is_string() ? it.value().get<QString>()
                                                        : dumpCompact(it.value());
            if (const std::optional<Timestamp> time = Timestamp::parseIso(text))
                setTombstone(QString::fromStdString(it.key()), *time);
        }
    }
    // Ids listed only in "deletedIds" get a tombstone at time zero. Ids that already have a time
    // from "deletedAt" keep it, because that object is read first.
    if (document.contains("deletedIds") && document["deletedIds"].is_array()) {
        for (const Json &id : document["deletedIds"]) {
            const QString text = id.is_string() ? id.get<QString>() : dumpCompact(id);
            if (!isTombstoned(text))
                setTombstone(text, Timestamp::utc(Micros(0)));
        }
    }
    // An empty or non-string owner leaves ownerUid as it was.
    if (document.contains("ownerUid") && document["ownerUid"].is_string()
        && !document["ownerUid"].get<QString>().isEmpty())
        ownerUid = document["ownerUid"].get<QString>();
}

QCoro::Task<> SyncedRecordStoreBase::writeStoreFile(Json records)
{
    try {
        Json document = Json::object();
        document["records"] = std::move(records);
        Json ids = Json::array();
        Json times = Json::object();
        // Both "deletedIds" and "deletedAt" are built from _tombstoneOrder, so each id appears in
        // both and the ids list keeps creation order.
        for (const QString &id : _tombstoneOrder) {
            ids.push_back(id);
            times[id.toStdString()] = _deletedAt.value(id).toUtc().toIsoString();
        }
        document["deletedIds"] = std::move(ids);
        document["deletedAt"] = std::move(times);
        // No owner means no "ownerUid" key, not a null one.
        if (ownerUid)
            document["ownerUid"] = *ownerUid;
        const QString path = co_await storeFilePath();
        co_await writeBytesAtomic(path, dumpCompactUtf8(document));
    } catch (const std::exception &error) {
        // Failures are only logged and never rethrown, so the caller's sync continues after a
        // failed save.
        LoggingService::error(logName() + QStringLiteral(": persist failed: ") + errorText(error));
    }
}

} // namespace kestrine
