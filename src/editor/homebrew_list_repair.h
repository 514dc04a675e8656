#pragma once

#include "gamedata/army_list.h"

#include <QString>
#include <QStringList>

namespace kestrine {

// What a homebrew pack repair did to a roster.
struct HomebrewListRepairReport
{
    // Some force was brought to the loaded pack's revision.
    bool revisionUpdated = false;
    // The repaired units, in repair order; may repeat.
    QStringList repairedUnits;

    [[nodiscard]] bool changed() const { return !repairedUnits.isEmpty(); }
};

// Brings the pack units of a roster to the loaded homebrew pack's revision. The homebrew area
// registers one in Services; without it rosters are left as they are.
class HomebrewListRepair
{
public:
    virtual ~HomebrewListRepair() = default;
    virtual HomebrewListRepairReport repairIfPackChanged(ArmyList &list) = 0;
};

// "Adjusted to match the new pack version: A, B, C and 2 more. Please check their wargear.",
// over the distinct names in first-seen order.
[[nodiscard]] QString homebrewRepairMessage(const QStringList &repairedUnits);

} // namespace kestrine
