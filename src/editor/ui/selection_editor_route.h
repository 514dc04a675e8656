#pragma once

namespace kestrine {

// Joins the selection editor to its route; called once at start-up.
void registerSelectionEditorRoute();

} // namespace kestrine
