/*
 * Holds preferences in an insertion-ordered map, answers typed reads with registry defaults, and
 * writes the whole map as one JSON file. Local changes go through storeValue: account-scoped
 * entries are stamped and marked dirty, then any observable for the key is updated and the push
 * hook runs; persist then queues a write. flush is the single writer loop. It writes atomically,
 * repeats while new changes arrive, and resumes persist callers once their change is on disk. Sync
 * code reads pendingPush, confirms sent entries and merges server rows; load reads the file,
 * moving an unreadable one aside, and imports older storage only when no file is left.
 */
#include "foundation/preference_store.h"

#include "foundation/clock.h"
#include "foundation/errors.h"
#include "foundation/legacy_preference_import.h"
#include "foundation/logging_service.h"
#include "foundation/services.h"
#include "foundation/storage_core.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

namespace kestrine {

namespace preference_merge {

ServerRowAction resolveServerRow(const PrefEntry *local, const PrefEntry *sent)
{
    // No local entry, or a clean one, means the server value is taken.
    if (!local || !local->dirty)
        return ServerRowAction::adopt;
    // A dirty entry whose stamp equals the sent one is the change the server is answering. A later
    // local change (different stamp) or nothing sent keeps the local value.
    if (sent && local->updatedAt == sent->updatedAt)
        return ServerRowAction::adopt;
    return ServerRowAction::keepLocal;
}

} // namespace preference_merge

bool preferenceJsonEqual(const Json &a, const Json &b)
{
    // Plain values compare with Json ==, so 1 equals 1.0; maps and lists compare by their compact
    // text.
    if (!a.is_structured() && !b.is_structured())
        return a == b;
    return dumpCompactUtf8(a) == dumpCompactUtf8(b);
}

namespace {

QCoro::Task<QString> defaultFile()
{
    const QString directory = co_await getAppDataDirectory();
    co_return directory + QStringLiteral("/preferences/preferences.json");
}

QString setCount(std::size_t count)
{
    return QString::number(count) + QStringLiteral(" set");
}

} // namespace

PreferenceStore::PreferenceStore()
    : PreferenceStore([] { return LegacyPreferenceImport::run(); }, defaultFile)
{}

PreferenceStore::PreferenceStore(LegacyImporter legacyImporter, FileLocator fileLocator)
    : _legacyImporter(std::move(legacyImporter))
    , _fileLocator(std::move(fileLocator))
{}

PreferenceStore::~PreferenceStore() = default;

std::shared_ptr<PreferenceStore> PreferenceStore::memory()
{
    // Empty importer and locator make load and persist return at once.
    return std::make_shared<PreferenceStore>(LegacyImporter(), FileLocator());
}

PreferenceStore &PreferenceStore::to()
{
    if (auto *registered = Services::tryFind<PreferenceStore>())
        return *registered;
    // Created on first use when no store is registered; a store registered later takes precedence
    // on later calls.
    static const std::shared_ptr<PreferenceStore> fallback = memory();
    return *fallback;
}

void PreferenceStore::close()
{
    for (auto &observable : _observables)
        std::visit([](auto &rx) { rx.close(); }, observable);
}

// ---- reads and writes of registered keys

Json PreferenceStore::storedOrDefault(const PrefBase &pref) const
{
    const PrefEntry *entry = _entries.find(pref.key());
    // A deletion marker reads as absent, so the default comes back.
    if (!entry || entry->deleted)
        return pref.defaultJson();
    return entry->value;
}

QCoro::Task<> PreferenceStore::setJson(const PrefBase &pref, Json value)
{
    Json decoded = pref.decodeJson(value);
    // Both sides go through decodeJson, so storing the default on an unset key, or the value
    // already stored, writes nothing.
    if (preferenceJsonEqual(decoded, pref.decodeJson(storedOrDefault(pref))))
        co_return;
    storeValue(pref.key(), pref.scope(), std::move(decoded));
    co_await persist();
}

QCoro::Task<> PreferenceStore::setByKey(QString key, Json value)
{
    // Only registered keys carry the scope and decoder that setJson needs.
    const PrefBase *pref = Prefs::byKey(key);
    if (!pref) {
        LoggingService::warning(QStringLiteral("Preference not in the registry, not saved: ") +
                                key);
        co_return;
    }
    co_await setJson(*pref, std::move(value));
}

Timestamp PreferenceStore::stampAfter(const PrefEntry *replaced) const
{
    const Micros now = clock().now();
    // The new stamp is at least 1 ms after the replaced one, so each key's stamps keep rising even
    // if the clock steps back. Example: replaced stamp 12.500 s and clock at 12.200 s gives 12.501
    // s. confirmPushed and resolveServerRow rely on this to tell a new change from the one sent.
    if (replaced && replaced->updatedAt) {
        const Micros candidate = replaced->updatedAt->sinceEpoch() + std::chrono::milliseconds(1);
        if (candidate > now)
            return Timestamp::utc(candidate);
    }
    return Timestamp::utc(now);
}

void PreferenceStore::storeValue(const QString &key, PrefScope scope, Json value)
{
    // Device-scoped entries get no stamp and are never dirty.
    PrefEntry entry;
    entry.value = std::move(value);
    if (scope == PrefScope::account) {
        entry.updatedAt = stampAfter(_entries.find(key));
        entry.dirty = true;
    }
    _entries.insertOrAssign(key, std::move(entry));
    // The map is updated before notify and the hook, so both see the new entry.
    notify(key);
    if (scope == PrefScope::account)
        callPushHook();
}

void PreferenceStore::callPushHook()
{
    if (_pushHook) {
        // The hook may replace itself while it runs.
        const auto hook = _pushHook;
        // Calling a copy keeps the function object alive if the hook calls setPushHook or
        // clearPushHook.
        hook();
    }
}

template <typename T> Rx<T> PreferenceStore::observable(const PrefBase &pref)
{
    const auto it = _observables.constFind(pref.key());
    if (it != _observables.constEnd()) {
        if (const auto *rx = std::get_if<Rx<T>>(&*it))
            return *rx;
        // An existing observable of another type throws StateError instead of handing out a second
        // one.
        throw StateError(QStringLiteral("Preference observed through another kind: ") + pref.key());
    }
    Rx<T> rx;
    // The first value is the decoded stored value, or the default.
    rx.setValue(pref.decodeJson(storedOrDefault(pref)).template get<T>());
    _observables.insert(pref.key(), rx);
    return rx;
}

Rx<bool> PreferenceStore::boolRx(const Pref<bool> &pref)
{
    return observable<bool>(pref);
}

Rx<QString> PreferenceStore::stringRx(const Pref<QString> &pref)
{
    return observable<QString>(pref);
}

Rx<double> PreferenceStore::doubleRx(const Pref<double> &pref)
{
    return observable<double>(pref);
}

void PreferenceStore::notify(const QString &key)
{
    const auto it = _observables.find(key);
    // Keys that were never observed cost nothing here.
    if (it == _observables.end())
        return;
    const PrefBase *pref = Prefs::byKey(key);
    // Only registered keys can have an observable.
    if (!pref)
        return;
    const Json current = pref->decodeJson(storedOrDefault(*pref));
    std::visit(
        [&](auto &rx) {
            using Value = std::decay_t<decltype(rx.value())>;
            // The type of the observable's value chooses the conversion.
            rx.setValue(current.template get<Value>());
        },
        *it);
}

// ---- collections

std::optional<Json> PreferenceStore::entryOf(const PrefCollection &collection,
                                             const QString &id) const
{
    const PrefEntry *entry = _entries.find(collection.keyFor(id));
    if (!entry || entry->deleted)
        return std::nullopt;
    return entry->value;
}

Json PreferenceStore::entriesOf(const PrefCollection &collection) const
{
    Json result = Json::object();
    for (const auto &[key, entry] : _entries) {
        // For example, prefix "p/" and key "p/abc" give the id "abc"; deletion markers are
        // skipped.
        if (!entry.deleted && key.startsWith(collection.prefix()))
            result[key.mid(collection.prefix().size()).toStdString()] = entry.value;
    }
    return result;
}

bool PreferenceStore::setEntryNow(const PrefCollection &collection, const QString &id,
                                  const Json &value)
{
    const std::optional<Json> current = entryOf(collection, id);
    // An equal value returns false with no new stamp and no write. A deletion marker counts as
    // absent, so setting over it stores a fresh live entry.
    if (current && preferenceJsonEqual(*current, value))
        return false;
    storeValue(collection.keyFor(id), collection.scope(), value);
    return true;
}

bool PreferenceStore::removeEntryNow(const PrefCollection &collection, const QString &id)
{
    const QString key = collection.keyFor(id);
    const PrefEntry *old = _entries.find(key);
    if (!old || old->deleted)
        return false;
    // An account member becomes a dirty, newer-stamped deletion marker so the removal reaches the
    // server; a device member is erased at once.
    if (collection.scope() == PrefScope::account) {
        PrefEntry marker;
        marker.updatedAt = stampAfter(old);
        marker.deleted = true;
        marker.dirty = true;
        _entries.insertOrAssign(key, std::move(marker));
        callPushHook();
    } else {
        _entries.erase(key);
    }
    notify(key);
    return true;
}

QCoro::Task<> PreferenceStore::setEntry(const PrefCollection &collection, QString id, Json value)
{
    if (setEntryNow(collection, id, value))
        co_await persist();
}

QCoro::Task<> PreferenceStore::removeEntry(const PrefCollection &collection, QString id)
{
    if (removeEntryNow(collection, id))
        co_await persist();
}

QCoro::Task<> PreferenceStore::replaceEntries(Json values)
{
    // Only the mathhammer target collection is replaced here.
    const PrefCollection &collection = Prefs::mathhammerTarget;
    // A value that is not an object empties the collection.
    if (!values.is_object())
        values = Json::object();
    bool changed = false;
    const Json present = entriesOf(collection);
    // Removals run before sets. Writing the call before "|| changed" makes every call run even
    // after a change has been seen.
    for (auto it = present.begin(); it != present.end(); ++it) {
        if (!values.contains(it.key()))
            changed = removeEntryNow(collection, QString::fromStdString(it.key())) || changed;
    }
    for (auto it = values.begin(); it != values.end(); ++it)
        changed = setEntryNow(collection, QString::fromStdString(it.key()), it.value()) || changed;
    if (changed)
        co_await persist();
}

QCoro::Task<> PreferenceStore::commit()
{
    co_await persist();
}

// ---- sync bookkeeping

QCoro::Task<> PreferenceStore::setOwner(QString uid)
{
    // The same owner writes nothing.
    if (_ownerUid == uid)
        co_return;
    _ownerUid = uid;
    co_await persist();
}

std::uint64_t PreferenceStore::setPushHook(std::function<void()> hook)
{
    _pushHook = std::move(hook);
    // Ids rise with each install, so a stale id passed to clearPushHook leaves a newer hook in
    // place.
    return ++_pushHookId;
}

void PreferenceStore::clearPushHook(std::uint64_t id)
{
    if (id == _pushHookId)
        _pushHook = nullptr;
}

PrefEntryMap PreferenceStore::pendingPush() const
{
    PrefEntryMap pending;
    for (const auto &[key, entry] : _entries) {
        // Keys whose scope is unknown are not account-scoped and are never pushed.
        if (entry.dirty && Prefs::scopeOf(key) == PrefScope::account)
            pending.insertOrAssign(key, entry);
    }
    return pending;
}

void PreferenceStore::confirmPushed(const QString &key, const PrefEntry &sent)
{
    const PrefEntry *current = _entries.find(key);
    // If the entry is gone or its stamp differs, it changed after sending and stays dirty for the
    // next push. A confirmed deletion marker is dropped.
    if (!current || current->updatedAt != sent.updatedAt)
        return;
    if (current->deleted)
        _entries.erase(key);
    else
        _entries.insertOrAssign(key, current->copyWith(false));
}

void PreferenceStore::applyServerRow(const QString &key, bool deleted, Timestamp updatedAt,
                                     Json value, std::optional<PrefEntry> sent)
{
    const std::optional<PrefScope> scope = Prefs::scopeOf(key);
    // Device keys never take server values; keys of unknown scope pass on.
    if (scope == PrefScope::device)
        return;
    const PrefEntry *current = _entries.find(key);
    if (preference_merge::resolveServerRow(current, sent ? &*sent : nullptr) ==
        ServerRowAction::keepLocal)
        return;
    // A null Json stands for "no live value".
    const Json oldLive = current && !current->deleted ? current->value : Json();
    if (deleted) {
        _entries.erase(key);
    } else {
        PrefEntry entry;
        entry.value = value;
        // Server rows are stored clean.
        entry.updatedAt = updatedAt.toUtc();
        _entries.insertOrAssign(key, std::move(entry));
    }
    // Unregistered keys are stored but raise no notification or signal.
    if (!scope)
        return;
    const Json newLive = deleted ? Json() : value;
    // Only a change of live value notifies; for example, a row with the same value and a new stamp
    // updates the stamp silently.
    if (!preferenceJsonEqual(oldLive, newLive)) {
        notify(key);
        Q_EMIT remoteChanges(key);
    }
}

int PreferenceStore::markMissingForPush(const QSet<QString> &serverKeys)
{
    int marked = 0;
    for (const QString &key : _entries.keys()) {
        const PrefEntry *entry = _entries.find(key);
        // Entries that are already dirty, deletion markers, entries the server holds and entries
        // that are not account-scoped are left alone.
        if (entry->dirty || entry->deleted || serverKeys.contains(key) ||
            Prefs::scopeOf(key) != PrefScope::account)
            continue;
        _entries.insertOrAssign(key, entry->copyWith(true));
        ++marked;
    }
    return marked;
}

QCoro::Task<> PreferenceStore::resetForSignOut()
{
    QStringList removedLive;
    // The loop walks a copy of the keys because erase shifts the map's items.
    for (const QString &key : _entries.keys()) {
        const std::optional<PrefScope> scope = Prefs::scopeOf(key);
        if (scope == PrefScope::device)
            continue;
        const PrefEntry entry = *_entries.find(key);
        if (scope == PrefScope::account) {
            const PrefBase *pref = Prefs::byKey(key);
            // Account keys without a registered preference, such as collection members, follow the
            // clear rule.
            const PrefSignOut rule = pref ? pref->signOut() : PrefSignOut::clear;
            if (rule == PrefSignOut::keep && !entry.deleted) {
                PrefEntry kept;
                kept.value = entry.value;
                // Kept values get the 1970 stamp and are marked dirty, so they are offered for
                // push to the next account.
                kept.updatedAt = PrefEntry::legacyStamp;
                kept.dirty = true;
                _entries.insertOrAssign(key, std::move(kept));
                continue;
            }
        }
        _entries.erase(key);
        // Deletion markers vanish without notifying; only live values that were removed are
        // reported.
        if (!entry.deleted)
            removedLive.append(key);
    }
    _ownerUid.reset();
    // Notifications come after every erase, so observers read the final state, which is now the
    // default.
    for (const QString &key : std::as_const(removedLive))
        notify(key);
    co_await persist();
}

// ---- the file

void PreferenceStore::readFile(const Json &document)
{
    if (!document.is_object())
        throw FormatError(QStringLiteral("not an object"));
    std::optional<QString> owner;
    if (const auto it = document.find("ownerUid"); it != document.end() && it->is_string()) {
        const QString uid = it->get<QString>();
        // An empty owner string reads as no owner.
        if (!uid.isEmpty())
            owner = uid;
    }
    PrefEntryMap entries;
    if (const auto it = document.find("entries"); it != document.end() && it->is_object()) {
        for (auto member = it->begin(); member != it->end(); ++member) {
            const Json &object = member.value();
            // Non-object members are skipped. A missing value stays null, and an unparsable stamp
            // leaves none.
            if (!object.is_object())
                continue;
            PrefEntry entry;
            if (const auto value = object.find("value"); value != object.end())
                entry.value = *value;
            if (const auto stamp = object.find("updatedAt");
                stamp != object.end() && stamp->is_string()) {
                if (const auto parsed = Timestamp::parseIso(stamp->get<QString>()))
                    entry.updatedAt = parsed->toUtc();
            }
            entry.deleted = jsonBool(object, "deleted");
            entry.dirty = jsonBool(object, "dirty");
            entries.insertOrAssign(QString::fromStdString(member.key()), std::move(entry));
        }
    }
    // State is replaced only after the whole document has been parsed, so a throw above leaves it
    // as it was.
    _entries = std::move(entries);
    _ownerUid = owner;
}

QByteArray PreferenceStore::serialize() const
{
    Json document = Json::object();
    document["version"] = 1;
    if (_ownerUid)
        document["ownerUid"] = *_ownerUid;
    Json entries = Json::object();
    for (const auto &[key, entry] : _entries) {
        Json object = Json::object();
        object["value"] = entry.value;
        if (entry.updatedAt)
            object["updatedAt"] = entry.updatedAt->toUtc().toIsoString();
        if (entry.deleted)
            object["deleted"] = true;
        if (entry.dirty)
            object["dirty"] = true;
        entries[key.toStdString()] = std::move(object);
    }
    document["entries"] = std::move(entries);
    return dumpCompactUtf8(document);
}

PreferenceStore::FileState PreferenceStore::readExistingFile(const QString &path)
{
    // A missing file lets load import the older storage.
    if (!QFileInfo::exists(path))
        return FileState::missing;
    try {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw IoError(file.errorString());
        readFile(parseJson(file.readAll()));
        LoggingService::info(QStringLiteral("Preferences loaded: ") + setCount(_entries.size()));
        return FileState::loaded;
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("Preferences file unreadable, rebuilding: ") +
                              errorText(error));
    }
    // After a failed read the store starts empty. The file is renamed to ".corrupt", replacing an
    // earlier one, and the result counts as missing so an import follows. If the rename fails, the
    // result is failed and no import runs.
    _entries.clear();
    _ownerUid.reset();
    try {
        const QString aside = path + QStringLiteral(".corrupt");
        if (QFile::exists(aside) && !QFile::remove(aside))
            throw IoError(QStringLiteral("Cannot remove ") + aside);
        if (!QFile::rename(path, aside))
            throw IoError(QStringLiteral("Cannot rename ") + path + QStringLiteral(" to ") + aside);
    } catch (const std::exception &error) {
        logLoadFailure(error);
        return FileState::failed;
    }
    return FileState::missing;
}

