/*
 * Keeps the delta-pull cursor and the ids whose push failed. recordResponse after each pull keeps
 * the cursor current, and since() hands it out only while it is fresh.
 */
#include "cloud/delta_sync_state.h"

namespace kestrine {

std::optional<QString> DeltaSyncState::since() const
{
    if (!_serverTime || !_lastFullPullAt)
        return std::nullopt;
    // With the default 21,600 s, a full pull six hours ago or more makes since() empty, which asks
    // for a full pull again.
    if (clock().now() - *_lastFullPullAt >= Micros(_maxCursorAge))
        return std::nullopt;
    return _serverTime;
}

void DeltaSyncState::recordResponse(bool delta, const std::optional<QString> &serverTime)
{
    // Only a full pull restarts the cursor's age. A missing or empty server time clears the
    // cursor, even on a full pull.
    if (!delta)
        _lastFullPullAt = clock().now();
    if (serverTime && !serverTime->isEmpty())
        _serverTime = serverTime;
    else
        _serverTime.reset();
}

void DeltaSyncState::upsertResult(const QString &id, bool ok)
{
    if (ok)
        failedUpserts.remove(id);
    else
        failedUpserts.insert(id);
}

void DeltaSyncState::deleteResult(const QString &id, bool ok)
{
    // A delete supersedes any pending upsert retry for the same id.
    failedUpserts.remove(id);
    if (ok)
        failedDeletes.remove(id);
    else
        failedDeletes.insert(id);
}

void DeltaSyncState::reset()
{
    _serverTime.reset();
    _lastFullPullAt.reset();
    failedUpserts.clear();
    failedDeletes.clear();
}

} // namespace kestrine
