#pragma once

#include <QString>

namespace kestrine {

// A count from game or reference data, clamped to 0..the dice engine's flat bound before it
// sizes any loop; a clamped value is logged with its name.
[[nodiscard]] int clampDataCount(double value, const QString &what);

} // namespace kestrine
