/*
 * Runs list-defaults requests through one worker owned by this object. build stops the idle timer
 * and awaits ensureStarted, which fetches the app data directory, launches the worker and waits
 * for its ready message or the start limit. It then registers a one-shot slot under a fresh id,
 * posts the request and awaits the slot, which onReply completes from the matching reply.
 * unitOfResult turns the returned roster XML into a unit. Every shutDown bumps a generation
 * counter, which makes later messages from an older worker count for nothing, and it completes all
 * waiting slots and start signals.
 */
#include "calculator/mathhammer_list_defaults.h"

#include "calculator/detail/one_shot.h"

#include "gamedata/roster_xml.h"

#include "foundation/errors.h"
#include "foundation/logging_service.h"
#include "foundation/storage_core.h"

#include <QPointer>

namespace kestrine {

namespace {

const QString kPrefix = QStringLiteral("Mathhammer list defaults: ");

} // namespace

// Only top-level selections of each force are searched, and the first one whose id matches wins.
// In build this call sits inside the try block, so a parse failure is logged and gives nothing.
std::optional<ListDefaultsUnit> unitOfResult(const ListDefaultsResult &result)
{
    const ArmyList roster = ArmyListParser::parseArmyList(result.xml);
    for (const ForcePtr &force : roster.forces()) {
        for (const SelectionPtr &selection : force->selections) {
            if (selection && selection->id == result.unitId)
                return ListDefaultsUnit{selection, result.savedDefault, roster.catalogue};
        }
    }
    return std::nullopt;
}

MathhammerListDefaults::MathhammerListDefaults(ListDefaultsWorkerFactory factory)
    : _factory(std::move(factory))
{
}

// Quits the worker and completes every waiter, so suspended build calls resume with nothing.
MathhammerListDefaults::~MathhammerListDefaults()
{
    shutDown();
}

MathhammerListDefaults &MathhammerListDefaults::instance()
{
    // The instance is heap-allocated and never deleted, so no destructor runs at process exit.
    static auto *defaults = new MathhammerListDefaults();
    return *defaults;
}

QCoro::Task<std::optional<ListDefaultsUnit>> MathhammerListDefaults::build(ListDefaultsRequest request)
{
    // Stops the idle timer so the worker is not shut down while this request is being started or
    // posted.
    _idle.stop();
    // Every co_await can outlive this object, so self is checked after each one before any member
    // is touched.
    QPointer<MathhammerListDefaults> self(this);
    std::optional<ListDefaultsUnit> unit;
    try {
        co_await ensureStarted();
        if (!self)
            co_return std::nullopt;
        // Ids only grow and are not reset by shutDown, so a reply meant for a slot from before a
        // restart never matches a newer request.
        const int id = _nextId++;
        std::shared_ptr<RequestSlot> slot = registerPending(id);
        Json message = Json::object();
        message["id"] = id;
        message.update(request.toMessage());
        _worker->post(message);
        // The slot is completed by the matching reply, by the 60-second request timer with
        // timedOut set, or by shutDown with an empty outcome.
        const RequestOutcome outcome = co_await *slot;
        if (!self)
            co_return std::nullopt;
        if (outcome.timedOut) {
            LoggingService::warning(kPrefix + request.name + QStringLiteral(" timed out; restarting the worker"));
            // A timeout shuts the whole worker down, which also completes every other pending
            // request with an empty outcome; the next build starts a fresh worker.
            shutDown();
        } else if (outcome.result) {
            unit = unitOfResult(*outcome.result);
        }
    } catch (const std::exception &error) {
        LoggingService::warning(kPrefix + QStringLiteral("worker failed: ") + QString::fromUtf8(error.what()));
        if (self)
            shutDown();
    }
    // The idle timer is re-armed after every path, including failures, so an idle worker stops 180
    // seconds after the last finished request.
    if (self)
        armIdle();
    co_return unit;
}

QCoro::Task<> MathhammerListDefaults::ensureStarted()
{
    if (_ready)
        co_return;
    // A start already in flight is shared: later callers await the same signal instead of
    // launching a second worker, and the local copy keeps the signal alive even if shutDown resets
    // _start.
    if (_start) {
        const std::shared_ptr<StartSignal> shared = _start;
        const StartOutcome outcome = co_await *shared;
        if (!outcome.ok)
            throw StateError(outcome.error);
        co_return;
    }
    QPointer<MathhammerListDefaults> self(this);
    const std::shared_ptr<StartSignal> start = std::make_shared<StartSignal>();
    // _start is set before the first suspension so that concurrent callers see the start in
    // flight.
    _start = start;
    std::optional<QString> failure;
    try {
        const QString directory = co_await getAppDataDirectory();
        // If shutDown ran while the directory was being fetched, _start no longer matches, and no
        // worker is launched for the cancelled start.
        if (self && _start == start)
            launch(directory);
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    if (failure) {
        if (self)
            shutDown();
        throw StateError(*failure);
    }
    // This waits for the worker's ready message, the start timer's failure or shutDown's "worker
    // stopped". Any failure resets the state, so the next request retries from scratch.
    const StartOutcome outcome = co_await *start;
    if (!outcome.ok) {
        if (self)
            shutDown();
        throw StateError(outcome.error);
    }
}

void MathhammerListDefaults::launch(const QString &directory)
{
    // The generation captured now lets onMessage drop anything this worker sends after a later
    // shutDown.
    const int generation = _generation;
    QPointer<MathhammerListDefaults> self(this);
    _worker = _factory(directory, [self, generation](const ListDefaultsMessage &message) {
        if (self)
            self->onMessage(generation, message);
    });
    // The timer holds only a weak reference, so once the start signal has been released, a late
    // firing does nothing.
    const std::weak_ptr<StartSignal> start = _start;
    _startTimer = clock().schedule(kStartLimit, this, [start] {
        if (const auto signal = start.lock())
            signal->complete(StartOutcome{false, QStringLiteral("the worker did not start within 60 seconds")});
    });
}

std::shared_ptr<MathhammerListDefaults::RequestSlot> MathhammerListDefaults::registerPending(int id)
{
    auto slot = std::make_shared<RequestSlot>();
    _pending.insert(id, slot);
    const std::weak_ptr<RequestSlot> weak = slot;
    // The request timer is not kept, so it is never cancelled; after the slot is released, its
    // weak reference makes a late firing a no-op.
    clock().schedule(kRequestLimit, this, [weak] {
        if (const auto pending = weak.lock())
            pending->complete(RequestOutcome{true, std::nullopt});
    });
    return slot;
}

void MathhammerListDefaults::onMessage(int generation, const ListDefaultsMessage &message)
{
    if (generation != _generation)
        return;
    if (std::holds_alternative<ListDefaultsWorkerReady>(message)) {
        // A repeated ready message, or one that arrives with no start pending, is ignored.
        if (_ready || !_start)
            return;
        _ready = true;
        if (_startTimer)
            _startTimer->cancel();
        // The signal is copied first so it stays alive through complete, even if code resumed by
        // it resets _start.
        const std::shared_ptr<StartSignal> start = _start;
        start->complete(StartOutcome{true, QString()});
        return;
    }
    if (const Json *reply = std::get_if<Json>(&message)) {
        onReply(*reply);
        return;
    }
    // Any message that is neither a ready message nor a reply is a stop notice, and it ends this
    // worker.
    const auto &notice = std::get<ListDefaultsWorkerNotice>(message);
    LoggingService::warning(kPrefix + QStringLiteral("worker stopped (") + notice.error.value_or(QStringLiteral("exit"))
                            + u')');
    shutDown();
}

void MathhammerListDefaults::onReply(const Json &reply)
{
    if (!reply.is_object())
        return;
    const auto idValue = reply.find("id");
    const std::shared_ptr<RequestSlot> slot =
        idValue != reply.end() && idValue->is_number_integer() ? _pending.take(int(idValue->get<std::int64_t>())) : nullptr;
    const auto error = reply.find("error");
    if (error != reply.end())
        LoggingService::warning(kPrefix + (error->is_string() ? QString::fromStdString(error->get<std::string>())
                                                              : QString::fromStdString(error->dump())));
    if (!slot)
        return;
    const auto xml = reply.find("xml");
    // A reply without an XML string completes the request with no result and no timeout, so build
    // gives nothing without restarting the worker.
    if (xml == reply.end() || !xml->is_string()) {
        slot->complete(RequestOutcome{});
        return;
    }
    ListDefaultsResult result;
    result.xml = QString::fromStdString(xml->get<std::string>());
    result.unitId = jsonString(reply, "unitId");
    result.savedDefault = jsonBool(reply, "savedDefault");
    slot->complete(RequestOutcome{false, result});
}

void MathhammerListDefaults::armIdle()
{
    // The worker is stopped only if no request is still waiting when the timer fires.
    _idle.start(kIdleLimit, this, [this] {
        if (_pending.isEmpty())
            shutDown();
    });
}

void MathhammerListDefaults::shutDown()
{
    _idle.stop();
    // The generation is bumped before quitting, so anything the old worker still sends is dropped.
    ++_generation;
    if (_startTimer)
        _startTimer->cancel();
    _startTimer.reset();
    if (_worker) {
        _worker->quit();
        _worker.reset();
    }
    _ready = false;
    // The start signal and pending map are moved out before any waiter is completed. A waiter that
    // resumes and starts a new request therefore works on fresh state, which the loop below cannot
    // clear.
    const std::shared_ptr<StartSignal> start = std::move(_start);
    _start.reset();
    const QHash<int, std::shared_ptr<RequestSlot>> pending = std::move(_pending);
    _pending.clear();
    if (start)
        start->complete(StartOutcome{false, QStringLiteral("worker stopped")});
    for (const std::shared_ptr<RequestSlot> &slot : pending)
        slot->complete(RequestOutcome{});
}

} // namespace kestrine
