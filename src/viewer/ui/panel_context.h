#pragma once

#include "viewer/profile_table.h"
#include "viewer/viewer_data.h"

#include <functional>

namespace kestrine {

class AppController;

// What a panel's tiles need of their panel: the shown side and the changes they report.
struct PanelContext
{
    ViewerData &data;
    ArmyListPtr list;
    bool isOpponent = false;
    AppController *controller = nullptr;
    // After every change the overlay shows.
    std::function<void()> onChanged;
    // Rebuilds the panel's unit lists after this event (kills, revives).
    std::function<void()> rebuildUnits;
    std::function<void(const SelectionPtr &)> onKillTap;
    // Spends or gives back a use; the tile refreshes itself afterwards.
    std::function<void(UsageKind, const QString &key, qint64 limit, const QString &name, bool spend)> onUsage;
    // A counter of the shown list or one of its units changed.
    std::function<void()> onCounterChanged;
    // The unit's datasheet; null without reference data for the shown list.
    std::function<void(const SelectionPtr &)> onReference;
    // The unit's datasheet with a keyword searched; null without reference data.
    std::function<void(const SelectionPtr &, const QString &keyword)> onKeyword;
    // The dice calculator for the unit; null when the game has none.
    std::function<void(const SelectionPtr &)> onCalculator;
    // After a tile opened or closed: the datasheet tab follows the unit while it is in view.
    std::function<void(const SelectionPtr &)> onTileToggled;

    [[nodiscard]] ViewerSide &side() const { return data.side(isOpponent); }
};

} // namespace kestrine
