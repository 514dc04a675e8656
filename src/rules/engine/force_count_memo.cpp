/*
 * Implements ForceCountMemo's per-force counts, which are dropped whenever another force is asked
 * for, and clears all counts when the outermost run ends. Also hashes ScopeCountKey over the same
 * fields its equality compares.
 */
#include "rules/engine/force_count_memo.h"

namespace kestrine {

size_t qHash(const ScopeCountKey &key, size_t seed) noexcept
{
    return qHashMulti(seed, key.subject, key.subjectId, key.subjectKind, key.scope, key.childId, key.top, key.flags);
}

qint64 ForceCountMemo::count(const Force *force, const QString &key,
                             const std::function<qint64()> &compute)
{
    // Outside any run, the count is computed fresh on every call and nothing is stored.
    if (_depth == 0)
        return compute();
    // Plain counts belong to one force at a time. Scope counts are not cleared here, because their
    // key already names the element they concern.
    if (force != _force) {
        _counts.clear();
        _force = force;
    }
    if (const auto found = _counts.constFind(key); found != _counts.cend())
        return *found;
    const qint64 result = compute();
    _counts.insert(key, result);
    return result;
}

void ForceCountMemo::clear()
{
    _counts.clear();
    _scopeCounts.clear();
}

void ForceCountMemo::leave()
{
    // Only the outermost run's end clears the counts; nested runs leave them in place.
    if (--_depth == 0) {
        _counts.clear();
        _scopeCounts.clear();
        _force = nullptr;
    }
}

} // namespace kestrine
