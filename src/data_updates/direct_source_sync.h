#pragma once

#include "data_updates/direct_source.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>

namespace kestrine {

enum class DirectSyncOutcome { updated, upToDate, deferred, unavailable };

// "DirectSyncOutcome." and the value's name.
[[nodiscard]] QString toString(DirectSyncOutcome outcome);

struct DirectSyncResult
{
    DirectSyncOutcome outcome = DirectSyncOutcome::upToDate;
    int downloaded = 0;
    int removed = 0;
    qint64 bytes = 0;
    std::optional<QString> detail;

    [[nodiscard]] QString toString() const;
};

// Whether a direct host has newer data than the installed copy; reason says why no answer could
// be given.
struct DirectCheck
{
    bool available = false;
    QString version;
    std::optional<QString> reason;
};

// Runs an operation inside the caller's apply phase.
using ApplyOperation = std::function<QCoro::Task<>(std::function<QCoro::Task<>()>)>;

// Brings one installed system directory in step with its direct host: index, conditional file
// requests, a complete stage directory, and one swap inside the caller's apply phase.
class DirectSourceSync final
{
public:
    static constexpr std::chrono::seconds defaultSettleTime{600};
    static constexpr int defaultBound = 4;

    DirectSourceSync(DirectSourceEntry entry, QString root,
                     std::chrono::seconds settleTime = defaultSettleTime, int bound = defaultBound);

    [[nodiscard]] QString liveDir() const;
    [[nodiscard]] QString stageDir() const;

    // Failures of the network and staging become results; only the swap's failures propagate.
    QCoro::Task<DirectSyncResult> sync(ApplyOperation apply,
                                       std::function<void(const QString &)> onProgress, bool force = false);

    // Asks the host, without changing anything, whether the installed copy is behind: the index
    // conditionally, then HEAD requests for files the index gives no digest of. Never throws.
    QCoro::Task<DirectCheck> check();

private:
    struct Run;

    DirectSourceEntry _entry;
    QString _root;
    std::chrono::seconds _settleTime;
    int _bound;
};

} // namespace kestrine
