#pragma once

#include "dice/target_group.h"

#include <functional>
#include <vector>

namespace kestrine {

// A defender during one simulated run: whole models and the wounds left on each group's current model.
class McDefender final
{
public:
    explicit McDefender(std::vector<TargetGroup> groups);

    [[nodiscard]] const std::vector<TargetGroup> &order() const { return _order; }
    [[nodiscard]] const std::vector<int> &modelsLeft() const { return _modelsLeft; }
    [[nodiscard]] const std::vector<int> &woundsLeft() const { return _woundsLeft; }
    [[nodiscard]] bool alive(int group) const;
    [[nodiscard]] bool wounded(int group) const;
    [[nodiscard]] int current() const;
    [[nodiscard]] int precisionTarget() const;
    [[nodiscard]] int kills() const;

    // Applies one damage amount to the group's current model; returns the wounds removed.
    int inflict(int group, int damage);

private:
    std::vector<TargetGroup> _order;
    std::vector<int> _modelsLeft;
    std::vector<int> _woundsLeft;
};

struct McWeaponOutcome final
{
    int failedSaves = 0;
    int mortalWounds = 0;
    int damage = 0;
    std::vector<int> groupKills;

    [[nodiscard]] int kills() const;
};

// Resolves one weapon's rolled save dice and devastating wounds against a run's defender.
// Keeps no state: each worker thread uses its own defenders and dice.
class McAllocation final
{
public:
    McAllocation() = delete;

    using DieRoller = std::function<int()>;
    using FeelNoPain = std::function<int(int group, bool mortal)>;
    using GroupValue = std::function<int(int group)>;

    static McWeaponOutcome resolveWeapon(const DieRoller &roll, McDefender &defender, int devastatingWounds,
        const FeelNoPain &feelNoPain, bool precision, const GroupValue &damage, const GroupValue &saveNeeded,
        const std::vector<int> &saveDice);
};

} // namespace kestrine
