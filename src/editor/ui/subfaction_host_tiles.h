#pragma once

#include "gamedata/army_list.h"
#include "gamedata/game_profile.h"

#include <functional>

class QWidget;

namespace kestrine {

class EditRosterScreen;

// The reference screens' view of a game's force-options selection (its faction and subfaction
// parts as tiles), shown in the editor in place of that selection's unit row. Registered by the
// reference screens; while none is registered the selection keeps a plain unit row.
class SubfactionHostTiles
{
public:
    virtual ~SubfactionHostTiles() = default;

    // The view for the selection; open opens the selection as a tap on its row would.
    [[nodiscard]] virtual QWidget *build(const ArmyListPtr &list, const SelectionPtr &selection,
                                         const GameProfile &profile, std::function<void()> open,
                                         QWidget *parent) = 0;

    // Outside 40k, the selection named as the profile's force-options entry.
    [[nodiscard]] static bool appliesTo(const Selection &selection, const GameProfile &profile);
};

// The registered tiles of the edited roster's force-options selection, or null when the unit is
// none or no tiles are registered.
[[nodiscard]] QWidget *subfactionHostTilesFor(EditRosterScreen &screen, const SelectionPtr &unit, QWidget *parent);

} // namespace kestrine
