#pragma once

#include "calculator/list_defaults_request.h"
#include "calculator/list_defaults_worker.h"

#include "foundation/clock.h"

#include <QHash>
#include <QObject>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

namespace kestrine {

namespace detail {
template <typename T> class OneShot;
}

// The UI side of the one long-lived list-defaults worker: starts it on the first request, matches
// replies to requests by id, stops it after 180 seconds without work, and restarts it after any
// failure. build() never fails: every failure is logged and gives nothing. UI thread only.
class MathhammerListDefaults final : public QObject
{
public:
    static constexpr std::chrono::seconds kStartLimit{60};
    static constexpr std::chrono::seconds kRequestLimit{60};
    static constexpr std::chrono::seconds kIdleLimit{180};

    explicit MathhammerListDefaults(ListDefaultsWorkerFactory factory = threadListDefaultsWorkers());
    ~MathhammerListDefaults() override;

    // The process-wide instance, made on first use; making it starts no worker.
    static MathhammerListDefaults &instance();

    QCoro::Task<std::optional<ListDefaultsUnit>> build(ListDefaultsRequest request);

    // Stops the worker; safe in any state.
    void shutDown();

    [[nodiscard]] bool isRunning() const { return _ready; }
    [[nodiscard]] int nextRequestId() const { return _nextId; }
    [[nodiscard]] qsizetype pendingCount() const { return _pending.size(); }

private:
    struct StartOutcome
    {
        bool ok = false;
        QString error;
    };
    struct RequestOutcome
    {
        bool timedOut = false;
        std::optional<ListDefaultsResult> result;
    };
    using StartSignal = detail::OneShot<StartOutcome>;
    using RequestSlot = detail::OneShot<RequestOutcome>;

    QCoro::Task<> ensureStarted();
    void launch(const QString &directory);
    std::shared_ptr<RequestSlot> registerPending(int id);
    void onMessage(int generation, const ListDefaultsMessage &message);
    void onReply(const Json &reply);
    void armIdle();

    ListDefaultsWorkerFactory _factory;
    std::unique_ptr<ListDefaultsWorker> _worker;
    // Replies of a worker started before the last shut-down carry an older generation.
    int _generation = 0;
    bool _ready = false;
    std::shared_ptr<StartSignal> _start;
    std::shared_ptr<ClockTimerHandle> _startTimer;
    QHash<int, std::shared_ptr<RequestSlot>> _pending;
    int _nextId = 0;
    ClockTimer _idle;
};

// The unit under the id among the top-level selections of the roster XML; throws FormatError for
// XML that is not a roster.
[[nodiscard]] std::optional<ListDefaultsUnit> unitOfResult(const ListDefaultsResult &result);

} // namespace kestrine
