#pragma once

namespace kestrine {

// Joins the settings screen to "/settings" and the about screen to "/about".
void registerSettingsRoutes();

} // namespace kestrine
