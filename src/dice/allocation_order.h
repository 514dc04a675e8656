#pragma once

#include "dice/target_group.h"

#include <vector>

namespace kestrine {

// Which group takes the next allocation, and which character group a Precision attack takes.
// Both dice engines ask these, so they allocate alike.
class AllocationOrder final
{
public:
    AllocationOrder() = delete;

    // Non-characters before characters; within each, a wounded living group first, then the first
    // living one. -1 when nothing is alive.
    template <typename Alive, typename Wounded>
    static int current(const std::vector<TargetGroup> &order, Alive &&alive, Wounded &&wounded)
    {
        for (const bool character : {false, true}) {
            for (int i = 0; i < static_cast<int>(order.size()); ++i) {
                if (order[i].character == character && alive(i) && wounded(i))
                    return i;
            }
            for (int i = 0; i < static_cast<int>(order.size()); ++i) {
                if (order[i].character == character && alive(i))
                    return i;
            }
        }
        return -1;
    }

    // The living character group preferred by Precision, -1 when none is alive.
    template <typename Alive, typename Wounded>
    static int precisionTarget(const std::vector<TargetGroup> &order, Alive &&alive, Wounded &&wounded)
    {
        const auto invulRank = [](const TargetGroup &group) { return group.invul == 0 ? 7 : group.invul; };
        const auto before = [&](int a, int b) {
            if (wounded(a) != wounded(b))
                return static_cast<bool>(wounded(a));
            if (order[a].wounds != order[b].wounds)
                return order[a].wounds < order[b].wounds;
            if (order[a].save != order[b].save)
                return order[a].save > order[b].save;
            return invulRank(order[a]) > invulRank(order[b]);
        };
        int candidate = -1;
        for (int i = 0; i < static_cast<int>(order.size()); ++i) {
            if (!order[i].character || !alive(i))
                continue;
            if (candidate < 0 || before(i, candidate))
                candidate = i;
        }
        return candidate;
    }
};

} // namespace kestrine
