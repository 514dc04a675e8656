#pragma once

#include "gamedata/selection.h"

#include <QString>

namespace kestrine {

// The name of the selection's first primary category, or fallback when it has none.
[[nodiscard]] QString primaryCategoryName(const Selection &selection, const QString &fallback);

} // namespace kestrine
