#pragma once

#include "gamedata/army_list.h"
#include "gamedata/game_profile.h"
#include "gamedata/selection.h"

#include <optional>

class QWidget;

namespace kestrine {

// The part of a non-40k game's subfaction-host entry that is open for a selection.
enum class SubfactionHostPart
{
    faction,
    subfaction
};

// The subfaction-host views of the reference screens, as the selection editor uses them. The
// reference screens register one in the service registry; while none is registered no
// selection is a subfaction host.
class SubfactionHostViews
{
public:
    virtual ~SubfactionHostViews() = default;
    // The part opened for the selection when it is the profile's subfaction-host entry in a
    // game other than 40k, else none.
    [[nodiscard]] virtual std::optional<SubfactionHostPart> partFor(const Selection &selection,
                                                                    const GameProfile &profile) = 0;
    // The faction's name, introduction and faction-rule profiles.
    [[nodiscard]] virtual QWidget *factionDetails(const ArmyListPtr &list, const SelectionPtr &selection) = 0;
};

} // namespace kestrine
