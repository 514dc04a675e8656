#pragma once

namespace kestrine {

// Joins the roster viewer to "/view-roster" and answers the shell's question whether a viewer
// is open and locked.
void registerViewerRoutes();

} // namespace kestrine