void PreferenceStore::logLoadFailure(const std::exception &error)
{
    LoggingService::error(QStringLiteral("Preferences load failed: ") + errorText(error));
}

// The synchronous steps live in helpers: no co_return or co_await sits inside a try block that
// holds another, which GCC 12 mis-compiles.
QCoro::Task<PreferenceStore *> PreferenceStore::load()
{
    // A memory store has no file to read.
    if (!_fileLocator)
        co_return this;
    // The guard turns null if the store is deleted during a suspension; each resume checks it
    // before touching members.
    QPointer<PreferenceStore> guard(this);
    QString path;
    bool located = false;
    try {
        path = co_await _fileLocator();
        located = true;
    } catch (const std::exception &error) {
        logLoadFailure(error);
    }
    // Only a missing file, or one moved aside, leads to the import.
    if (!guard || !located || readExistingFile(path) != FileState::missing)
        co_return this;

    PrefEntryMap imported;
    bool importedAll = false;
    try {
        imported = co_await _legacyImporter();
        importedAll = true;
    } catch (const std::exception &error) {
        if (guard)
            logLoadFailure(error);
    }
    if (!guard || !importedAll)
        co_return this;
    // Imported entries replace same-key entries already in memory; the logged count is the whole
    // store.
    for (const auto &[key, entry] : imported)
        _entries.insertOrAssign(key, entry);
    LoggingService::info(QStringLiteral("Preferences imported from older storage: ") +
                         setCount(_entries.size()));
    // Writing the import now means the next start finds the file.
    co_await persist();
    co_return this;
}

