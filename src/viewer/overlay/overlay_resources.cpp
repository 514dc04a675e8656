/*
 * Registers the overlay resource bundle on the first call only.
 */
#include "viewer/overlay/overlay_resources.h"

#include <QtGlobal>

// Outside the namespace, as Q_INIT_RESOURCE requires.
static void initOverlayResources()
{
    Q_INIT_RESOURCE(overlay);
}

namespace kestrine {

void ensureOverlayResources()
{
    static const bool done = (initOverlayResources(), true);
    Q_UNUSED(done);
}

} // namespace kestrine
