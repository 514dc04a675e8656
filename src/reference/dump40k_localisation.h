#pragma once

#include "foundation/json.h"

namespace kestrine {

// The table map of an 11th-edition dump: "data_version" from its metadata, then its tables with
// each row's English localisation merged into the row (other languages dropped).
[[nodiscard]] Json flattenDumpToReferenceData(const Json &dump);

} // namespace kestrine
