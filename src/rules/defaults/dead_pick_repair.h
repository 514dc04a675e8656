#pragma once

#include "gamedata/selection.h"
#include "gamedata/selection_entry.h"

#include <QString>
#include <QStringList>

namespace kestrine {

class ArmyList;

// What a dead pick repair removed: "<unit name>: <pick name>" per pick, in removal order.
struct DeadPickReport final
{
    QStringList removed;

    [[nodiscard]] bool changed() const { return !removed.isEmpty(); }
    // The first `max` texts joined with ", ", then " and <n> more" for the rest.
    [[nodiscard]] QString summary(int max = 3) const;
};

// Removes the picks of 11th-edition lists whose entries the loaded game data no longer offers.
class DeadPickRepair final
{
public:
    DeadPickRepair() = delete;

    // False for frozen lists and for lists of any other game profile.
    [[nodiscard]] static bool appliesTo(const ArmyList &list);
    // Works through the installed rules host; changes the list in place.
    static DeadPickReport repair(ArmyList &list);

private:
    static void _repairNode(Selection &node, const SelectionEntry &entry, const Selection &unit,
                            DeadPickReport &report);
};

} // namespace kestrine
