#pragma once

#include "reference/edition_reference_source.h"

namespace kestrine {

// The source of the game system that the reference tab shows.
[[nodiscard]] EditionReferenceSource referenceTabSource();

} // namespace kestrine
