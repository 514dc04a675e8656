#pragma once

#include <QString>

namespace kestrine {

// The calling thread's stack, one frame a line, innermost first; "" when it cannot be read.
[[nodiscard]] QString currentStackTrace();

} // namespace kestrine
