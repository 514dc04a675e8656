#pragma once

namespace kestrine {

class RulesHost;

// The rules host of this thread, or nullptr when none is installed.
[[nodiscard]] RulesHost *tryRulesHost();

} // namespace kestrine
