#pragma once

#include "foundation/json.h"
#include "foundation/pref_entry.h"
#include "foundation/prefs.h"
#include "foundation/rx.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace kestrine {

// The verdict on one server row of a synced preference.
enum class ServerRowAction { adopt, keepLocal };

namespace preference_merge {

// adopt unless the local entry holds a change the server has not seen: a dirty entry that is not
// the one that was sent.
[[nodiscard]] ServerRowAction resolveServerRow(const PrefEntry *local, const PrefEntry *sent);

} // namespace preference_merge

// JSON equality of preference values: plain values by value (1 equals 1.0); maps and lists by
// their compact text, so member order counts and 1 differs from 1.0 inside them.
[[nodiscard]] bool preferenceJsonEqual(const Json &a, const Json &b);

// The application's preferences: registered keys and key families, kept in memory, stamped and
// marked for sync when account-scoped, and written as a whole to preferences/preferences.json
// with at most one write in flight. Reads are synchronous and never fail; a stored value of the
// wrong type reads as the default. All calls come from the UI thread.
class PreferenceStore final : public QObject
{
    Q_OBJECT

public:
    using LegacyImporter = std::function<QCoro::Task<PrefEntryMap>()>;
    using FileLocator = std::function<QCoro::Task<QString>()>;

    // The file-backed store: the preferences file of the application data directory, filled from
    // the older storages when that file is missing or unreadable.
    PreferenceStore();
    PreferenceStore(LegacyImporter legacyImporter, FileLocator fileLocator);
    ~PreferenceStore() override;

    // A store that never reads or writes a file.
    [[nodiscard]] static std::shared_ptr<PreferenceStore> memory();
    // The registered store, or one process-wide memory store when none is registered.
    [[nodiscard]] static PreferenceStore &to();

    // Fills the file-backed store; never fails (problems are logged). Does nothing on a memory
    // store.
    QCoro::Task<PreferenceStore *> load();
    // Closes the observables.
    void close();

    // Registered keys.
    template <typename T> [[nodiscard]] T get(const Pref<T> &pref) const
    {
        return pref.decode(storedOrDefault(pref));
    }
    // Completes when the write holding the change has ended (at once when nothing changed).
    template <typename T> QCoro::Task<> set(const Pref<T> &pref, T value)
    {
        return setJson(pref, Pref<T>::toJson(value));
    }
    QCoro::Task<> setJson(const PrefBase &pref, Json value);
    // An unregistered key is not stored; a warning is logged.
    QCoro::Task<> setByKey(QString key, Json value);

    // One observable per key, created on first request and kept current by the store; assigning
    // to it does not write the store. A key is observed through one kind only.
    [[nodiscard]] Rx<bool> boolRx(const Pref<bool> &pref);
    [[nodiscard]] Rx<QString> stringRx(const Pref<QString> &pref);
    [[nodiscard]] Rx<double> doubleRx(const Pref<double> &pref = Prefs::fontSizeMultiplier);

    // Collections; member ids are the keys without the prefix.
    [[nodiscard]] std::optional<Json> entryOf(const PrefCollection &collection,
                                              const QString &id) const;
    // Id to value of every live member, in the store's order, as a JSON object.
    [[nodiscard]] Json entriesOf(const PrefCollection &collection) const;
    QCoro::Task<> setEntry(const PrefCollection &collection, QString id, Json value);
    QCoro::Task<> removeEntry(const PrefCollection &collection, QString id);
    // Makes mathhammer.target/ hold exactly the members of the JSON object values.
    QCoro::Task<> replaceEntries(Json values);

    // Writes the store; completes when the write has ended.
    QCoro::Task<> commit();

    [[nodiscard]] const PrefEntryMap &entries() const { return _entries; }

    // Sync bookkeeping.
    [[nodiscard]] const std::optional<QString> &ownerUid() const { return _ownerUid; }
    QCoro::Task<> setOwner(QString uid);

    // The hook runs after every local write or removal of an account-scoped entry. Clearing
    // with an id other than the installed one's does nothing.
    std::uint64_t setPushHook(std::function<void()> hook);
    void clearPushHook(std::uint64_t id);
    [[nodiscard]] bool hasPushHook() const { return static_cast<bool>(_pushHook); }

    // Every dirty account-scoped entry, markers included, in the store's order.
    [[nodiscard]] PrefEntryMap pendingPush() const;
    void confirmPushed(const QString &key, const PrefEntry &sent);
    void applyServerRow(const QString &key, bool deleted, Timestamp updatedAt, Json value,
                        std::optional<PrefEntry> sent = std::nullopt);
    // Marks clean account-scoped entries the server lacks as dirty; returns how many.
    int markMissingForPush(const QSet<QString> &serverKeys);
    // Keeps device values and account values whose rule is keep (re-stamped 1970 and dirty),
    // drops the rest and the owner; completes after the write.
    QCoro::Task<> resetForSignOut();

Q_SIGNALS:
    // A server row changed the live value of this key.
    void remoteChanges(const QString &key);
    // A write ended, or the writing stopped.
    void flushProgress();

private:
    using Observable = std::variant<Rx<bool>, Rx<QString>, Rx<double>>;

    [[nodiscard]] Json storedOrDefault(const PrefBase &pref) const;
    [[nodiscard]] Timestamp stampAfter(const PrefEntry *replaced) const;
    void storeValue(const QString &key, PrefScope scope, Json value);
    bool setEntryNow(const PrefCollection &collection, const QString &id, const Json &value);
    bool removeEntryNow(const PrefCollection &collection, const QString &id);
    void notify(const QString &key);
    void callPushHook();
    template <typename T> Rx<T> observable(const PrefBase &pref);

    enum class FileState { loaded, missing, failed };
    // Reads the file when it exists; an unreadable one is moved aside and counts as missing.
    FileState readExistingFile(const QString &path);
    static void logLoadFailure(const std::exception &error);
    void readFile(const Json &document);
    [[nodiscard]] QByteArray serialize() const;
    QCoro::Task<> persist();
    QCoro::Task<> flush();
    void resumeFlushWaiters();

    // Suspends a persisting caller until the next write ends or the writing stops.
    struct FlushWait
    {
        PreferenceStore *store;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> waiter)
        {
            store->_flushWaiters.push_back(waiter);
        }
        void await_resume() const noexcept {}
    };

    LegacyImporter _legacyImporter;
    FileLocator _fileLocator;
    PrefEntryMap _entries;
    QHash<QString, Observable> _observables;
    std::optional<QString> _ownerUid;
    std::function<void()> _pushHook;
    std::uint64_t _pushHookId = 0;
    bool _writePending = false;
    bool _flushing = false;
    std::uint64_t _writesStarted = 0;
    std::uint64_t _writesFinished = 0;
    std::vector<std::coroutine_handle<>> _flushWaiters;
};

} // namespace kestrine
