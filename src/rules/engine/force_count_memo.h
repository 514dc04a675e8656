#pragma once

#include <QHash>
#include <QString>

#include <functional>
#include <tuple>

namespace kestrine {

struct Force;

// What one scope count of a condition depends on, the roster and data aside: the element it is
// asked for (a selection by address, an entry or group by id), the scope, the counted id, the unit
// and the counting flags.
struct ScopeCountKey final
{
    const void *subject = nullptr;
    QString subjectId;
    std::size_t subjectKind = 0;
    QString scope;
    QString childId;
    const void *top = nullptr;
    unsigned flags = 0;

    friend bool operator==(const ScopeCountKey &a, const ScopeCountKey &b)
    {
        return std::tie(a.subject, a.subjectKind, a.top, a.flags, a.scope, a.childId, a.subjectId)
            == std::tie(b.subject, b.subjectKind, b.top, b.flags, b.scope, b.childId, b.subjectId);
    }
};

[[nodiscard]] size_t qHash(const ScopeCountKey &key, size_t seed = 0) noexcept;

// Counts kept for the length of a run, while the roster stays as it is: inside run(), a count of
// one key for one force, or one scope count, is computed once; outside, every count is computed
// afresh. Whoever changes the roster inside a run clears the memo.
class ForceCountMemo final
{
public:
    // Runs the action; nested runs share one memo, and the outermost end clears it.
    template <typename Action> decltype(auto) run(Action &&action)
    {
        ++_depth;
        struct Leave
        {
            ForceCountMemo &memo;
            ~Leave() { memo.leave(); }
        } leave{*this};
        return std::forward<Action>(action)();
    }

    [[nodiscard]] qint64 count(const Force *force, const QString &key,
                               const std::function<qint64()> &compute);
    template <typename Compute> qint64 scopeCount(const ScopeCountKey &key, const Compute &compute)
    {
        if (_depth == 0)
            return compute();
        if (const auto found = _scopeCounts.constFind(key); found != _scopeCounts.cend())
            return *found;
        const qint64 result = compute();
        _scopeCounts.insert(key, result);
        return result;
    }
    void clear();
    [[nodiscard]] int depth() const { return _depth; }

private:
    void leave();

    int _depth = 0;
    const Force *_force = nullptr;
    QHash<QString, qint64> _counts;
    QHash<ScopeCountKey, qint64> _scopeCounts;
};

} // namespace kestrine
