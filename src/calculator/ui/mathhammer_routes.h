#pragma once

namespace kestrine {

// Provides the page of "/mathhammer".
void registerMathhammerRoutes();

} // namespace kestrine
