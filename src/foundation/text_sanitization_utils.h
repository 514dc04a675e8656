#pragma once

#include <QString>

namespace kestrine::TextSanitizationUtils {

// Cleans text that the user types into a roster before it is stored: removes quotes, ";",
// braces, brackets and backslashes, markup tags, "javascript:" and "data:" prefixes, control
// characters (the line feed survives with allowNewlines) and zero-width characters; trims when
// asked; cuts to maxLength UTF-16 units without splitting a surrogate pair. Never fails.
[[nodiscard]] QString sanitizeText(const QString &text, int maxLength, bool allowNewlines = false,
                                   bool trim = true);

} // namespace kestrine::TextSanitizationUtils

namespace kestrine {

// True exactly when the catalogue name ends with " [Homebrew]".
[[nodiscard]] bool isHomebrewCatalogueName(const QString &catalogueName);
// The list name, followed by " [HB]" for a list built on a homebrew catalogue.
[[nodiscard]] QString homebrewListDisplayName(const QString &listName,
                                              const QString &catalogueName);

} // namespace kestrine
