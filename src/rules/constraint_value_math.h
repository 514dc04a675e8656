#pragma once

#include "gamedata/modifier.h"

#include <QString>

#include <functional>

namespace kestrine {

// The arithmetic of one constraint modifier: "increment", "decrement", "multiply" or "divide",
// `repeats` times; any other type, or repeats of 0 or less, leave the value unchanged. No clamping.
namespace ConstraintValueMath {

[[nodiscard]] int apply(int value, const QString &type, int amount, int repeats = 1);
// A modifier's value as a whole number; anything else counts as 0.
[[nodiscard]] int amountOf(const QString &text);

} // namespace ConstraintValueMath

// The limit of a force entry's constraint: the modifiers on its id for which the predicate holds,
// in list order ("set" replaces, the others apply once, repeats ignored).
namespace ForceEntryLimit {

[[nodiscard]] int effective(int value, const QString &constraintId, const SharedList<Modifier> &modifiers,
                            const std::function<bool(const Modifier &)> &holds);

} // namespace ForceEntryLimit

} // namespace kestrine
