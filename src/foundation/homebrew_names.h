#pragma once

#include <QString>

namespace kestrine {

// True exactly when the catalogue name ends with " [Homebrew]" (case-sensitive).
[[nodiscard]] bool isHomebrewCatalogueName(const QString &name);

// The list name followed by " [HB]" when the catalogue is a homebrew catalogue, else unchanged.
[[nodiscard]] QString homebrewListDisplayName(const QString &listName,
                                              const QString &catalogueName);

} // namespace kestrine
