#pragma once

namespace kestrine {

// Joins the roster editor screens and the selection editor to their routes; called once at
// start-up.
void registerEditorRoutes();

} // namespace kestrine
