#pragma once

namespace kestrine {

// The reference tab's game choice, the reference search, the catalogue-derived providers with
// their game-data listeners, and the roster editor's reference look-up. Runs before the
// application controller is registered, which restores the game choice as it starts.
void registerReferenceServices();

} // namespace kestrine
