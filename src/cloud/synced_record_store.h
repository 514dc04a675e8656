/*
 * Generic local store for records owned by the signed-in account and mirrored on the server.
 * Records live in an unsorted vector with an id-to-position index. Each local change re-sorts a
 * copy into the observable records, writes the file and pushes in the background. Deletions leave
 * timestamped tombstones so a server copy cannot bring a record back. sync() checks connectivity
 * and the uid, clears the store on account change, then reconciles the server answer by newer
 * updatedAt. Failed pushes are recorded in deltaState so later delta answers retry them.
 */
#pragma once

#include "app/app_services.h"
#include "cloud/synced_record_store_base.h"
#include "foundation/background_task.h"
#include "foundation/errors.h"
#include "foundation/logging_service.h"
#include "foundation/rx.h"
#include "foundation/services.h"

#include <QList>
#include <QSet>

#include <algorithm>
#include <concepts>
#include <optional>
#include <vector>

namespace kestrine {

// A record that belongs to the signed-in account and is mirrored on the server.
template <typename R>
concept SyncedRecord = std::equality_comparable<R> && requires(const R &record) {
    { record.id() } -> std::convertible_to<QString>;
    { record.updatedAt() } -> std::convertible_to<Timestamp>;
    { record.toJson() } -> std::convertible_to<Json>;
};

// One server answer: all records or only those changed since the cursor.
template <SyncedRecord R> struct RemoteRecords
{
    QList<R> records;
    // A delta answer holds only changes since the cursor, so a record's absence from it says
    // nothing about whether the server still has it.
    QStringList deletedIds;
    std::optional<QString> serverTime;
    bool delta = false;
};

// The local store of one kind of synced record: one JSON file, an observable sorted list,
// tombstones for deletions, a push of every local change and a pull merged by newer updatedAt.
template <SyncedRecord R> class SyncedRecordStore : public SyncedRecordStoreBase
{
public:
    // Sorted copy of the records by compare, rebuilt by refresh after each change; _records itself
    // keeps insertion order.
    Rx<QList<R>> records;

    [[nodiscard]] std::optional<R> byId(const QString &id) const
    {
        const auto it = _index.constFind(id);
        if (it == _index.constEnd())
            return std::nullopt;
        return _records[*it];
    }
    [[nodiscard]] std::size_t size() const { return _records.size(); }

    // Adding removes any tombstone and pending failed delete for the id, so a record re-added
    // after a delete comes back and its old delete is not retried.
    QCoro::Task<> addRecord(R record)
    {
        const QString id = record.id();
        store(std::move(record));
        removeTombstone(id);
        deltaState.failedDeletes.remove(id);
        refresh();
        co_await persist();
        startPush(id);
    }

    QCoro::Task<> updateRecord(R record)
    {
        const QString id = record.id();
        // Updates to tombstoned ids are dropped, so an update that arrives after a delete does not
        // revive the record.
        if (isTombstoned(id))
            co_return;
        store(std::move(record));
        refresh();
        co_await persist();
        startPush(id);
    }

    QCoro::Task<> deleteRecord(QString id)
    {
        // The tombstone is stamped with the current UTC time, which reconcile later uses to expire
        // it.
        erase(id);
        setTombstone(id, Timestamp::now(Timestamp::Zone::Utc));
        refresh();
        co_await persist();
        startInBackground(pushDelete(id), logName());
    }

    QCoro::Task<> clearLocalStore()
    {
        _records.clear();
        _index.clear();
        clearTombstones();
        deltaState.reset();
        // Dropping ownerUid lets the next sync adopt whichever account is signed in without
        // clearing again.
        ownerUid.reset();
        clearExtras();
        refresh();
        co_await persist();
    }

    QCoro::Task<> sync()
    {
        const bool online = co_await isOnline();
        if (!online)
            co_return;
        auto *account = Services::tryFind<FirebaseRestService>();
        if (!account)
            co_return;
        const std::optional<QString> uid = co_await account->getCurrentUserId();
        if (!uid)
            co_return;
        // A store with no owner adopts the uid without clearing. Either way the cursor is reset,
        // so the next fetch is a full list.
        if (ownerUid != uid) {
            if (ownerUid) {
                LoggingService::info(logName()
                                     + QStringLiteral(": signed-in account changed, clearing local "
                                                      "store"));
                co_await clearLocalStore();
            }
            deltaState.reset();
            ownerUid = uid;
            co_await persist();
        }
        // The extras task is awaited only after reconcile, and also when getAll gave no answer.
        QCoro::Task<> extras = syncExtras();
        const std::optional<QString> since = deltaState.since();
        const std::optional<RemoteRecords<R>> answer = co_await remoteGetAll(since);
        if (answer)
            co_await reconcile(*answer);
        co_await std::move(extras);
    }

    QCoro::Task<> reconcile(RemoteRecords<R> remote)
    {
        const Timestamp now = Timestamp::now(Timestamp::Zone::Utc);
        bool changed = false;
        // Server deletions remove the local copy and tombstone it. An existing tombstone keeps its
        // original time, and recorded failures for the id are dropped.
        const QSet<QString> serverDeleted(remote.deletedIds.cbegin(), remote.deletedIds.cend());
        for (const QString &id : remote.deletedIds) {
            changed = erase(id) || changed;
            if (!isTombstoned(id)) {
                setTombstone(id, now);
                changed = true;
            }
            deltaState.failedUpserts.remove(id);
            deltaState.failedDeletes.remove(id);
        }
        QHash<QString, Timestamp> serverTimes;
        for (const R &record : remote.records)
            serverTimes.insert(record.id(), record.updatedAt());
        // A server record replaces the local one only when its updatedAt is strictly newer in
        // microseconds; on equal times the local copy stays. Tombstoned ids are skipped, so a
        // local delete wins.
        for (const R &record : remote.records) {
            const QString id = record.id();
            if (isTombstoned(id))
                continue;
            const std::optional<R> local = byId(id);
            if (!local || local->updatedAt().microsSinceEpoch() < record.updatedAt().microsSinceEpoch()) {
                store(record);
                changed = true;
            }
        }
        // Iterates a copy of _records. A local record is pushed when the server holds an older
        // version, for example local time 10 against server time 5. When the server lacks the
        // record, it is pushed on a full answer, but on a delta answer only if an earlier upsert
        // failed.
        for (const R &local : std::vector<R>(_records)) {
            const QString id = local.id();
            if (serverDeleted.contains(id))
                continue;
            const auto server = serverTimes.constFind(id);
            const bool push = server != serverTimes.constEnd()
                                  ? server->microsSinceEpoch() < local.updatedAt().microsSinceEpoch()
                                  : (!remote.delta || deltaState.failedUpserts.contains(id));
            if (push)
                startPush(id);
        }
        // A delta answer only retries deletes that failed. On a full answer, a tombstone older
        // than the lifetime whose id the server no longer lists is dropped; every other tombstone
        // has its delete sent again.
        for (const QString &id : QStringList(tombstoneOrder())) {
            if (serverDeleted.contains(id))
                continue;
            if (remote.delta) {
                if (deltaState.failedDeletes.contains(id))
                    startInBackground(pushDelete(id), logName());
                continue;
            }
            const Timestamp deleted = *deletedAt(id);
            // The lifetime in seconds is scaled by 1,000,000 to compare with the microsecond
            // difference.
            const bool old = now.microsSinceEpoch() - deleted.microsSinceEpoch()
                             > kTombstoneLifetimeSeconds * 1'000'000;
            if (!serverTimes.contains(id) && old) {
                removeTombstone(id);
                deltaState.failedUpserts.remove(id);
                deltaState.failedDeletes.remove(id);
                changed = true;
            } else {
                startInBackground(pushDelete(id), logName());
            }
        }
        // The cursor advances only after the whole answer has been applied.
        deltaState.recordResponse(remote.delta, remote.serverTime);
        // Only local changes trigger a rewrite; pushes started above do not set changed.
        if (changed) {
            refresh();
            co_await persist();
        }
    }

    // Loads the file, then syncs 3 seconds later and every 300 seconds.
    QCoro::Task<> onInit()
    {
        // The file is loaded before the timers start, so the first sync merges into the stored
        // records.
        co_await load();
        startTimers();
    }

    QCoro::Task<> load()
    {
        try {
            const std::optional<Json> document = co_await readStoreFile();
            // A missing or non-object file leaves the store empty, and entries that fail to decode
            // are skipped. Any exception is logged, and refresh still publishes what was loaded.
            if (document && document->is_object()) {
                if (document->contains("records") && (*document)["records"].is_array()) {
                    for (const Json &value : (*document)["records"]) {
                        if (std::optional<R> record = decodeRecord(value))
                            store(std::move(*record));
                    }
                }
                readBookkeeping(*document);
            }
        } catch (const std::exception &error) {
            LoggingService::error(logName() + QStringLiteral(": load failed: ") + errorText(error));
        }
        refresh();
    }

protected:
    // Returns nullopt for an entry that should be skipped.
    [[nodiscard]] virtual std::optional<R> decodeRecord(const Json &value) const = 0;
    // True when a sorts before b in records.
    [[nodiscard]] virtual bool compare(const R &a, const R &b) const = 0;
    virtual QCoro::Task<std::optional<RemoteRecords<R>>> remoteGetAll(std::optional<QString> since) = 0;
    virtual QCoro::Task<bool> remoteUpsert(R record) = 0;
    virtual QCoro::Task<bool> remoteDelete(QString id) = 0;
    virtual QCoro::Task<> syncExtras() { co_return; }
    virtual void clearExtras() {}

    // Lets the base class run a sync without knowing the record type.
    QCoro::Task<> syncPass() override { return sync(); }

private:
    // An existing id is replaced in place and keeps its position; a new id is appended and indexed
    // at the end.
    void store(R record)
    {
        const QString id = record.id();
        const auto it = _index.constFind(id);
        if (it != _index.constEnd()) {
            _records[*it] = std::move(record);
            return;
        }
        _index.insert(id, _records.size());
        _records.push_back(std::move(record));
    }

    // Every index after the erased position shifts down by one. For example, erasing position 1 of
    // 4 re-indexes the old positions 2 and 3 as 1 and 2.
    bool erase(const QString &id)
    {
        const auto it = _index.constFind(id);
        if (it == _index.constEnd())
            return false;
        const std::size_t position = *it;
        _records.erase(_records.begin() + static_cast<std::ptrdiff_t>(position));
        _index.remove(id);
        for (std::size_t i = position; i < _records.size(); ++i)
            _index[_records[i].id()] = i;
        return true;
    }

    void refresh()
    {
        QList<R> sorted(_records.cbegin(), _records.cend());
        std::stable_sort(sorted.begin(), sorted.end(),
                         [this](const R &a, const R &b) { return compare(a, b); });
        records.setValue(std::move(sorted));
    }

    // Only the record list is built here; bookkeeping such as tombstones and the owner is left to
    // writeStoreFile.
    QCoro::Task<> persist()
    {
        Json list = Json::array();
        for (const R &record : _records)
            list.push_back(record.toJson());
        co_await writeStoreFile(std::move(list));
    }

    // Pushes the currently stored copy, and does nothing once the id is gone.
    void startPush(const QString &id)
    {
        if (std::optional<R> record = byId(id))
            startInBackground(pushRecord(std::move(*record)), logName());
    }

    QCoro::Task<> pushRecord(R record)
    {
        const QString id = record.id();
        const bool online = co_await isOnline();
        if (!online) {
            // Offline counts as a failed upsert, so the next delta reconcile pushes the record
            // again.
            deltaState.failedUpserts.insert(id);
            co_return;
        }
        const bool ok = co_await remoteUpsert(std::move(record));
        deltaState.upsertResult(id, ok);
    }

    QCoro::Task<> pushDelete(QString id)
    {
        const bool online = co_await isOnline();
        if (!online) {
            // Offline counts as a failed delete, so the next delta reconcile retries it.
            deltaState.deleteResult(id, false);
            co_return;
        }
        const bool ok = co_await remoteDelete(id);
        deltaState.deleteResult(id, ok);
    }

    std::vector<R> _records;
    QHash<QString, std::size_t> _index;
};

} // namespace kestrine
