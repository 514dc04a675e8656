/*
 * Decides whether a selection gets the registered subfaction-host tiles and builds them with a
 * callback that reopens the selection on the roster screen.
 */
#include "editor/ui/subfaction_host_tiles.h"

#include "editor/ui/edit_roster_screen.h"

#include "app/app_controller.h"
#include "foundation/services.h"

#include <QPointer>

namespace kestrine {

bool SubfactionHostTiles::appliesTo(const Selection &selection, const GameProfile &profile)
{
    // Exact, case-sensitive name match; an empty host name never matches.
    return !profile.isWh40k() && !profile.subfactionHostName.isEmpty() && selection.name == profile.subfactionHostName;
}

QWidget *subfactionHostTilesFor(EditRosterScreen &screen, const SelectionPtr &unit, QWidget *parent)
{
    const ArmyListPtr list = screen.controller().armyList().value();
    if (!list)
        return nullptr;
    const GameProfile profile = GameProfiles::forSystemId(list->gameSystemId);
    SubfactionHostTiles *tiles = Services::tryFind<SubfactionHostTiles>();
    if (!tiles || !SubfactionHostTiles::appliesTo(*unit, profile))
        return nullptr;
    // The callback does nothing once the screen is destroyed, and it holds its own pointer to the
    // unit.
    QPointer<EditRosterScreen> guard(&screen);
    return tiles->build(list, unit, profile, [guard, unit] {
        if (guard)
            guard->openSelection(unit);
    }, parent);
}

} // namespace kestrine