QCoro::Task<> PreferenceStore::persist()
{
    if (!_fileLocator)
        co_return;
    _writePending = true;
    // The next write to start serialises the store with this change in it.
    const std::uint64_t target = _writesStarted + 1;
    if (!_flushing)
        flush();
    QPointer<PreferenceStore> guard(this);
    // The loop also ends when the writing stops after a failure, so a caller never waits forever
    // and gets no error.
    while (guard && _flushing && _writesFinished < target) {
        FlushWait wait{this};
        co_await wait;
    }
}

void PreferenceStore::resumeFlushWaiters()
{
    // Exchanging first means waiters that suspend again while being resumed go into a fresh list.
    const auto waiters = std::exchange(_flushWaiters, {});
    for (const auto waiter : waiters)
        waiter.resume();
    Q_EMIT flushProgress();
}

QCoro::Task<> PreferenceStore::flush()
{
    // Set before the first suspension, so persist calls made meanwhile do not start a second
    // writer.
    _flushing = true;
    QPointer<PreferenceStore> guard(this);
    std::optional<QString> failure;
    try {
        const QString path = co_await _fileLocator();
        if (guard) {
            const QString directory = QFileInfo(path).absolutePath();
            if (!QDir().mkpath(directory))
                throw IoError(QStringLiteral("Cannot create directory ") + directory);
        }
        // Each pass serialises the latest state, so changes made during one write are joined into
        // the next.
        while (guard && _writePending) {
            // Cleared before serialising, so a change made during the write sets it again.
            _writePending = false;
            ++_writesStarted;
            const QByteArray bytes = serialize();
            co_await writeBytesAtomic(path, bytes);
            if (guard) {
                ++_writesFinished;
                resumeFlushWaiters();
            }
        }
    } catch (const std::exception &error) {
        // A failure ends the loop; the next persist starts a new flush that writes the whole
        // store.
        failure = errorText(error);
    }
    if (!guard)
        co_return;
    if (failure)
        LoggingService::error(QStringLiteral("Preferences save failed: ") + *failure);
    // Waiters resume only after _flushing is false, so their wait loops can end.
    _flushing = false;
    resumeFlushWaiters();
}

} // namespace kestrine
