#pragma once

namespace kestrine {

// Joins the core rules, Chapter Approved and mission pages to their routes and side panes.
void registerRuleAndMissionPages();

} // namespace kestrine
