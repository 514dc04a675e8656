#pragma once

namespace kestrine {

class Selection;

// Keeps model stacks whose "selections" limits are automatic at those limits (after modifiers):
// adds a missing stack, grows the first or shrinks from the last, rescaling their wargear.
namespace AutomaticCountReconciler {

void reconcile(Selection &unit);

} // namespace AutomaticCountReconciler
} // namespace kestrine
