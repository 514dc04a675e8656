#pragma once

#include <QString>

namespace kestrine {

// The first steps of both matching forms of names: dashes folded to "-", lower case, apostrophes
// (straight and curly) dropped, every run of "-", "_", "." and white space as one blank. Not
// trimmed.
[[nodiscard]] QString foldForMatching(const QString &text);

} // namespace kestrine
