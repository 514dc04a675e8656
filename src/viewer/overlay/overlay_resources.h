#pragma once

namespace kestrine {

// Registers the overlay's templates and logo with the resource system; safe to call often.
void ensureOverlayResources();

} // namespace kestrine
