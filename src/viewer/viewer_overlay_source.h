#pragma once

#include "viewer/overlay_state_builder.h"
#include "viewer/overlay/overlay_state_source.h"

namespace kestrine {

class AppController;

// The overlay state of a roster viewer, built from a copy of its data taken at each change. The
// copy keeps the lists it reads alive, so the state stays as it was after the viewer closed.
class ViewerOverlaySource final : public OverlayStateSource
{
public:
    ViewerOverlaySource(const ViewerData &data, OverlayBuildContext context);

    // Reads the controller while it lives; routeList is the list the viewer was opened with.
    [[nodiscard]] static OverlayBuildContext contextFor(AppController &controller, ArmyListPtr routeList);

    // Takes a new copy of the viewer's data.
    void update(const ViewerData &data);
    [[nodiscard]] Json overlayState() override;
    [[nodiscard]] const ViewerData &data() const { return _data; }

private:
    ViewerData _data;
    OverlayBuildContext _context;
};

} // namespace kestrine
