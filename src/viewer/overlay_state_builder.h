#pragma once

#include "viewer/overlay_state.h"
#include "viewer/viewer_data.h"

#include "gamedata/display_categories.h"

#include <functional>

namespace kestrine {

// What the overlay state reads beyond the viewer's data.
struct OverlayBuildContext final
{
    // The display category headings of a list, for the unit order.
    std::function<CategoryHeadings(const ArmyList &)> displayCategories;
    // The points of a selection and its descendants.
    std::function<int(const Selection &)> selectionCost;
    // The edited list, taken when the viewer's own lists have no id.
    std::function<ArmyListPtr()> controllerList;
    // The list the viewer was opened with.
    ArmyListPtr routeList;
};

// The overlay snapshot of a viewer: both sides, their alive and killed units, and the rules and
// stratagems open in the main panel. Never throws: a failing side is null.
[[nodiscard]] OverlayState buildOverlayState(const ViewerData &data, const OverlayBuildContext &context);

// One side of the snapshot; rules and stratagems only when the side is in the main panel.
[[nodiscard]] OverlayListData buildOverlayListData(const ViewerData &data, const OverlayBuildContext &context,
                                                   const ArmyList &list, std::optional<QString> detachmentName,
                                                   bool isPlayer);

// Appends the selection's entry to `units` or `killedUnits`, or nothing for an attached unit
// shown inside its bodyguard's entry and for selections that are no unit or model.
void processSelectionForOverlay(const ViewerData &data, const OverlayBuildContext &context, const ArmyList &list,
                                const SelectionPtr &selection, const ViewerSide &side,
                                std::vector<OverlayUnit> &units, std::vector<OverlayUnit> &killedUnits);

// An ability or rule name without its usage or count suffix, bracketed tail and leader prefix.
[[nodiscard]] QString extractBaseAbilityName(const QString &name);

} // namespace kestrine
