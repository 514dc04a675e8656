#pragma once

#include "foundation/json.h"

namespace kestrine {

// Gives the overlay state JSON ({"playerList": …, "opponentList": …}) of the open roster viewer.
// Installed by a viewer; it keeps the data it reads alive, so it can still answer after the
// viewer has closed.
class OverlayStateSource
{
public:
    virtual ~OverlayStateSource() = default;
    // May throw; the server then answers from the last pushed state.
    [[nodiscard]] virtual Json overlayState() = 0;
};

} // namespace kestrine
