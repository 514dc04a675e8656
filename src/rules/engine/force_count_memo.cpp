#include "rules/engine/force_count_memo.h"

namespace kestrine {

qint64 ForceCountMemo::count(const Force *force, const QString &key,
                             const std::function<qint64()> &compute)
{
    if (_depth == 0)
        return compute();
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
}

void ForceCountMemo::leave()
{
    if (--_depth == 0) {
        _counts.clear();
        _force = nullptr;
    }
}

} // namespace kestrine
