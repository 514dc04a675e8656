#pragma once

#include "foundation/json.h"

#include <QString>

#include <optional>

namespace kestrine {

// The labelled text of a behaviour type: one "**Label:** value" paragraph per filled field,
// separated by empty lines; the empty text for no id, no tables or an unknown id.
[[nodiscard]] QString behaviourTypeDescription(const Json *tables, const std::optional<QString> &behaviourTypeId);

} // namespace kestrine
