#pragma once

#include "gamedata/army_list.h"

#include <QString>

#include <functional>
#include <vector>

namespace kestrine {

class InGameUsageStore;

// One line under a unit tile's name: "• 2x Bolt pistol", "• E: Artificer Armour (used)".
struct OptionLine final
{
    QString text;
    int indent = 16;

    friend bool operator==(const OptionLine &, const OptionLine &) = default;
};

// The lines under a unit tile: spent once-per-battle abilities that no line of their own shows,
// the unit's wargear and upgrades with counts and spent marks, then the unit it is attached to.
// `selectionCost` decides which picks get a line (the controller's cost); `forces` are those of
// the shown list, searched for the attached unit. The unit's child lists are left in line order.
struct OptionLineInputs final
{
    Selection &unit;
    const Selection &topLevelSelection;
    const InGameUsageStore &store;
    std::function<qint64(const Selection &)> selectionCost;
    const ForceList &forces;
};

[[nodiscard]] std::vector<OptionLine> buildOptionLines(const OptionLineInputs &inputs);

} // namespace kestrine
