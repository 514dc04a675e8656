#pragma once

#include "cloud/delta_sync_state.h"
#include "foundation/json.h"
#include "foundation/timestamp.h"

#include <QHash>
#include <QObject>
#include <QStringList>

#include <functional>
#include <optional>

namespace kestrine {

class ClockTimer;

// What every synced-record store keeps beside its records: tombstones in the order they were
// made, the delta cursor, the owning account, the store file and the sync timers.
class SyncedRecordStoreBase
{
public:
    static constexpr std::chrono::seconds kStartDelay{3};
    static constexpr std::chrono::seconds kPeriod{300};
    static constexpr std::chrono::seconds kOnlineCheckLimit{5};
    // Tombstones older than this are dropped once a full pull shows the server lacks the record.
    static constexpr std::int64_t kTombstoneLifetimeSeconds = 8'380'800;

    using OnlineCheck = std::function<QCoro::Task<bool>()>;

    SyncedRecordStoreBase();
    virtual ~SyncedRecordStoreBase();
    SyncedRecordStoreBase(const SyncedRecordStoreBase &) = delete;
    SyncedRecordStoreBase &operator=(const SyncedRecordStoreBase &) = delete;

    DeltaSyncState deltaState;
    std::optional<QString> ownerUid;

    [[nodiscard]] bool isTombstoned(const QString &id) const { return _deletedAt.contains(id); }
    [[nodiscard]] std::optional<Timestamp> deletedAt(const QString &id) const;
    [[nodiscard]] const QStringList &tombstoneOrder() const { return _tombstoneOrder; }
    void setOnlineCheck(OnlineCheck check) { _onlineCheck = std::move(check); }
    // Cancels the periodic sync.
    void onClose();

protected:
    [[nodiscard]] virtual QString storeFolder() const = 0;
    [[nodiscard]] virtual QString logName() const = 0;
    virtual QCoro::Task<> syncPass() = 0;

    void setTombstone(const QString &id, Timestamp when);
    bool removeTombstone(const QString &id);
    void clearTombstones();
    // Starts the sync 3 seconds from now and every 300 seconds.
    void startTimers();
    QCoro::Task<bool> isOnline();
    QCoro::Task<QString> storeFilePath();
    // The store file's object, or none when it is missing; throws on unreadable files.
    QCoro::Task<std::optional<Json>> readStoreFile();
    // Reads tombstones and owner from the store file's object.
    void readBookkeeping(const Json &document);
    // Writes the records and the bookkeeping atomically; failures are logged.
    QCoro::Task<> writeStoreFile(Json records);
    [[nodiscard]] QObject *context() { return &_context; }

private:
    QHash<QString, Timestamp> _deletedAt;
    QStringList _tombstoneOrder;
    OnlineCheck _onlineCheck;
    std::unique_ptr<ClockTimer> _startTimer;
    std::unique_ptr<ClockTimer> _periodicTimer;
    QObject _context;
};

} // namespace kestrine
