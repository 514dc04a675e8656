#pragma once

namespace kestrine {

// Joins the reference tab's pages to their routes and side panes, and registers the reference
// views other screens use; called once at start-up.
void registerReferenceRoutes();

} // namespace kestrine
