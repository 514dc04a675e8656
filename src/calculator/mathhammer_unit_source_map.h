#pragma once

#include "calculator/mathhammer_attackers.h"

#include "foundation/json.h"

namespace kestrine {

// The unit source map of an attacking unit: {"kind", "selectionId"} for a unit of a list; for a
// reference unit {"kind": "reference", "unitId"}, "models" when its selection id names them, and
// "leaders" (one such map per member after the first) when it has several members.
[[nodiscard]] Json mathhammerSourceOf(const MathhammerAttacker &attacker);

} // namespace kestrine
