/*
 * Keeps the signed-in account's preferences in step with the server. Timers, the store's push hook
 * and app resume all call sync(), which joins callers onto one in-flight Cycle and starts
 * runCycles in the background. Each cycle checks that the device is online and a user is signed
 * in, and resets the store when the account has changed. It then pushes pending entries in batches
 * and pulls server rows through the delta cursor. A full (non-delta) pull marks local keys the
 * server did not return so they are pushed again. _inFlight, _rerunRequested and _deltaState are
 * the state these coroutines share.
 */
#include "cloud/preference_sync.h"

#include "app/time_limit.h"
#include "cloud/preference_api_client.h"
#include "foundation/background_task.h"
#include "foundation/clock.h"
#include "foundation/connectivity_utils.h"
#include "foundation/lifecycle_service.h"
#include "foundation/logging_service.h"
#include "foundation/preference_store.h"
#include "foundation/services.h"
#include "foundation/storage_core.h"

namespace kestrine {

// Shared handle for one running cycle: every sync() caller that arrives while it runs awaits the
// same done signal, and runCycles completes it when the cycle ends.
struct CloudPreferenceSync::Cycle
{
    detail::CompletionSignal done;
};

namespace {

// Turns a void task into a bool task so it can go through withinTimeLimit, which yields an
// optional result; true only means the task finished.
QCoro::Task<bool> completes(QCoro::Task<> task)
{
    co_await std::move(task);
    co_return true;
}

// Default online check: a timeout (empty optional) or any thrown exception counts as offline, so a
// hung probe holds a cycle for at most kOnlineCheckLimit (5 s).
QCoro::Task<bool> onlineWithinLimit(QObject *context)
{
    try {
        auto check = ConnectivityUtils::isOnline();
        const std::optional<bool> online =
            co_await withinTimeLimit(std::move(check), CloudPreferenceSync::kOnlineCheckLimit, context);
        co_return online.value_or(false);
    } catch (const std::exception &) {
        co_return false;
    }
}

// With no registered account service this yields nullopt, and cycle then returns without syncing.
QCoro::Task<std::optional<QString>> firebaseUid()
{
    auto *account = Services::tryFind<FirebaseRestService>();
    if (!account)
        co_return std::nullopt;
    std::optional<QString> uid = co_await account->getCurrentUserId();
    co_return uid;
}

} // namespace

CloudPreferenceSync::CloudPreferenceSync(PreferenceStore *store, PreferenceApiClient *api,
                                         OnlineCheck isOnline)
    : _store(store)
    , _api(api)
    , _isOnline(std::move(isOnline))
    , _periodicTimer(std::make_unique<ClockTimer>())
    , _pushDebounce(std::make_unique<ClockTimer>())
    , _startTimer(std::make_unique<ClockTimer>())
{
}

CloudPreferenceSync::~CloudPreferenceSync()
{
    onClose();
}

PreferenceStore &CloudPreferenceSync::store() const
{
    // With no store given, the registered store is looked up on every call rather than cached.
    return _store ? *_store : PreferenceStore::to();
}

PreferenceApiClient *CloudPreferenceSync::api() const
{
    if (_api)
        return _api;
    // Null when no service is registered or it is not a PreferenceApiClient; push then sends no
    // batch and pull returns at once.
    return dynamic_cast<PreferenceApiClient *>(Services::tryFind<PreferenceApiService>());
}

void CloudPreferenceSync::onInit()
{
    // The store calls this hook on local changes; the hook only arms the debounce timer, so a
    // burst of edits can end in a single sync.
    _hookId = store().setPushHook([this] { schedulePush(); });
    _lifecycleConnection = QObject::connect(&AppLifecycle::instance(), &AppLifecycle::stateChanged,
                                            &_context, [this](AppLifecycleState state) {
                                                didChangeAppLifecycleState(state);
                                            });
    // The first sync runs kStartDelay (3 s) after init, and the periodic timer runs one every
    // kPeriod (300 s).
    _startTimer->start(kStartDelay, &_context,
                       [this] { startInBackground(sync(), QStringLiteral("PreferenceSync")); });
    _periodicTimer->start(kPeriod, &_context,
                          [this] { startInBackground(sync(), QStringLiteral("PreferenceSync")); },
                          true);
}

void CloudPreferenceSync::onClose()
{
    // The destructor also calls this, so it must tolerate a second call; resetting _hookId to 0
    // keeps clearPushHook from running twice.
    _periodicTimer->stop();
    _pushDebounce->stop();
    _startTimer->stop();
    QObject::disconnect(_lifecycleConnection);
    if (_hookId != 0) {
        store().clearPushHook(_hookId);
        _hookId = 0;
    }
}

void CloudPreferenceSync::didChangeAppLifecycleState(AppLifecycleState state)
{
    if (state == AppLifecycleState::Resumed)
        startInBackground(sync(), QStringLiteral("PreferenceSync"));
}

// Reached from the push hook and from a full pull that marked keys; the timer starts a whole sync,
// not only a push.
void CloudPreferenceSync::schedulePush()
{
    _pushDebounce->start(kPushDebounce, &_context,
                         [this] { startInBackground(sync(), QStringLiteral("PreferenceSync")); });
}

QCoro::Task<> CloudPreferenceSync::sync()
{
    // While a cycle runs, the rerun flag is set and the caller waits for the current cycle, not
    // the rerun. Any number of calls made during one cycle set the same flag, so together they
    // give one extra cycle. The local shared_ptr copy keeps the Cycle alive after runCycles moves
    // _inFlight out.
    if (_inFlight) {
        _rerunRequested = true;
        std::shared_ptr<Cycle> running = _inFlight;
        co_await running->done;
        co_return;
    }
    // _inFlight is set before runCycles starts, so a sync() arriving meanwhile joins this cycle
    // instead of starting another.
    auto running = std::make_shared<Cycle>();
    _inFlight = running;
    startInBackground(runCycles(), QStringLiteral("PreferenceSync"));
    co_await running->done;
}

QCoro::Task<> CloudPreferenceSync::runCycles()
{
    // Failures are only logged, so the cleanup below always runs and waiters are released even
    // when the cycle throws.
    try {
        co_await cycle();
    } catch (const std::exception &error) {
        LoggingService::warning(QStringLiteral("PreferenceSync: cycle failed: ") + errorText(error));
    }
    // _inFlight is cleared before done is completed, so code that runs once waiters resume sees no
    // cycle in flight. The rerun goes through sync() and gets a fresh Cycle.
    std::shared_ptr<Cycle> finished = std::move(_inFlight);
    _inFlight.reset();
    finished->done.complete();
    if (_rerunRequested) {
        _rerunRequested = false;
        startInBackground(sync(), QStringLiteral("PreferenceSync"));
    }
}

QCoro::Task<> CloudPreferenceSync::cycle()
{
    bool online = false;
    if (_isOnline)
        online = co_await _isOnline();
    else
        online = co_await onlineWithinLimit(&_context);
    if (!online)
        co_return;
    const std::optional<QString> uid = co_await firebaseUid();
    if (!uid)
        co_return;
    PreferenceStore &prefs = store();
    // A store with no owner yet just adopts the uid. A different previous owner first has its
    // preferences reset. Either way the delta cursor is cleared, so the next pull fetches the full
    // list.
    if (prefs.ownerUid() != uid) {
        if (prefs.ownerUid()) {
            LoggingService::info(
                QStringLiteral("PreferenceSync: signed-in account changed, resetting preferences"));
            co_await prefs.resetForSignOut();
        }
        _deltaState.reset();
        co_await prefs.setOwner(*uid);
    }
    // Local edits are sent before the pull applies server rows over the store.
    co_await push();
    co_await pull();
}

QCoro::Task<> CloudPreferenceSync::push()
{
    PreferenceStore &prefs = store();
    // Keys are sent in chunks of kBatchSize; for example, 250 pending keys go as batches of 100,
    // 100 and 50.
    const PrefEntryMap pending = prefs.pendingPush();
    if (pending.empty())
        co_return;
    PreferenceApiClient *client = api();
    int stored = 0;
    int superseded = 0;
    const QStringList keys = pending.keys();
    for (qsizetype start = 0; client && start < keys.size(); start += PreferenceApiClient::kBatchSize) {
        QList<PreferencePushRow> rows;
        for (const QString &key : keys.mid(start, PreferenceApiClient::kBatchSize)) {
            const PrefEntry *entry = pending.find(key);
            // A deleted entry is sent with a null value, and an entry without updatedAt is stamped
            // with PrefEntry::legacyStamp.
            rows.append({key, entry->deleted ? Json(nullptr) : entry->value, entry->deleted,
                         entry->updatedAt.value_or(PrefEntry::legacyStamp)});
        }
        const std::optional<QList<PreferencePushResult>> results = co_await client->push(rows);
        // A failed batch stops the loop, so later batches are not sent this cycle; results from
        // earlier batches are still committed below.
        if (!results)
            break;
        for (const PreferencePushResult &result : *results) {
            const PrefEntry *sent = pending.find(result.key);
            // Results for keys that were not sent are ignored.
            if (!sent)
                continue;
            // Applied rows are confirmed. A rejected row that carries the server's current row has
            // it applied, with the sent entry passed along. A rejected row without one is left as
            // it is and counted in neither total.
            if (result.applied) {
                prefs.confirmPushed(result.key, *sent);
                ++stored;
            } else if (result.current) {
                prefs.applyServerRow(result.key, result.current->deleted, result.current->updatedAt,
                                     result.current->value, *sent);
                ++superseded;
            }
        }
    }
    // The commit runs even when no batch succeeded or no client was found.
    co_await prefs.commit();
    LoggingService::info(QStringLiteral("PreferenceSync: pushed %1 stored, %2 superseded")
                             .arg(stored)
                             .arg(superseded));
}

QCoro::Task<> CloudPreferenceSync::pull()
{
    PreferenceApiClient *client = api();
    if (!client)
        co_return;
    // The cursor from _deltaState decides between a delta and a full list; after a reset it asks
    // for everything.
    const std::optional<RemotePreferences> answer = co_await client->fetch(_deltaState.since());
    if (!answer)
        co_return;
    PreferenceStore &prefs = store();
    QSet<QString> keys;
    for (const RemotePreference &row : answer->entries) {
        prefs.applyServerRow(row.key, row.deleted, row.updatedAt, row.value);
        keys.insert(row.key);
    }
    int marked = 0;
    // Only a full answer lists every server key, so only then are local keys it lacks marked for
    // push; a delta answer omits unchanged keys.
    if (!answer->delta)
        marked = prefs.markMissingForPush(keys);
    // The cursor advances only after the rows above have been applied.
    _deltaState.recordResponse(answer->delta, answer->serverTime);
    co_await prefs.commit();
    if (!answer->entries.isEmpty() || marked > 0)
        LoggingService::info(QStringLiteral("PreferenceSync: pulled %1 row(s)%2, %3 to push again")
                                 .arg(answer->entries.size())
                                 .arg(answer->delta ? QStringLiteral(" (delta)") : QString())
                                 .arg(marked));
    // Push already ran in this cycle, so marked entries need another debounced sync to reach the
    // server.
    if (marked > 0)
        schedulePush();
}

// Stopping the debounce first keeps a timer-started sync from starting during sign-out. sync()
// joins or starts a cycle, which is given up to kFlushLimit (5 s), and its outcome is ignored.
QCoro::Task<> CloudPreferenceSync::flushBeforeSignOut()
{
    _pushDebounce->stop();
    try {
        auto flushing = completes(sync());
        co_await withinTimeLimit(std::move(flushing), kFlushLimit, &_context);
    } catch (const std::exception &) {
        // Sign-out goes on whatever the flush did.
    }
}

// Waits for any running cycle so it cannot write to the store after the reset; then it clears the
// cursor and resets the store.
QCoro::Task<> CloudPreferenceSync::onSignedOut()
{
    _pushDebounce->stop();
    if (std::shared_ptr<Cycle> running = _inFlight)
        co_await running->done;
    _deltaState.reset();
    co_await store().resetForSignOut();
}

} // namespace kestrine
