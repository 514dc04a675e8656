#pragma once

#include <QHash>
#include <QString>

#include <functional>

namespace kestrine {

struct Force;

// Force-wide counts kept for the length of a run: inside run(), a count of one key for one force
// is computed once; outside, every count is computed afresh.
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
    void clear();
    [[nodiscard]] int depth() const { return _depth; }

private:
    void leave();

    int _depth = 0;
    const Force *_force = nullptr;
    QHash<QString, qint64> _counts;
};

} // namespace kestrine
